#pragma once
#include "core/net/SocksProxy.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;
namespace win {
class MessageWindow;
}

// Address helpers. Addresses are IPv4 in network byte order.
QString IPAddressToText(quint32 address);
bool IsDottedAddress(const QString& text);
bool ResolveHostAddress(const QString& host, quint32& address);
QString GetLocalHostName();
quint32 GetLocalIPAddress();

// Error codes of tMySocket besides the system's own (errno) values.
enum : int {
    kSocketHostNotFound = -1,
    kSocketNoNotifyWindow = -2,
    kSocketPeerClosed = -3,
    kSocksUserIdRejected = -4,
    kSocksRequestRefused = -5,
    kSocksFailed = -6,
};

// Socket events as the notify window receives them (low word of lParam).
enum : int { FD_ACCEPT = 8, FD_CONNECT = 16, FD_CLOSE = 32 };

// A TCP socket with time-outs and an optional SOCKS4/SOCKS4a proxy. A blocking socket waits in
// its calls. An asynchronous one owns a hidden notify window: connects and accepted connections
// arrive there as WM_USER messages on the creating thread, and its waits keep that thread's
// messages flowing. Only an asynchronous socket can listen.
class tMySocket {
public:
    enum State : quint8 { Created = 0, Listening = 1, Connecting = 2, IsConnected = 3, Closed = 4 };
    using ProgressHandler = std::function<void(qint64 bytes)>;
    using AcceptHandler = std::function<void(tMySocket* listener, std::unique_ptr<tMySocket> socket)>;

    tMySocket(bool asynchronous, int timeoutSeconds);
    ~tMySocket();
    tMySocket(const tMySocket&) = delete;
    tMySocket& operator=(const tMySocket&) = delete;

    static std::unique_ptr<tMySocket> CreateFromHandle(int handle, bool asynchronous, int timeoutSeconds);

    bool Connect(quint16 port, const QString& host);
    bool WaitConnected();
    bool SocksConnect();
    bool Connected();
    bool IsConnecting() const { return state_ == Connecting; }
    void Close();
    bool Recreate();
    bool Listen(quint16 port, bool childAsynchronous, bool localOnly);

    bool SendBuffer(const void* data, qint64 length);
    bool ReceiveBuffer(void* buffer, qint64 length);
    // The bytes already received and not yet taken, for a reader that decodes whole items in
    // place (no wait, no progress call); Skip takes the first n of them (at most what Peek gave).
    qsizetype Peek(const char*& data) const
    {
        data = readAhead_.constData() + readPos_;
        return readEnd_ - readPos_;
    }
    void Skip(qsizetype n)
    {
        readPos_ += n;
        if (readPos_ >= readEnd_)
            readPos_ = readEnd_ = 0;
    }

    void SetTimeout(int seconds) { timeout_ = seconds; }
    int Timeout() const { return timeout_; }
    // One limit for a whole exchange, however the peer paces its bytes: past it every send and
    // receive gives up as a time-out does (TimedOut, socket closed). Forever by default.
    void SetDeadline(QDeadlineTimer deadline) { deadline_ = deadline; }
    QDeadlineTimer Deadline() const { return deadline_; }
    // Bytes received since the socket was made (read-ahead included).
    qint64 BytesReceived() const { return bytesReceived_; }
    void SetNagle(bool enabled);
    int GetHandle() const { return handle_; }
    void PumpMessages();
    // Work for the waiting thread while the peer is silent: a blocking socket then waits in short
    // slices and calls it after each slice that brought nothing (empty: it waits in the call).
    void SetWaitHandler(std::function<void()> handler) { waitHandler_ = std::move(handler); }
    quint32 PeerAddress() const;
    // The port bound, once listening.
    quint16 LocalPort() const;

    State GetState() const { return state_; }
    int LastError() const { return lastError_; }
    bool TimedOut() const { return timedOut_; }
    void SetNeverUseProxy(bool never) { neverUseProxy_ = never; }
    bool UsesProxy() const { return proxy_.UseProxy; }
    quint32 TargetAddress() const { return targetAddress_; }
    int BufferSize() const { return bufferSize_; }
    bool Asynchronous() const { return asynchronous_; }

    ProgressHandler OnSendProgress;
    ProgressHandler OnReceiveProgress;
    AcceptHandler OnAccept;

private:
    tMySocket() = default;
    bool MakeNotifyWindow();
    void WatchConnect();
    void HandleSocketEvent(int handle, int event, int error);
    bool OpenHandle();
    bool ConnectTo(quint32 address, quint16 port);
    bool WaitFor(short events, int ms);
    // A connect ends at the socket's time-out or the exchange's deadline, whichever comes first
    // (neither: the system's own limit); past it the socket is closed, TimedOut is set and the
    // error is ETIMEDOUT.
    QDeadlineTimer ConnectLimit() const;
    bool ConnectTimedOut();
    // A blocking socket's connect in progress, waited for in slices as its reads are.
    bool WaitForConnect();
    // True (socket closed, TimedOut set) once the exchange's deadline has passed.
    bool DeadlinePassed();
    // How long one wait lasts before the time-out is looked at and the waiting thread's work runs.
    int SliceMs() const;
    void UseReceiveSlices();

    int handle_ = -1;
    State state_ = Created;
    int bufferSize_ = 4096;
    int lastError_ = 0;
    int timeout_ = 0;
    bool timedOut_ = false;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};
    QDeadlineTimer connectLimit_{QDeadlineTimer::Forever};
    qint64 bytesReceived_ = 0;
    tSocksProxySettings proxy_;
    QString targetHost_;
    quint16 targetPort_ = 0;
    quint32 targetAddress_ = 0;
    bool neverUseProxy_ = false;
    bool asynchronous_ = false;
    bool blockingReads_ = false;  // a blocking socket that waits in its reads, a slice at a time
    bool childAsynchronous_ = false;
    bool socksPending_ = false;
    std::unique_ptr<win::MessageWindow> notifyWindow_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> waitHandler_;
    // Bytes that arrived before they were asked for, in [readPos_, readEnd_) of a buffer kept
    // while the socket is open; the protocol's many small items are thus served without a
    // system call each.
    QByteArray readAhead_;
    qsizetype readPos_ = 0;
    qsizetype readEnd_ = 0;
};
