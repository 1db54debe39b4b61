#include "core/net/SocksProxy.h"

#include <QtEndian>

#include <mutex>

#if __has_include("platform/Registry.h")
#include "platform/Registry.h"
#define VLN_HAVE_REGISTRY 1
#endif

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
    std::call_once(read, [] { ReadSocksProxySettings(); });
    return Storage();
}

#ifdef VLN_HAVE_REGISTRY
void ReadSocksProxySettings()
{
    tSocksProxySettings& s = Storage();
    s.UseProxy = false;
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(QString::fromLatin1(kProxyKey)))
        return;
    if (reg.ValueExists(QStringLiteral("Enabled")))
        s.UseProxy = reg.ReadBool(QStringLiteral("Enabled"));
    s.ProxyServer = reg.ReadString(QStringLiteral("Server")).left(255);
    s.ProxyPort = reg.ValueExists(QStringLiteral("Port")) ? static_cast<quint16>(reg.ReadInteger(QStringLiteral("Port")))
                                                          : quint16(1080);
    s.UserID = UnscrambleText(reg.ReadString(QStringLiteral("UserID"))).left(255);
}

bool WriteSocksProxySettings()
{
    const tSocksProxySettings& s = Storage();
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(QString::fromLatin1(kProxyKey), true))
        return false;
    reg.WriteBool(QStringLiteral("Enabled"), s.UseProxy);
    reg.WriteString(QStringLiteral("Server"), s.ProxyServer.left(255));
    reg.WriteInteger(QStringLiteral("Port"), s.ProxyPort);
    reg.WriteString(QStringLiteral("UserID"), ScrambleText(s.UserID.left(255)));
    return true;
}
#else
// Until the registry is part of the build the settings live only in this process.
void ReadSocksProxySettings() {}
bool WriteSocksProxySettings()
{
    return true;
}
#endif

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
