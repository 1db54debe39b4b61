/*
 * Carries TCP over IPv4 for two kinds of caller: blocking sockets, which wait inside the call, and
 * asynchronous ones, whose connects and accepts arrive as messages to a hidden window. A notifier
 * posts the message, and HandleSocketEvent then moves the state on, so an asynchronous socket's
 * thread must keep handling messages. Sending and receiving wait in short slices, between which
 * messages are handled and the limits checked. Close returns a socket to a state from which
 * Connect or Listen can open a new handle.
 */
#include "core/net/MySockets.h"

#include "platform/win/Messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

// The address is in network byte order, as in s_addr; the functions here that take or return a
// quint32 address share that order.
QString IPAddressToText(quint32 address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return QString::fromLatin1(text);
}

bool IsDottedAddress(const QString& text)
{
    in_addr a{};
    return text.size() > 1 && ::inet_pton(AF_INET, text.toLatin1().constData(), &a) == 1;
}

// Tries the dotted form first, which needs no lookup; a name goes to the system resolver, which
// can block the calling thread. The first IPv4 result is used.
bool ResolveHostAddress(const QString& host, quint32& address)
{
    const QString name = host.trimmed();
    // Cleared before anything can fail, because GetLocalIPAddress ignores the result and relies on
    // 0 meaning "not found".
    address = 0;
    if (name.isEmpty())
        return false;
    in_addr a{};
    if (IsDottedAddress(name) && ::inet_pton(AF_INET, name.toLatin1().constData(), &a) == 1) {
        address = a.s_addr;
        return true;
    }
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

QString GetLocalHostName()
{
    char name[256] = {};
    // One byte is held back so that the text stays zero-terminated even if a long name is cut.
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

quint32 GetLocalIPAddress()
{
    quint32 address = 0;
    ResolveHostAddress(GetLocalHostName(), address);
    return address;
}

namespace {
// Both the size of the read-ahead buffer and the length from which ReceiveBuffer bypasses it.
const qsizetype kReadAheadBytes = 65536;
}  // namespace

tMySocket::tMySocket(bool asynchronous, int timeoutSeconds)
{
    timeout_ = timeoutSeconds;
    asynchronous_ = asynchronous;
    if (asynchronous_ && !MakeNotifyWindow())
        return;
    if (!OpenHandle())
        return;
    state_ = Created;
    lastError_ = 0;
}

tMySocket::~tMySocket()
{
    // Close drops the notifier, whose callback posts to the window, so it must come before the
    // window goes.
    Close();
    notifyWindow_.reset();
}

bool tMySocket::MakeNotifyWindow()
{
    // The message packs its data: wParam holds the socket handle, the low 16 bits of lParam the
    // event and the next 16 the error. An error of 111 travels as FD_CONNECT | (111 << 16).
    notifyWindow_ = std::make_unique<win::MessageWindow>(
        QStringLiteral("MySocketsClass"), QStringLiteral("MySocketsNotifyWindow"), false,
        [this](win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
            if (msg != win::WM_USER)
                return win::DefWindowProc(hwnd, msg, wParam, lParam);
            HandleSocketEvent(static_cast<int>(wParam), static_cast<int>(lParam & 0xFFFF),
                              static_cast<int>((lParam >> 16) & 0xFFFF));
            return 0;
        });
    if (notifyWindow_->Handle() == 0) {
        notifyWindow_.reset();
        lastError_ = kSocketNoNotifyWindow;
        state_ = Closed;
        return false;
    }
    return true;
}

void tMySocket::HandleSocketEvent(int handle, int event, int error)
{
    // A message posted before Close can still arrive afterwards; its handle no longer matches and
    // it is dropped.
    if (handle != handle_ || handle_ < 0)
        return;
    if (event == FD_ACCEPT) {
        const int accepted = ::accept4(handle_, nullptr, nullptr, SOCK_CLOEXEC);
        // Enabled again only after the accept, and also when that failed, or no further connection
        // would be announced.
        if (notifier_)
            notifier_->setEnabled(true);
        if (accepted < 0)
            return;
        // The new socket takes over the listener's time-out. Ownership passes to OnAccept; with no
        // handler set, the connection is closed when the pointer goes out of scope.
        std::unique_ptr<tMySocket> socket = CreateFromHandle(accepted, childAsynchronous_, timeout_);
        if (OnAccept)
            OnAccept(this, std::move(socket));
    } else if (event == FD_CONNECT) {
        if (error != 0) {
            lastError_ = error;
            state_ = Closed;
        } else if (state_ == Connecting) {
            state_ = IsConnected;
        }
    } else if (event == FD_CLOSE) {
        state_ = Closed;
    }
}

// For an asynchronous socket this runs arbitrary event handlers, which may close this very socket.
// Callers therefore look at the handle or state again afterwards.
void tMySocket::PumpMessages()
{
    if (asynchronous_)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    else if (waitHandler_)
        waitHandler_();
}

// The longest single wait before limits are checked again, so a time-out can be noticed up to
// about one slice late.
int tMySocket::SliceMs() const
{
    // A thread with work of its own comes back to it often enough to keep a screen moving.
    if (asynchronous_)
        return 1;
    return waitHandler_ ? 20 : 1000;
}

// A connect in progress is reported to the notify window once the socket becomes writable.
void tMySocket::WatchConnect()
{
    notifier_ = std::make_unique<QSocketNotifier>(handle_, QSocketNotifier::Write);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        // A connected socket stays writable nearly all the time, so the notifier would keep firing
        // if left enabled.
        notifier_->setEnabled(false);
        int error = 0;
        socklen_t len = sizeof error;
        ::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &len);
        win::PostMessage(notifyWindow_->Handle(), win::WM_USER, static_cast<win::WPARAM>(handle_),
                         FD_CONNECT | ((error & 0xFFFF) << 16));
    });
}

// Takes ownership of a handle that is already connected. If the notify window cannot be made, the
// socket comes back Closed but still holds the handle, which its destructor closes; callers must
// check the state.
std::unique_ptr<tMySocket> tMySocket::CreateFromHandle(int handle, bool asynchronous, int timeoutSeconds)
{
    std::unique_ptr<tMySocket> s(new tMySocket());
    s->handle_ = handle;
    s->timeout_ = timeoutSeconds;
    s->asynchronous_ = asynchronous;
    if (asynchronous && !s->MakeNotifyWindow())
        return s;
    if (asynchronous)
        ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) | O_NONBLOCK);
    s->UseReceiveSlices();
    s->state_ = IsConnected;
    return s;
}

bool tMySocket::OpenHandle()
{
    handle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle_ < 0) {
        lastError_ = errno;
        handle_ = -1;
        return false;
    }
    // The receive time-out belongs to the handle, so each new one needs it set again.
    UseReceiveSlices();
    return true;
}

void tMySocket::UseReceiveSlices()
{
    // A blocking socket waits for its bytes in the read itself, a second at most each time, so
    // that an answer costs one system call rather than a wait and a read.
    blockingReads_ = false;
    if (asynchronous_ || handle_ < 0)
        return;
    const int flags = ::fcntl(handle_, F_GETFL);
    // On a non-blocking handle recv returns at once whatever time-out is set, so ReceiveBuffer has
    // to poll first. The same fallback serves when setting the option fails.
    if (flags < 0 || (flags & O_NONBLOCK))
        return;
    const timeval slice{1, 0};
    blockingReads_ = ::setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) == 0;
}

// Can be called repeatedly. It leaves lastError_ and timedOut_ alone, so callers can record the
// reason before or after closing.
void tMySocket::Close()
{
    // The notifier goes first, so that it never watches a closed descriptor, whose number the
    // system may give to another file.
    notifier_.reset();
    if (handle_ >= 0) {
        ::shutdown(handle_, SHUT_RDWR);
        ::close(handle_);
        handle_ = -1;
    }
    blockingReads_ = false;
    // Bytes read ahead but not yet consumed are lost here, which keeps them out of the next
    // connection.
    readAhead_.clear();
    readPos_ = readEnd_ = 0;
    state_ = Closed;
}

bool tMySocket::Recreate()
{
    timedOut_ = false;
    Close();
    if (!OpenHandle())
        return false;
    state_ = Created;
    return true;
}

// Needs an asynchronous socket, while the accepted ones may be of either kind, as
// childAsynchronous says.
bool tMySocket::Listen(quint16 port, bool childAsynchronous, bool localOnly)
{
    // Accepted connections are handed over through the notify window, which blocking sockets lack.
    if (!notifyWindow_) {
        lastError_ = kSocketNoNotifyWindow;
        return false;
    }
    if (handle_ < 0 && !Recreate())
        return false;
    childAsynchronous_ = childAsynchronous;
    // Address reuse lets a restarted program bind its port while old connections still linger in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(localOnly ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(handle_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(handle_, 5) != 0) {
        lastError_ = errno;
        return false;
    }
    // Accepting never blocks; the notifier rests until the posted event has been handled, so
    // one waiting connection gives one message.
    ::fcntl(handle_, F_SETFL, ::fcntl(handle_, F_GETFL) | O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(handle_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        notifier_->setEnabled(false);
        win::PostMessage(notifyWindow_->Handle(), win::WM_USER, static_cast<win::WPARAM>(handle_), FD_ACCEPT);
    });
    state_ = Listening;
    return true;
}

// Asks the system rather than remembering the argument of Listen, so after listening on port 0 it
// gives the port that was chosen. The result is in host byte order, 0 on failure.
quint16 tMySocket::LocalPort() const
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (handle_ < 0 || ::getsockname(handle_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

// The option is the reverse of the parameter: TCP_NODELAY is 1 when Nagle is off. Nothing is
// remembered, so a handle opened later starts with the system's default.
void tMySocket::SetNagle(bool enabled)
{
    if (handle_ < 0)
        return;
    const int noDelay = enabled ? 0 : 1;
    ::setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
}

quint32 tMySocket::PeerAddress() const
{
    // Through a proxy the peer of the TCP connection is the proxy itself, so the target is
    // reported instead once it is known.
    if (proxy_.UseProxy && targetAddress_ != 0)
        return targetAddress_;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (handle_ < 0 || ::getpeername(handle_, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return 0;
    return peer.sin_addr.s_addr;
}

// Takes the address in network byte order but the port in host order. For an asynchronous socket,
// true may mean only that the attempt has begun; WaitConnected or the state tells how it ended.
bool tMySocket::ConnectTo(quint32 address, quint16 port)
{
    if (handle_ < 0 && !Recreate())
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = address;
    // A blocking socket connects without blocking too: an address that never answers (a machine
    // that is off, a firewall that drops) would otherwise hold the caller for the system's own
    // retries, minutes, whatever time-out the socket has.
    const int flags = ::fcntl(handle_, F_GETFL);
    ::fcntl(handle_, F_SETFL, flags | O_NONBLOCK);
    const int rc = ::connect(handle_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int error = rc == 0 ? 0 : errno;
    // After an interrupting signal the system carries on with the connect, so EINTR is waited for
    // like EINPROGRESS.
    const bool inProgress = error == EINPROGRESS || error == EINTR;
    if (asynchronous_ && inProgress) {
        state_ = Connecting;
        lastError_ = 0;
        // Fixed at the start of the attempt, for WaitConnected to check on each round.
        connectLimit_ = ConnectLimit();
        WatchConnect();
        return true;
    }
    const bool connected = error == 0 || (!asynchronous_ && inProgress && WaitForConnect());
    // A time-out in WaitForConnect has closed the handle already. Otherwise the old flags must
    // come back, since sliced blocking reads depend on a blocking handle.
    if (!asynchronous_ && handle_ >= 0)
        ::fcntl(handle_, F_SETFL, flags);
    if (!connected) {
        // After a wait, WaitForConnect has already stored the real reason, which EINPROGRESS would
        // overwrite.
        if (!inProgress)
            lastError_ = error;
        return false;
    }
    state_ = IsConnected;
    lastError_ = 0;
    return true;
}

// The earlier of the overall deadline and the socket's own time-out: with 5 seconds of time-out
// and 2 left of the deadline, the limit is 2. A time-out of 0 or less leaves just the deadline.
QDeadlineTimer tMySocket::ConnectLimit() const
{
    QDeadlineTimer limit = deadline_;
    if (timeout_ > 0)
        limit = qMin(limit, QDeadlineTimer(qint64(timeout_) * 1000));
    return limit;
}

bool tMySocket::ConnectTimedOut()
{
    if (connectLimit_.isForever() || !connectLimit_.hasExpired())
        return false;
    // Close comes first, then the marks that tell callers this was a time-out and not a refusal.
    Close();
    timedOut_ = true;
    lastError_ = ETIMEDOUT;
    return true;
}

bool tMySocket::WaitForConnect()
{
    connectLimit_ = ConnectLimit();
    for (;;) {
        // With 350 ms left and a slice of 1000, the wait is 350 ms; with a slice of 20 it is 20.
        // An unlimited timer reports -1 as remaining time, hence the separate case.
        const qint64 left = connectLimit_.isForever() ? SliceMs() : connectLimit_.remainingTime();
        if (WaitFor(POLLOUT, int(qBound(qint64(0), left, qint64(SliceMs())))))
            break;
        PumpMessages();
        if (ConnectTimedOut())
            return false;
    }
    // A failed connect ends the poll just as a successful one does; only SO_ERROR tells them
    // apart.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        error = errno;
    if (error != 0) {
        lastError_ = error;
        return false;
    }
    return true;
}

// Connects directly or through the SOCKS proxy. With an asynchronous socket the caller must follow
// up with WaitConnected, which finishes the proxy exchange.
bool tMySocket::Connect(quint16 port, const QString& host)
{
    socksPending_ = false;
    targetAddress_ = 0;
    targetHost_ = host;
    targetPort_ = port;
    if (!neverUseProxy_) {
        ReadSocksProxySettings();
        proxy_ = SocksProxySettings();
    } else {
        proxy_ = tSocksProxySettings();
        proxy_.UseProxy = false;
    }
    quint32 address = 0;
    const bool resolved = ResolveHostAddress(host, address);
    // Non-public addresses are reached directly. A name that does not resolve here keeps the
    // proxy, which can be asked to resolve it.
    if (proxy_.UseProxy && resolved && !IsPublicAddress(address))
        proxy_.UseProxy = false;

    if (proxy_.UseProxy) {
        quint32 proxyAddress = 0;
        if (!ResolveHostAddress(proxy_.ProxyServer, proxyAddress)) {
            lastError_ = kSocketHostNotFound;
            return false;
        }
        if (!ConnectTo(proxyAddress, proxy_.ProxyPort))
            return false;
        if (state_ == Connecting) {
            socksPending_ = true;  // the SOCKS exchange follows in WaitConnected
            return true;
        }
        if (!SocksConnect())
            return false;
        state_ = IsConnected;
        return true;
    }
    // Fatal only on the direct path, where nobody else could look the name up.
    if (!resolved) {
        lastError_ = kSocketHostNotFound;
        return false;
    }
    return ConnectTo(address, port);
}

bool tMySocket::WaitConnected()
{
    while (asynchronous_ && state_ == Connecting) {
        PumpMessages();
        // The state is read again because the messages just handled may have completed the
        // connect; a success at the last moment is not turned into a time-out.
        if (state_ == Connecting && ConnectTimedOut())
            return false;
        QThread::msleep(1);
    }
    // The exchange runs once: a connect that completed at once has had it already.
    if (socksPending_ && state_ == IsConnected) {
        // Cleared before the exchange, so a second WaitConnected does not send the request again
        // into an open stream.
        socksPending_ = false;
        if (!SocksConnect())
            return false;
    }
    return Connected();
}

// Speaks SOCKS4 over the connection to the proxy; on a failed or refused exchange the socket is
// closed, so no caller can use a half-made tunnel.
bool tMySocket::SocksConnect()
{
    if (!proxy_.UseProxy)
        return true;
    targetAddress_ = 0;
    quint32 address = 0;
    const bool resolved = ResolveHostAddress(targetHost_, address);

    // Layout: version 4, command 1 (connect), two port bytes with the high one first, four address
    // bytes. Port 8080 gives 31 and 144, as 31 * 256 + 144 = 8080.
    QByteArray request(8, '\0');
    request[0] = 4;
    request[1] = 1;
    request[2] = static_cast<char>(targetPort_ >> 8);
    request[3] = static_cast<char>(targetPort_ & 0xFF);
    if (resolved) {
        std::memcpy(request.data() + 4, &address, 4);
        targetAddress_ = address;
    } else {
        // SOCKS4a: an address of 0.0.0.x asks the proxy to resolve the name sent after the user id.
        request[7] = 16;
    }
    // The user id ends with a zero byte even when empty, and the host name, if sent, follows it
    // with a zero of its own.
    QByteArray tail = proxy_.UserID.left(255).toLatin1();
    tail.append('\0');
    if (!resolved) {
        tail.append(targetHost_.trimmed().toUtf8());
        tail.append('\0');
    }
    char reply[8] = {};
    const bool exchanged = SendBuffer(request.constData(), request.size()) && SendBuffer(tail.constData(), tail.size()) &&
                           ReceiveBuffer(reply, 8);
    if (!exchanged || reply[0] != 0) {
        Close();
        lastError_ = kSocksFailed;
        return false;
    }
    switch (static_cast<unsigned char>(reply[1])) {
    case 90:
        std::memcpy(&targetAddress_, reply + 4, 4);
        return true;
    case 91:
        lastError_ = kSocksRequestRefused;
        break;
    case 93:
        lastError_ = kSocksUserIdRejected;
        break;
    default:
        lastError_ = kSocksFailed;
        break;
    }
    Close();
    return false;
}

// Checks the real connection, not just the state, and closes the socket when it finds the peer
// gone.
bool tMySocket::Connected()
{
    if (state_ != IsConnected || handle_ < 0)
        return false;
    // Bytes read ahead still count as a connection, so a caller can consume them even if the peer
    // has since closed.
    if (readPos_ < readEnd_)
        return true;
    pollfd p{handle_, POLLIN, 0};
    const int r = ::poll(&p, 1, 0);
    if (r < 0 && errno != EINTR) {
        Close();
        return false;
    }
    if (r > 0) {
        char peek[8];
        // Peeking leaves the data for ReceiveBuffer. A readable socket that yields 0 bytes means
        // that the peer has closed its side.
        const ssize_t n = ::recv(handle_, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Close();
            return false;
        }
    }
    return true;
}

// True also for an error or hang-up, which the caller's next socket call then reveals; false when
// the time ran out or a signal interrupted the poll.
bool tMySocket::WaitFor(short events, int ms)
{
    pollfd p{handle_, events, 0};
    const int r = ::poll(&p, 1, ms);
    return r > 0;
}

// Concerns the limit for the whole exchange, which progress does not extend, unlike timeout_.
bool tMySocket::DeadlinePassed()
{
    if (deadline_.isForever() || !deadline_.hasExpired())
        return false;
    Close();
    timedOut_ = true;
    return true;
}

// Returns true only once the system has accepted every byte; on failure a part may already have
// been sent.
bool tMySocket::SendBuffer(const void* data, qint64 length)
{
    if (OnSendProgress)
        OnSendProgress(length);
    const char* p = static_cast<const char*>(data);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (length > 0) {
        // Checked on each round, since handlers run by PumpMessages may have closed the socket.
        if (handle_ < 0) {
            lastError_ = EBADF;
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which would by default end the process.
        const ssize_t n = ::send(handle_, p, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                lastError_ = errno;
                return false;
            }
            // Waiting in slices keeps the time-out in force even against a peer that never reads.
            PumpMessages();
            if (DeadlinePassed())
                return false;
            if (!WaitFor(POLLOUT, SliceMs()) && timeout_ > 0 && sinceProgress.elapsed() > qint64(timeout_) * 1000) {
                Close();
                return false;
            }
            continue;
        }
        p += n;
        length -= n;
        // The time-out limits the time without progress, not the whole transfer: a slow peer that
        // keeps reading is not cut off by it.
        sinceProgress.restart();
    }
    return true;
}

// Fills the buffer completely or fails; after a failure it may hold a part of the data.
bool tMySocket::ReceiveBuffer(void* buffer, qint64 length)
{
    if (OnReceiveProgress)
        OnReceiveProgress(length);
    char* out = static_cast<char*>(buffer);
    // Started only once a wait begins: most calls are served from the bytes read ahead, and
    // reading the clock for each of them costs more than the copy.
    QElapsedTimer sinceProgress;
    while (length > 0) {
        if (readPos_ < readEnd_) {
            const qint64 n = qMin<qint64>(length, readEnd_ - readPos_);
            std::memcpy(out, readAhead_.constData() + readPos_, static_cast<size_t>(n));
            out += n;
            length -= n;
            Skip(n);
            continue;
        }
        if (handle_ < 0) {
            lastError_ = EBADF;
            return false;
        }
        if (!sinceProgress.isValid())
            sinceProgress.start();
        // Nothing within a slice of the wait: the time-out is looked at, and an asynchronous
        // socket's thread handles its messages.
        auto sliceEnded = [&] {
            PumpMessages();
            if (DeadlinePassed())
                return false;
            if (timeout_ > 0 && sinceProgress.elapsed() > qint64(timeout_) * 1000) {
                Close();
                timedOut_ = true;
                return false;
            }
            return true;
        };
        // A wait handler forces the poll even on a blocking socket, as recv could hold the thread
        // for a second and the handler would run too rarely.
        if ((!blockingReads_ || waitHandler_) && !WaitFor(POLLIN, SliceMs())) {
            if (!sliceEnded())
                return false;
            continue;
        }
        // Large reads go straight to the caller; small ones fetch what is there in one go.
        const bool direct = length >= kReadAheadBytes;
        if (!direct && readAhead_.size() != kReadAheadBytes)
            readAhead_.resize(kReadAheadBytes);
        char* target = direct ? out : readAhead_.data();
        // A request for 4 bytes asks for up to 65536 and keeps the rest for later calls; one for
        // 100000 asks for just that, so nothing beyond it is taken.
        const size_t want = direct ? static_cast<size_t>(length) : size_t(kReadAheadBytes);
        const ssize_t n = ::recv(handle_, target, want, blockingReads_ ? 0 : MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // On a blocking socket this means that a one-second slice passed without data.
            // Otherwise the poll announced data that is not there, and the loop simply waits
            // again.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (blockingReads_ && !sliceEnded())
                    return false;
                continue;
            }
            lastError_ = errno;
            return false;
        }
        if (n == 0) {
            Close();
            lastError_ = kSocketPeerClosed;
            return false;
        }
        // Stops the clock, so the next wait counts its time-out from its own start.
        sinceProgress.invalidate();
        bytesReceived_ += n;
        // A peer that keeps sending a little at a time never lets a wait run out: the
        // exchange's own limit is looked at after every read that brought something.
        if (DeadlinePassed())
            return false;
        if (direct) {
            out += n;
            length -= n;
        } else {
            // Nothing unread is overwritten: a read happens only after the buffer has been used
            // up. The next round copies from it.
            readPos_ = 0;
            readEnd_ = n;
        }
    }
    return true;
}
