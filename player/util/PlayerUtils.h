#pragma once
#include <QString>

// The player's shared routines. Its UTC time, DOS date-times and file dates are those of the
// text toolkit, so both sides always agree on a file's date.
#include "text/DatetimeCalc.h"

// The machine's registered id: the text "kioskid" of HKEY_LOCAL_MACHINE "Software\Quenlow\Pellomar"
// (default "0") read as a signed 64-bit decimal; 0 when it cannot be read.
qint64 MachineID();
