/*
 * Keeps one process-wide copy of the proxy settings and moves it between memory and the
 * machine-wide registry key. The first call of the accessor loads it; later reads overwrite the
 * same object, so references handed out stay valid and see the new values. The address check at
 * the end shares none of this state.
 */
#include "core/net/SocksProxy.h"

#include <QtEndian>

#include <mutex>

#include "platform/settings/Registry.h"
#include "text/ScrambleText.h"

namespace {
const char* const kProxyKey = "Software\\Quenlow\\SocketsProxy";
}

namespace {
tSocksProxySettings& Storage()
{
    static tSocksProxySettings settings;
    return settings;
}
}  // namespace

tSocksProxySettings& SocksProxySettings()
{
    // Read once on first use, as at program start.
    static std::once_flag read;
    // The read must reach the object through Storage(): calling SocksProxySettings() from inside
    // it would enter this call_once again and never return.
    std::call_once(read, [] { ReadSocksProxySettings(); });
    return Storage();
}

void ReadSocksProxySettings()
{
    tSocksProxySettings& s = Storage();
    s.UseProxy = false;
    // A missing key or value reads as its default, as a profile-style read would give it.
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    const bool open = reg.OpenKeyReadOnly(QString::fromLatin1(kProxyKey));
    // False for every name when the key did not open, so each value below falls to its default.
    auto has = [&](const char* name) { return open && reg.ValueExists(QString::fromLatin1(name)); };
    s.UseProxy = has("Enabled") && reg.ReadBool(QStringLiteral("Enabled"));
    s.ProxyServer = has("Server") ? reg.ReadString(QStringLiteral("Server")).left(255) : QString();
    s.ProxyPort = has("Port") ? static_cast<quint16>(reg.ReadInteger(QStringLiteral("Port"))) : quint16(1080);
    s.UserID = has("UserID") ? UnscrambleText(reg.ReadString(QStringLiteral("UserID"))).left(255) : QString();
}

bool WriteSocksProxySettings()
{
    const tSocksProxySettings& s = Storage();
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(QString::fromLatin1(kProxyKey), true))
        return false;
    reg.WriteBool(QStringLiteral("Enabled"), s.UseProxy);
    if (!reg.LastError().isEmpty())
        return false;
    reg.WriteString(QStringLiteral("Server"), s.ProxyServer.left(255));
    reg.WriteInteger(QStringLiteral("Port"), s.ProxyPort);
    // Cut before scrambling, as the read cuts after unscrambling: the limit counts plain
    // characters.
    reg.WriteString(QStringLiteral("UserID"), ScrambleText(s.UserID.left(255)));
    return reg.LastError().isEmpty();
}

bool IsPublicAddress(quint32 address)
{
    const quint32 a = qFromBigEndian(address);
    if (a == 0x7F000001u)
        return false;
    if ((a & 0xFF000000u) == 0x0A000000u)   // 10.0.0.0/8
        return false;
    if ((a & 0xFFFF0000u) == 0xA9FE0000u)   // 169.254.0.0/16
        return false;
    if ((a & 0xFFF00000u) == 0xAC100000u)   // 172.16.0.0/12
        return false;
    if ((a & 0xFFFF0000u) == 0xC0A80000u)   // 192.168.0.0/16
        return false;
    return true;
}
