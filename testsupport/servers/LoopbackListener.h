#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace testsupport {

// A TCP listener on 127.0.0.1 and a free port that runs a handler for each accepted connection,
// each on its own thread: the other end of a test (a fake server, a proxy). The handler owns
// nothing; the connection is closed when it returns.
class LoopbackListener {
public:
    using Handler = std::function<void(int fd, int connectionIndex)>;
    explicit LoopbackListener(Handler handler);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    quint16 Port() const { return port_; }
    int Connections() const { return count_; }

    // From now on the port neither takes nor refuses a connection: its accept queue is filled
    // with connections that are never taken, so the system drops every further SYN, as from a
    // machine that is off or behind a firewall that drops. Connections made before go on.
    // False when the port could not be brought to that state.
    bool StopAnswering();
    // Takes connections again (those that waited are handled, the fillers find their ends closed).
    void AnswerAgain();

    // Blocking helpers for handlers.
    static bool ReadExact(int fd, char* data, qsizetype size);
    static QByteArray ReadUntil(int fd, char end, qsizetype max = 4096);
    static bool WriteAll(int fd, const QByteArray& data);

private:
    Handler handler_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> count_{0};
    std::thread accept_;
    std::mutex lock_;
    std::list<std::pair<int, std::thread>> workers_;
    // The accept thread rests while paused_; parked_ says it has stopped taking connections.
    std::mutex pauseLock_;
    std::condition_variable pauseChanged_;
    std::atomic<bool> paused_{false};
    bool parked_ = false;
    std::list<int> fillers_;
};

// A TCP connection to the port on 127.0.0.1: the socket, or -1. Without waitForEnd the socket does
// not block and the connect may still be under way.
int ConnectToLoopback(quint16 port, bool waitForEnd);

}  // namespace testsupport
