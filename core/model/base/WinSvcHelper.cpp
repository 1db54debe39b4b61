#include "core/model/base/WinSvcHelper.h"

#include "platform/process/Services.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QThread>

namespace {

// How often the state is read again while the service starts, and how long that may take.
const int kWaitHintMs = 50;
const int kStartLimitMs = 30000;

bool IsThisMachine(const QString& machine)
{
    QString name = machine.trimmed();
    while (name.startsWith(QLatin1Char('\\')))
        name.remove(0, 1);
    return name.isEmpty() || name.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || name == QLatin1String(".");
}

}  // namespace

bool StartServiceAndWait(const QString& service, const QString& machine)
{
    if (!IsThisMachine(machine))
        return false;
    // A service that already runs refuses the start; the state read below still tells it runs.
    platform::Services::Start(service);
    QElapsedTimer waited;
    waited.start();
    platform::ServiceState state = platform::Services::Query(service);
    // Only a start in progress is waited for: a service that ended or vanished never comes up by
    // itself, and a start that hangs is given up after the limit.
    while (state == platform::ServiceState::StartPending && waited.elapsed() < kStartLimitMs) {
        QThread::msleep(kWaitHintMs);
        state = platform::Services::Query(service);
    }
    return state == platform::ServiceState::Running;
}

bool StopServiceAndWait(const QString& service, const QString& machine)
{
    if (!IsThisMachine(machine))
        return false;
    // Stop returns once the process ended (it is ended at once when it ignores the request).
    platform::Services::Stop(service);
    const platform::ServiceState state = platform::Services::Query(service);
    return state == platform::ServiceState::Stopped || state == platform::ServiceState::NotInstalled;
}

void RestartDatabaseService()
{
    const QString name = QStringLiteral("VlnDB");
    StopServiceAndWait(name);
    StartServiceAndWait(name);
}
