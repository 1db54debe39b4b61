#pragma once
#include <QByteArray>

#include <atomic>

namespace platform {

// A connected socket read by its own thread. Interrupt may be called from any thread: the
// reading thread's Read and Pause then answer at once. The handle is closed only by its owner
// (this object when it owns it), so it is never closed and reused under the reader.
class TcpStream {
public:
    enum : int { TimedOut = -1, Closed = -2, Failed = -3 };
    explicit TcpStream(int handle, bool ownsHandle = true);
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // What has arrived, up to size bytes, waiting at most timeoutMs for the first: the number of
    // bytes read, or TimedOut, Closed (peer closed or interrupted) or Failed (receive error).
    int Read(char* buffer, int size, int timeoutMs);
    // Waits ms milliseconds unless interrupted; false when interrupted.
    bool Pause(int ms);
    bool Write(const QByteArray& bytes);
    void Interrupt();
    // Ends the connection both ways now, so that the peer sees it closed at once; the handle stays
    // open until its owner closes it.
    void Shutdown();

private:
    int fd_ = -1;
    bool owns_ = true;
    int wake_ = -1;   // eventfd that Interrupt raises
    std::atomic<bool> interrupted_{false};
};

}  // namespace platform
