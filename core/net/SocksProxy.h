#pragma once
#include <QString>

// How outgoing connections reach the outside world: an optional SOCKS4/SOCKS4a proxy.
struct tSocksProxySettings {
    bool UseProxy = false;
    QString ProxyServer;      // at most 255 characters
    quint16 ProxyPort = 1080;
    QString UserID;           // at most 255 characters; stored only scrambled
};

// The program's copy of the settings, read at start and again before each proxied connect.
tSocksProxySettings& SocksProxySettings();

// Clears UseProxy, then reads the four values; read errors are ignored.
void ReadSocksProxySettings();
// Writes the four values; false when they could not be written.
bool WriteSocksProxySettings();

// False for 127.0.0.1 and the private ranges 10/8, 169.254/16, 172.16/12 and 192.168/16.
// The address is in network byte order.
bool IsPublicAddress(quint32 address);
