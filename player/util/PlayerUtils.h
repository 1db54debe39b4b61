#pragma once
#include <QString>

// The player's shared routines. Its UTC time, DOS date-times and file dates are those of the
// text toolkit, so both sides always agree on a file's date.
#include "text/DatetimeCalc.h"

// The machine's registered id: the text "kioskid" of HKEY_LOCAL_MACHINE "Software\Quenlow\Pellomar"
// (default "0") read as a signed 64-bit decimal; 0 when it cannot be read.
qint64 MachineID();

// The plain text of a scrambled settings text. Pairs of letters "A" to "P" give one byte each
// (high half first); a pair with any other character is skipped, a last single character ignored.
QString UnscrambleText(const QString& text);

// The scrambled form of a plain text: only the letters "A" to "P", two per byte of the text's
// UTF-8 form. Keeps stored settings (a proxy user id) out of plain sight; it is no encryption.
QString ScrambleText(const QString& text);
