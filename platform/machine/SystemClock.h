#pragma once
#include <QDateTime>
#include <QString>

namespace platform {

// Sets the system clock to the given moment (taken as UTC). Directly when this process may set
// the clock, else through the system's time service, which allows it to users its policy allows
// (and refuses while the clock is kept by network time). False with the reason when neither could.
bool SetSystemClock(const QDateTime& utc, QString& error);

}  // namespace platform
