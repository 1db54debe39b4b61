#pragma once
#include "dbserver/LoginThrottle.h"
#include "dbserver/ServerSettings.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace dbserver {

class ServerLog;

// Listens on the settings' address and port and serves every client on a thread of its own.
// A waiting thread costs little, so the cap on connections lies far above what a site uses;
// when it is reached all the same, the connection idle longest (outside a transaction) is
// closed to serve the new client, so idle clients can never lock others out.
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
    // Closes the longest idle logged-in connection outside a transaction; false when none is.
    bool CloseLongestIdle();

    ServerSettings settings_;
    ServerLog& log_;
    LoginThrottle throttle_;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex clientsLock_;
    std::list<std::shared_ptr<Client>> clients_;
};

}  // namespace dbserver
