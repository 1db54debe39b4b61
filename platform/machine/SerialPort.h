#pragma once
#include <QByteArray>
#include <QString>

#include <mutex>

namespace platform {

// The device behind a serial port name as programs give it: "COM3", "COM3:" or "\\.\COM3"
// (any case). The setting HKEY_LOCAL_MACHINE "Software\Quenlow\SerialPorts", value "COM3",
// names the device; without it COMn is "/dev/ttyS<n-1>". Empty for a name that is no port.
QString SerialDeviceFor(const QString& portName);

// A serial port opened raw at 9600 baud, 8 data bits, no parity, 1 stop bit, without flow
// control. Reads wait only briefly, so a polling reader stays responsive. Safe to use from
// several threads (one lock serialises the calls).
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the port of that name (closing any port open before). False when it cannot.
    bool Open(const QString& portName);
    void Close();
    bool IsOpen() const;
    QString DeviceName() const;
    int LastError() const;   // errno of the last failure

    // One byte (0..255), or -1 when none arrived within timeoutMs or the port is closed.
    int ReadByte(int timeoutMs);
    bool Write(const QByteArray& bytes);

private:
    mutable std::mutex lock_;
    int fd_ = -1;
    int lastError_ = 0;
    QString device_;
};

}  // namespace platform
