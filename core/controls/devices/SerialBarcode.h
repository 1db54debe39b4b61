#pragma once
#include "core/net/MySockets.h"
#include "core/net/OtherProtocol.h"
#include "platform/machine/SerialPort.h"
#include "platform/machine/TcpStream.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TSocketListeningThread;

// Reads bar codes from a scanner that types like a keyboard, a scanner on a serial port, or TCP
// clients sending lines, and hands each complete code to the main thread's OnBarcode.
// Create, configure and destroy it on the main thread; its own thread polls the sources.
class tSerialBarcodeReader : public QObject {
public:
    enum Mode : quint8 { ModeNone = 0, ModeKeyboard = 1, ModeSerial = 2, ModeTcp = 3 };
    using BarcodeHandler = std::function<void(tSerialBarcodeReader* sender, const QString& code)>;
    using TickSource = std::function<quint32()>;

    static constexpr quint32 kRepeatGuardMs = 200;
    // What a network client may send: a line longer than kMaxTcpCodeBytes is no bar code and is
    // dropped up to its end mark; a client whose line runs on past kMaxTcpLineBytes sends no
    // codes at all and is disconnected. At most kMaxTcpClients clients hold a connection at
    // once: when every place is taken, the client that has been silent longest gives its place
    // to the newcomer, and a client that sends nothing for kTcpSilenceLimitMs is closed, so that
    // connections that only sit there never keep a scanner out.
    static constexpr int kMaxTcpCodeBytes = 1024;
    static constexpr int kMaxTcpLineBytes = 16 * 1024;
    static constexpr int kMaxTcpClients = 16;
    static constexpr quint32 kTcpSilenceLimitMs = 5 * 60 * 1000;
    // A client is read in blocks, and in each round of kTcpRoundMs at most kTcpReadsPerRound
    // times and kTcpBytesPerRound bytes (far more than a scanner sends): one that sends more
    // waits for the next round, so that whatever it sends it costs a small share of a processor.
    static constexpr int kTcpRoundMs = 100;
    static constexpr int kTcpReadsPerRound = 32;
    static constexpr int kTcpBytesPerRound = 8 * 1024;

    tSerialBarcodeReader();
    ~tSerialBarcodeReader() override;

    void SetMode(quint8 mode);
    quint8 Mode() const { return mode_; }
    bool SetComPort(int number);
    int ComPort() const { return comPort_; }
    bool SetTcpPort(int port);
    int TcpPort() const { return tcpPort_; }
    // The address the TCP listener binds to: "127.0.0.1" unless the owner names another. The
    // socket layer listens on the loopback address or on every local address ("0.0.0.0");
    // another address cannot be listened on alone, so SetTcpPort then answers false.
    // Takes effect at the next SetTcpPort or SetMode.
    void SetTcpBindAddress(const QString& address);
    QString TcpBindAddress() const;
    // The port actually listened on (SetTcpPort(0) picks a free one); 0 when not listening.
    quint16 ListeningPort() const;
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    void ClosePort();
    void ResetSocket();
    void AddChar(QChar c);

    // Milliseconds, wrapping at 32 bits, for the repeat guard and the clients' silence (the
    // system's tick by default).
    void SetTickSource(TickSource source);
    // The tick source's time now (any thread).
    quint32 Now();

    BarcodeHandler OnBarcode;
    // A network client that was disconnected because it spoke another protocol or sent a line
    // far too long (main thread); the text says who and what. A run of refusals is told within
    // tRefusalTally's bound, counted again from a code that a client sends.
    std::function<void(const QString& text)> OnRefusedClient;

    // A connection accepted by the listening socket (main thread).
    void AcceptClient(tMySocket* listener, std::unique_ptr<tMySocket> socket);
    // Lines from a TCP client; called on that client's thread.
    void DeliverSocketBarcode(const QString& code);
    // A TCP client that sent what no scanner sends has been disconnected; called on that
    // client's thread.
    void RefuseSocketClient(quint32 peerAddress, const tOtherProtocol& what);

private:
    void Execute();
    void DeliverReady();
    void DeliverLocked(const QString& code);   // repeat guard, then hand-over; state_ held
    void FireBarcode(const QString& code);     // main thread
    void StopClients();
    void ReapClients(bool all);

    std::atomic<bool> enabled_{false};
    std::atomic<quint8> mode_{ModeNone};
    std::atomic<int> comPort_{1};
    std::atomic<int> tcpPort_{0};
    platform::SerialPort port_;

    // The code being collected and the hand-over to delivery, shared by the keyboard (main
    // thread), the serial reader (own thread) and the TCP clients (their threads).
    std::mutex state_;
    QString code_;
    bool ready_ = false;
    bool repeatGuard_ = false;
    quint32 lastDelivery_ = 0;
    TickSource tick_;

    // Used on the main thread only, where its accepted connections arrive.
    std::unique_ptr<tMySocket> listener_;
    QString bindAddress_ = QStringLiteral("127.0.0.1");

    tRefusalTally refusals_;

    std::mutex clientsLock_;
    std::list<std::unique_ptr<TSocketListeningThread>> clients_;

    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

// Reads one accepted TCP connection, in blocks within the reader's bounds, and hands each
// non-empty line (ended by CR or LF) to its reader. Ends by itself once the client has been silent
// for the reader's limit, and at once when it speaks another protocol (a web request, a TLS
// handshake, a proxy's header: core/net/OtherProtocol.h) or its line runs on far past a code's
// bound: what it sent is no code, and the connection is closed.
class TSocketListeningThread {
public:
    TSocketListeningThread(std::unique_ptr<tMySocket> socket, tSerialBarcodeReader* reader);
    ~TSocketListeningThread();
    void StopListeningThread();
    bool Finished() const { return finished_; }
    // Milliseconds since the client last sent a byte (or connected), by the reader's tick.
    quint32 SilentFor(quint32 now) const { return now - lastHeard_.load(); }

private:
    void Execute();
    // Takes bytes the client sent; false when they refused it.
    bool Take(const QByteArray& bytes);
    bool TakeLineEnd();
    void Refuse(const tOtherProtocol& what);

    std::unique_ptr<tMySocket> socket_;
    platform::TcpStream stream_;   // reads socket_'s handle and can be interrupted from any thread
    tSerialBarcodeReader* reader_;
    std::atomic<quint32> lastHeard_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    // Used by the client's thread only.
    tConnectionStart start_;
    QByteArray line_;           // the line so far, up to a code's bound
    qsizetype lineLength_ = 0;  // its length, the bytes past that bound included
    std::thread thread_;
};

// The character the keyboard hook hands the reader for a virtual key, as the hook's table says:
// digits (main row and keypad), keypad "+", "_", "-", ".", "/", capital letters, space, and CR
// for Enter while a code is being typed; 1 (clear the code) for any other key; nothing for Enter
// when no code is being typed. Updates the typing flag.
std::optional<QChar> BarcodeCharForKey(int virtualKey, bool& typing);

// Feeds a key press to the reader registered in keyboard mode, as the key hook does.
void BarcodeKeyboardHook(int virtualKey);
