#pragma once
#include <QByteArray>
#include <QString>

#include <atomic>

namespace platform {

// A listening TCP socket (IPv4) whose connections are taken by polling, for a reader thread
// that has no event loop.
class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds to address (dotted IPv4, or "0.0.0.0" for every local address) and port (0 picks a
    // free one) with a backlog of 5. False, with LastError, when it cannot.
    bool Listen(const QString& address, quint16 port);
    // The connected socket's handle (owned by the caller), or -1 when none came within timeoutMs.
    int Accept(int timeoutMs);
    void Close();
    bool IsListening() const { return fd_ >= 0; }
    quint16 Port() const;   // the bound port
    int LastError() const { return lastError_; }

private:
    int fd_ = -1;
    int lastError_ = 0;
};

// One accepted connection, read a byte at a time by its own thread. Interrupt may be called
// from any thread: the reading thread's ReadByte then answers Closed, and the handle is closed
// only by the owner, so it is never reused under the reader.
class TcpStream {
public:
    enum : int { TimedOut = -1, Closed = -2, Failed = -3 };
    explicit TcpStream(int handle);
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // A byte (0..255), TimedOut, Closed (peer closed or interrupted) or Failed (receive error).
    int ReadByte(int timeoutMs);
    bool Write(const QByteArray& bytes);
    void Interrupt();

private:
    int fd_ = -1;
    int wake_ = -1;   // eventfd that Interrupt raises
    std::atomic<bool> interrupted_{false};
};

}  // namespace platform
