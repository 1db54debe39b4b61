#pragma once
#include "dbserver/DatabasePool.h"
#include "dbserver/LoginThrottle.h"
#include "dbserver/MemoryBudget.h"
#include "dbserver/ServerSettings.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dbserver {

class ServerLog;

// Listens on the settings' address and port and serves every client from one event loop: a
// small pool of threads waits on all sockets at once, and the thread woken by a client's bytes
// runs its statement and sends the reply itself. A statement that runs long holds only its own
// thread; while every thread is busy the pool grows, up to a bound.
//
// Places: at most MaxConnections logged-in clients (by default what the descriptor limit
// carries, a socket each), and never more descriptors than the limit, database handles counted
// as they are opened; beyond that a new client is refused with a message before its log-in, and nobody
// logged in is closed to make room. A logged-in client is closed only when it has been idle longer
// than IdleTimeout. Clients that have not logged in yet hold a small share of places of their
// own, in all and per address: past it, the one waiting longest for its log-in is dropped (told
// why), but never before a short grace that a client logging in promptly does not need.
class Server {
public:
    Server(const ServerSettings& settings, ServerLog& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts accepting; false with a reason when the address cannot be bound.
    bool Start(QString* error);
    // The port listened on (the chosen one when the settings asked for port 0).
    quint16 Port() const { return port_; }
    // Stops accepting, ends every connection (rolling back what they left open) and waits for them.
    void Stop();

private:
    struct Client;
    using ClientPtr = std::shared_ptr<Client>;

    void AcceptLoop();
    void WorkerLoop();
    void HousekeepingLoop();
    // Serves a client its socket woke for (the waking thread owns it until it is armed again),
    // reading what the socket holds first unless told its bytes were just read. True when it
    // answered all there was and waits for the client's next statement, unarmed.
    bool Serve(Client& client, bool read = true);
    // After Serve: true when the client's next bytes (or its end) came while its thread waited a
    // moment on its socket alone, to be served at once (read: they are in its input already);
    // else the client is armed again.
    bool AwaitNext(Client& client, bool& read);
    // Sends what waits in the client's output; false when the connection is to end.
    bool Flush(Client& client);
    void Arm(Client& client, bool forWriting);
    // Ends the client's connection (by its owner); writeFailed: its reply could not be sent.
    void Close(Client& client, bool writeFailed = false);
    // Keeps the share of connections still logging in: drops the longest waiting beyond it.
    void TrimLoginsWaitingLocked(const QString* address, qint64 nowMs, bool onArrival);
    // Claims a client still waiting for its log-in bytes and has its thread end it.
    bool DropLocked(Client& client, int why);
    void LeaveWaitingLocked(Client& client);
    bool Admit(Client& client);
    void GrowPool();
    int WorkerCount();
    void ApplyDescriptorLimit();
    // Whether one more client's socket fits now: besides every socket, the database handles
    // count (a client that keeps a handle of its own holds its files too).
    bool DescriptorFreeLocked() const;
    void Schedule(Client& client, qint64 dueMs);

    ServerSettings settings_;
    ServerLog& log_;
    LoginThrottle throttle_;
    MemoryBudget replyBudget_;
    MemoryBudget statementBudget_;
    std::unique_ptr<DatabasePool> pool_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;  // an event that wakes every waiting thread when the server stops
    quint16 port_ = 0;
    qint64 descriptorLimit_ = 0;  // 0: none
    // Descriptors open besides the clients' sockets, as last counted (every second): SQLite keeps
    // a closed handle's file open while another handle holds a lock on it, which no count of
    // handles sees.
    std::atomic<qint64> otherDescriptors_{0};
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::thread housekeeper_;

    // Worker threads run detached; the server counts them and waits for the last to leave.
    std::mutex workersLock_;
    std::condition_variable workersChanged_;
    int workers_ = 0;
    int baseWorkers_ = 2;
    int busyWorkersCap_ = 2;  // threads added at once while all are busy (one per core)
    const int maxWorkers_ = 64;
    std::atomic<int> idleWorkers_{0};
    std::atomic<int> serving_{0};
    std::atomic<qint64> served_{0};

    std::mutex clientsLock_;
    std::condition_variable clientsChanged_;
    std::map<Client*, ClientPtr> clients_;
    int loggedIn_ = 0;
    // Clients still logging in, oldest first, and how many come from each address.
    std::list<Client*> waiting_;
    std::map<QString, int> waitingFrom_;
    // Refusals due after a wrong password's delay, by when.
    std::multimap<qint64, ClientPtr> delayed_;
    std::condition_variable housekeeping_;
};

}  // namespace dbserver
