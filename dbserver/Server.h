#pragma once
#include "dbserver/LoginThrottle.h"
#include "dbserver/ReplyBudget.h"
#include "dbserver/ServerSettings.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace dbserver {

class ServerLog;

// Listens on the settings' address and port and serves every client on a thread of its own.
// A waiting thread costs little, so the cap on logged-in connections lies far above what a site
// uses; when it is reached all the same, the connection idle longest (outside a transaction) is
// closed to serve the new client, so idle clients can never lock others out. Clients that have
// not logged in yet hold a small share of places of their own, in all and per address; when it
// is taken, the one waiting longest for its log-in is dropped, so a prompt client always gets in.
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
    void AcceptLoop();
    void ReapFinished();
    // Keeps the share of connections still logging in: false when a new one from the address
    // can have no place.
    bool MakeRoomForLogIn(const QString& address);
    // Drops the connection waiting longest for its log-in bytes (from the address, if given).
    bool DropLongestWaitingLocked(const QString* address);
    // A place for a client whose password was right; false when every place is taken by a busy one.
    bool Admit(Client& client);
    // Closes the longest idle logged-in connection outside a transaction; false when none is.
    bool CloseLongestIdleLocked();

    ServerSettings settings_;
    ServerLog& log_;
    LoginThrottle throttle_;
    ReplyBudget replyBudget_;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex clientsLock_;
    std::list<std::shared_ptr<Client>> clients_;
};

}  // namespace dbserver
