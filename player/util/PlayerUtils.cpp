/*
 * Looks the id up in the registry afresh on each call, so nothing is cached.
 */
#include "player/util/PlayerUtils.h"

#include "platform/settings/Registry.h"

qint64 MachineID()
{
    platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
    QString text = QStringLiteral("0");
    if (registry.OpenKeyReadOnly(QStringLiteral("Software\\Quenlow\\Pellomar"))
        && registry.ValueExists(QStringLiteral("kioskid")))
        text = registry.ReadString(QStringLiteral("kioskid"));
    bool ok = false;
    // The whole trimmed text must be a number: "12ab" gives 0, not 12.
    const qint64 id = text.trimmed().toLongLong(&ok, 10);
    return ok ? id : 0;
}
