#include "player/app/startup/InstanceSlot.h"

#include "platform/process/NamedMutex.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<platform::NamedMutex>& HeldPlace()
{
    static std::unique_ptr<platform::NamedMutex> place;
    return place;
}

int& ClaimedMaximum()
{
    static int maximum = 1;
    return maximum;
}

}  // namespace

bool ClaimPlayerInstance(int maxInstances)
{
    auto& held = HeldPlace();
    if (held)
        return true;
    ClaimedMaximum() = maxInstances;
    // Players are counted by their program's name, as the process list counts them.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    for (int place = 1; place <= std::max(1, maxInstances); ++place) {
        auto lock = std::make_unique<platform::NamedMutex>(QStringLiteral("%1.Instance.%2").arg(program).arg(place));
        if (lock->IsOwner()) {
            held = std::move(lock);
            return true;
        }
        // A desktop whose locks cannot be made cannot count its players: playing is better than
        // ending for that.
        if (!lock->AlreadyExists())
            return true;
    }
    return false;
}

void ReleasePlayerInstance()
{
    HeldPlace().reset();
}

bool ReclaimPlayerInstance()
{
    return ClaimPlayerInstance(ClaimedMaximum());
}
