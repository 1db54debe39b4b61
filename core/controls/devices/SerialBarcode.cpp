/*
 * Gathers bar codes from key presses, serial bytes and TCP lines into one guarded delivery. Key
 * presses and serial bytes go through AddChar into a shared buffer; an end mark sets ready_, and
 * the reader's own thread takes the code out in DeliverReady. TCP lines are put together on each
 * client's thread and skip that buffer. Both paths meet in DeliverLocked, which queues FireBarcode
 * to the reader's Qt thread. state_ guards the buffer, the repeat guard and the tick source,
 * clientsLock_ the client list, and wakeLock_ the polling thread's sleep; threads are joined with
 * none of them held.
 */
#include "core/controls/devices/SerialBarcode.h"

#include "core/net/OtherProtocol.h"

#include "platform/gui/KeyboardHook.h"
#include "platform/machine/TickCount.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

// The reader that key presses go to, and whether a code is being typed. The hook itself runs on
// the main thread; the reader thread only ever clears the target, hence the atomics.
std::atomic<tSerialBarcodeReader*> gKeyboardTarget{nullptr};
std::atomic<bool> gTyping{false};

void EnsureKeyboardHook()
{
    // The QPointer turns null when the application deletes its hook, so a later application gets a
    // new one; with no application yet, nothing is stored and the next SetMode(ModeKeyboard) tries
    // again.
    static QPointer<platform::KeyboardHook> hook;
    QCoreApplication* app = QCoreApplication::instance();
    if (hook || !app)
        return;
    hook = new platform::KeyboardHook(&BarcodeKeyboardHook);
    hook->setParent(app);   // lives as long as the application
}

}  // namespace

std::optional<QChar> BarcodeCharForKey(int vk, bool& typing)
{
    std::optional<QChar> c;
    if (vk >= win::VK_NUMPAD0 && vk <= win::VK_NUMPAD0 + 9)
        c = QChar('0' + (vk - win::VK_NUMPAD0));
    else if (vk == win::VK_ADD)
        c = QChar('+');
    else if (vk == win::VK_SEPARATOR)
        c = QChar('_');
    else if (vk == win::VK_SUBTRACT)
        c = QChar('-');
    else if (vk == win::VK_DECIMAL)
        c = QChar('.');
    else if (vk == win::VK_DIVIDE)
        c = QChar('/');
    else if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        c = QChar(vk);
    else if (vk == win::VK_SPACE)
        c = QChar(' ');
    else if (vk == win::VK_RETURN) {
        // Enter ends a code being typed; on its own it means nothing to the reader.
        if (typing)
            c = QChar(13);
    } else {
        // A key such as Shift breaks the code off: 9, Shift, C, 4, Enter delivers "C4".
        typing = false;
        return QChar(1);
    }
    // An Enter that gave nothing gets here too, so a second one yields CR; the empty code it ends
    // is dropped in DeliverLocked.
    typing = true;
    return c;
}

void BarcodeKeyboardHook(int virtualKey)
{
    bool typing = gTyping;
    const std::optional<QChar> c = BarcodeCharForKey(virtualKey, typing);
    gTyping = typing;
    if (c)
        if (tSerialBarcodeReader* reader = gKeyboardTarget.load())
            reader->AddChar(*c);
}

// ---- tSerialBarcodeReader ----

tSerialBarcodeReader::tSerialBarcodeReader()
    : tick_(&platform::TickCount), listener_(std::make_unique<tMySocket>(true, 0))
{
    listener_->OnAccept = [this](tMySocket* listener, std::unique_ptr<tMySocket> socket) {
        AcceptClient(listener, std::move(socket));
    };
    thread_ = std::thread([this] { Execute(); });
}

// The listener closes before StopClients so that no new client slips in, and the polling thread is
// joined last because it may itself be joining a client in ReapClients.
tSerialBarcodeReader::~tSerialBarcodeReader()
{
    ClosePort();
    ResetSocket();
    StopClients();
    {
        // Set under wakeLock_ so that the change cannot fall between the polling thread's check
        // and its sleep, where the notify would be lost.
        std::lock_guard l(wakeLock_);
        terminated_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void tSerialBarcodeReader::SetMode(quint8 mode)
{
    ClosePort();
    ResetSocket();
    // Stored before the switch, because SetComPort and SetTcpPort only store their number while
    // another mode is set.
    mode_ = mode;
    switch (mode) {
    case ModeKeyboard:
        EnsureKeyboardHook();
        gKeyboardTarget = this;
        break;
    case ModeSerial:
        SetComPort(comPort_);
        break;
    case ModeTcp:
        SetTcpPort(tcpPort_);
        break;
    default:
        break;
    }
}

bool tSerialBarcodeReader::SetComPort(int number)
{
    comPort_ = number;
    if (mode_ != ModeSerial)
        return false;
    // The old port is closed first, so when no name opens, none is left open. Number 7 is tried as
    // COM7, COM7: and \\.\COM7.
    ClosePort();
    const QString n = QString::number(number);
    for (const QString& name : {QStringLiteral("COM") + n, QStringLiteral("COM") + n + QLatin1Char(':'),
                                QStringLiteral("\\\\.\\COM") + n})
        if (port_.Open(name))
            return true;
    return false;
}

bool tSerialBarcodeReader::SetTcpPort(int port)
{
    tcpPort_ = port;
    if (mode_ != ModeTcp)
        return false;
    ClosePort();
    ResetSocket();
    if (port < 0 || port > 0xFFFF)
        return false;
    bool localOnly = true;
    if (bindAddress_ == QLatin1String("0.0.0.0"))
        localOnly = false;
    else if (bindAddress_ != QLatin1String("127.0.0.1"))
        return false;
    return listener_->Listen(quint16(port), false, localOnly);
}

void tSerialBarcodeReader::SetTcpBindAddress(const QString& address)
{
    bindAddress_ = address.trimmed().isEmpty() ? QStringLiteral("127.0.0.1") : address.trimmed();
}

QString tSerialBarcodeReader::TcpBindAddress() const
{
    return bindAddress_;
}

quint16 tSerialBarcodeReader::ListeningPort() const
{
    return listener_->GetState() == tMySocket::Listening ? listener_->LocalPort() : 0;
}

void tSerialBarcodeReader::SetEnabled(bool enabled)
{
    // On or off, a half-collected code and one not yet taken by DeliverReady are dropped, so the
    // next code starts empty.
    std::lock_guard l(state_);
    code_.clear();
    ready_ = false;
    gTyping = false;
    enabled_ = enabled;
}

void tSerialBarcodeReader::ClosePort()
{
    port_.Close();
    // A failed exchange overwrites its expected value, hence the local copy; the target is cleared
    // only if it is still this reader, so another one registered since keeps the keys.
    tSerialBarcodeReader* self = this;
    gKeyboardTarget.compare_exchange_strong(self, nullptr);
}

void tSerialBarcodeReader::ResetSocket()
{
    listener_->Close();
}

void tSerialBarcodeReader::SetTickSource(TickSource source)
{
    std::lock_guard l(state_);
    tick_ = source ? std::move(source) : TickSource(&platform::TickCount);
}

// Takes state_, which is not recursive: code that already holds it, such as DeliverLocked, calls
// tick_ directly.
quint32 tSerialBarcodeReader::Now()
{
    std::lock_guard l(state_);
    return tick_();
}

// While ready_ is set, further characters are dropped until DeliverReady has taken the code. After
// "12\r\n" the LF either falls in that gap or ends an empty code, which is not delivered.
void tSerialBarcodeReader::AddChar(QChar c)
{
    {
        std::lock_guard l(state_);
        if (!enabled_ || ready_)
            return;
        const char16_t u = c.unicode();
        if (u == 0 || u == 10 || u == 13)
            ready_ = true;
        else if (u == 1)
            code_.clear();
        else
            code_.append(c);
        if (!ready_)
            return;
    }
    wake_.notify_all();
}

void tSerialBarcodeReader::Execute()
{
    bool readByte = false;
    while (!terminated_) {
        if (!readByte) {
            std::unique_lock l(wakeLock_);
            // A byte just read skips this wait, else 13 serial bytes would take over a second at
            // 100 ms apiece. The limit is needed because nothing here signals serial input. The
            // check takes state_ while wakeLock_ is held, so never take them the other way round.
            wake_.wait_for(l, std::chrono::milliseconds(100), [this] {
                if (terminated_)
                    return true;
                std::lock_guard s(state_);
                return ready_;
            });
        }
        readByte = false;
        if (terminated_)
            break;
        ReapClients(false);
        if (!enabled_) {
            std::unique_lock l(wakeLock_);
            wake_.wait_for(l, std::chrono::milliseconds(50), [this] { return terminated_.load(); });
            continue;
        }
        const int b = port_.ReadByte(2);
        if (b >= 0) {
            AddChar(QChar(char16_t(b)));
            readByte = true;
        }
        DeliverReady();
    }
    ClosePort();
}

void tSerialBarcodeReader::AcceptClient(tMySocket*, std::unique_ptr<tMySocket> socket)
{
    ReapClients(false);
    std::unique_ptr<TSocketListeningThread> leaving;
    {
        // Each client holds a thread, so their number is bounded; a full house must not keep a
        // scanner out, so the client silent longest (the first of equals) gives up its place.
        const quint32 now = Now();
        // Now() ran before this lock, so state_ and clientsLock_ are never held together.
        std::lock_guard l(clientsLock_);
        if (clients_.size() >= size_t(kMaxTcpClients)) {
            auto longest = clients_.begin();
            for (auto it = clients_.begin(); it != clients_.end(); ++it)
                if ((*it)->SilentFor(now) > (*longest)->SilentFor(now))
                    longest = it;
            leaving = std::move(*longest);
            clients_.erase(longest);
            leaving->StopListeningThread();
        }
    }
    // Joined outside the lock: it may still be delivering a code.
    leaving.reset();
    auto client = std::make_unique<TSocketListeningThread>(std::move(socket), this);
    std::lock_guard l(clientsLock_);
    clients_.push_back(std::move(client));
}

void tSerialBarcodeReader::ReapClients(bool all)
{
    std::list<std::unique_ptr<TSocketListeningThread>> done;
    {
        std::lock_guard l(clientsLock_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (all || (*it)->Finished()) {
                done.push_back(std::move(*it));
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock: a finishing client may still be delivering.
    done.clear();
}

// All clients are told to stop before any is joined, so they wind down together rather than one
// after another.
void tSerialBarcodeReader::StopClients()
{
    {
        std::lock_guard l(clientsLock_);
        for (auto& c : clients_)
            c->StopListeningThread();
    }
    ReapClients(true);
}

void tSerialBarcodeReader::DeliverReady()
{
    std::lock_guard l(state_);
    if (!ready_)
        return;
    const QString code = code_;
    code_.clear();
    ready_ = false;
    DeliverLocked(code);
}

// A whole line arrives at once, so it bypasses code_ and ready_ and cannot mix with typed
// characters; only the repeat guard is shared.
void tSerialBarcodeReader::DeliverSocketBarcode(const QString& code)
{
    if (!enabled_)
        return;
    // A client sent a code: refusals after it are told again.
    refusals_.Reset();
    std::lock_guard l(state_);
    DeliverLocked(code);
}

void tSerialBarcodeReader::RefuseSocketClient(quint32 peerAddress, const tOtherProtocol& what)
{
    QString text;
    switch (refusals_.Count()) {
    case tRefusalTally::Tell: {
        // The peer's address as it is kept: network byte order.
        const auto* b = reinterpret_cast<const uchar*>(&peerAddress);
        const QString peer = QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
        text = QStringLiteral("External trigger: the client at %1 %2, not a code; disconnected").arg(peer, TellOtherProtocol(what));
        break;
    }
    case tRefusalTally::TellMore:
        text = QStringLiteral("External trigger: more clients refused, not logged one by one");
        break;
    case tRefusalTally::Quiet:
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            if (OnRefusedClient)
                OnRefusedClient(text);
        },
        Qt::QueuedConnection);
}

void tSerialBarcodeReader::DeliverLocked(const QString& code)
{
    // An empty code (a lone end mark) is no scan, so it does not start the repeat guard either.
    if (code.isEmpty())
        return;
    // After a delivery at 1000, a code at 1200 is dropped and one at 1201 passes, whatever its
    // text or source. Unsigned subtraction holds across the wrap: from 0xFFFFFFF0 to 50 is 66 ms.
    // The flag lets the first code through even when the tick itself is below 200.
    const quint32 now = tick_();
    if (repeatGuard_ && now - lastDelivery_ > kRepeatGuardMs)
        repeatGuard_ = false;
    if (repeatGuard_)
        return;
    repeatGuard_ = true;
    lastDelivery_ = now;
    // Queued, so OnBarcode runs without state_ held and may call SetEnabled; Qt discards calls
    // still pending when the reader is destroyed.
    QMetaObject::invokeMethod(this, [this, code] { FireBarcode(code); }, Qt::QueuedConnection);
}

void tSerialBarcodeReader::FireBarcode(const QString& code)
{
    if (!code.isEmpty() && OnBarcode)
        OnBarcode(this, code);
}

// ---- TSocketListeningThread ----

TSocketListeningThread::TSocketListeningThread(std::unique_ptr<tMySocket> socket, tSerialBarcodeReader* reader)
    : socket_(std::move(socket)), stream_(socket_->GetHandle(), false), reader_(reader), lastHeard_(reader->Now())
{
    thread_ = std::thread([this] { Execute(); });
}

TSocketListeningThread::~TSocketListeningThread()
{
    StopListeningThread();
    if (thread_.joinable())
        thread_.join();
}

// Does not wait: the flag is set before the interrupt so that the woken thread sees it, and the
// destructor joins.
void TSocketListeningThread::StopListeningThread()
{
    terminated_ = true;
    stream_.Interrupt();
}

void TSocketListeningThread::Execute()
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kRound = std::chrono::milliseconds(tSerialBarcodeReader::kTcpRoundMs);
    QByteArray block(tSerialBarcodeReader::kTcpBytesPerRound, Qt::Uninitialized);
    auto round = Clock::now();
    int reads = 0;
    int bytes = 0;
    while (!terminated_) {
        if (Clock::now() - round >= kRound) {
            round = Clock::now();
            reads = 0;
            bytes = 0;
        } else if (reads >= tSerialBarcodeReader::kTcpReadsPerRound || bytes >= tSerialBarcodeReader::kTcpBytesPerRound) {
            // This round's share is spent: what the client sends more waits in the system's
            // buffers, and the client itself waits for room there.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(round + kRound - Clock::now());
            // At least 1 ms, since a remainder cut down to 0 would make the loop spin.
            if (!stream_.Pause(int(std::max<qint64>(1, left.count()))))
                break;
            continue;
        }
        // Asking only for the rest of the round's bytes keeps the read within block's size: after
        // 5000 bytes, at most 3192. The time limit brings the loop back to check silence and
        // termination.
        const int n = stream_.Read(block.data(), tSerialBarcodeReader::kTcpBytesPerRound - bytes, 1000);
        if (n == platform::TcpStream::Closed)
            break;
        if (n == platform::TcpStream::Failed) {
            if (!stream_.Pause(100))
                break;
            continue;
        }
        if (n == platform::TcpStream::TimedOut) {
            if (SilentFor(reader_->Now()) >= tSerialBarcodeReader::kTcpSilenceLimitMs)
                break;
            continue;
        }
        ++reads;
        bytes += n;
        lastHeard_ = reader_->Now();
        // The array borrows block's memory, which the next read overwrites, so Take must copy what
        // it keeps.
        if (!Take(QByteArray::fromRawData(block.constData(), n)))
            break;
    }
    finished_ = true;
}

bool TSocketListeningThread::Take(const QByteArray& bytes)
{
    // A connection's start is judged before its lines: a TLS handshake may have no line end for
    // a long while.
    QByteArray taken;
    if (const tOtherProtocol start = start_.Take(bytes, taken); start.Refused()) {
        Refuse(start);
        return false;
    }
    for (const char c : taken) {
        if (c == '\r' || c == '\n') {
            if (!TakeLineEnd())
                return false;
            continue;
        }
        // The length also counts bytes that are no longer stored: 1025 to 16384 of them make a
        // line that TakeLineEnd drops, and byte 16385 gets the client refused.
        if (++lineLength_ <= tSerialBarcodeReader::kMaxTcpCodeBytes) {
            line_ += c;
        } else if (lineLength_ > tSerialBarcodeReader::kMaxTcpLineBytes) {
            Refuse({tOtherProtocol::LongLine, line_, tSerialBarcodeReader::kMaxTcpLineBytes});
            return false;
        }
    }
    return true;
}

bool TSocketListeningThread::TakeLineEnd()
{
    // Copied before the reset. In CR LF the CR ends the line, and the LF then finds an empty one
    // and is passed over with the connection kept.
    const QByteArray line = line_;
    const bool code = !line.isEmpty() && lineLength_ <= tSerialBarcodeReader::kMaxTcpCodeBytes;
    line_.clear();
    lineLength_ = 0;
    if (!code)
        return true;
    if (const tOtherProtocol told = OtherProtocolLine(line); told.Refused()) {
        Refuse(told);
        return false;
    }
    reader_->DeliverSocketBarcode(QString::fromUtf8(line));
    return true;
}

// Only shuts the connection and reports; the false its callers return is what ends Execute.
void TSocketListeningThread::Refuse(const tOtherProtocol& what)
{
    // The address is read while the connection still has one: a shut socket names none.
    const quint32 peer = socket_->PeerAddress();
    stream_.Shutdown();
    reader_->RefuseSocketClient(peer, what);
}
