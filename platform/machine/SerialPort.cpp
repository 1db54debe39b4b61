/*
 * Maps a COM name to a device path, opens that device as a raw non-blocking terminal and moves
 * bytes through it. Since the descriptor never blocks, ReadByte and Write do their waiting in
 * poll. One mutex guards the descriptor, the device name and the last error, and it stays held
 * during those waits, so a call from another thread, Close included, waits for the current one.
 */
#include "platform/machine/SerialPort.h"

#include "platform/settings/Registry.h"

#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

QString SerialDeviceFor(const QString& portName)
{
    // The number is 1 to 999 without a leading zero, so toInt cannot overflow: "com12:" gives 12,
    // while COM0 and COM01 do not match.
    static const QRegularExpression form(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?COM([1-9][0-9]{0,2}):?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(portName);
    if (!m.hasMatch())
        return {};
    const int number = m.captured(1).toInt();
    const QString key = QStringLiteral("COM%1").arg(number);
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(QStringLiteral("Software\\Quenlow\\SerialPorts")) && reg.ValueExists(key)) {
        const QString device = reg.ReadString(key).trimmed();
        // A value of nothing but blanks counts as not set and falls through to the numbered
        // default.
        if (!device.isEmpty())
            return device;
    }
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

SerialPort::~SerialPort()
{
    Close();
}

bool SerialPort::Open(const QString& portName)
{
    // Close takes lock_ itself and the mutex is not recursive, so this must come before the guard
    // below. It also means that a failed Open leaves the port closed.
    Close();
    const QString device = SerialDeviceFor(portName);
    std::lock_guard l(lock_);
    if (device.isEmpty()) {
        lastError_ = ENOENT;
        return false;
    }
    // O_NOCTTY keeps the port from becoming the controlling terminal, O_NONBLOCK keeps open from
    // waiting for a carrier, and O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
        lastError_ = errno ? errno : ENOTTY;
        ::close(fd);
        return false;
    }
    // Raw bytes, 9600 8N1, receiver on, modem lines ignored; every other setting off.
    ::cfmakeraw(&t);
    t.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once with whatever is there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        lastError_ = errno;
        ::close(fd);
        return false;
    }
    ::tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    device_ = device;
    lastError_ = 0;
    return true;
}

void SerialPort::Close()
{
    std::lock_guard l(lock_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    device_.clear();
}

bool SerialPort::IsOpen() const
{
    std::lock_guard l(lock_);
    return fd_ >= 0;
}

QString SerialPort::DeviceName() const
{
    std::lock_guard l(lock_);
    return device_;
}

int SerialPort::LastError() const
{
    std::lock_guard l(lock_);
    return lastError_;
}

int SerialPort::ReadByte(int timeoutMs)
{
    std::lock_guard l(lock_);
    if (fd_ < 0)
        return -1;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
        return -1;
    unsigned char c = 0;
    const ssize_t n = ::read(fd_, &c, 1);
    if (n != 1) {
        // A read of 0 bytes sets no errno, so the stored error becomes 0; a plain time-out above
        // leaves it alone.
        lastError_ = n < 0 ? errno : 0;
        return -1;
    }
    return c;
}

bool SerialPort::Write(const QByteArray& bytes)
{
    std::lock_guard l(lock_);
    if (fd_ < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        // The driver may take only part: if 4 of 10 bytes go out, done is 4 and the next round
        // offers the other 6.
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                // The output buffer is full: wait up to 100 ms for room, then let the next write
                // tell whether there is some.
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            lastError_ = errno;
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace platform
