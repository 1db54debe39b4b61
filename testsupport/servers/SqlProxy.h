#pragma once
#include "testsupport/servers/LoopbackListener.h"

#include <atomic>

namespace testsupport {

// A proxy on 127.0.0.1 in front of a database server, for clients that meet a server gone bad
// after their log-in. Passing, it forwards both ways; dripping, it hands the server's bytes on one
// a second; flooding, it answers every statement itself with rows that never end (the server
// never sees the statement). A mode holds for every connection from the moment it is set.
// Gone, it is as a machine switched off: its connections end between replies and new ones are
// never answered, neither taken nor refused.
class SqlProxy {
public:
    enum class Mode { Pass, Drip, Flood, Gone };
    explicit SqlProxy(quint16 serverPort);

    quint16 Port() const { return listener_.Port(); }
    // False when the proxy could not be made to stop answering.
    bool SetMode(Mode mode);
    // Bytes of endless replies sent so far.
    qint64 Flooded() const { return flooded_; }

private:
    void Serve(int client);

    quint16 serverPort_;
    std::atomic<Mode> mode_{Mode::Pass};
    std::atomic<qint64> flooded_{0};
    LoopbackListener listener_;
};

}  // namespace testsupport
