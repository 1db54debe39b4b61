/*
 * Relays bytes between a client and the database server, one Serve call per connection on the
 * listener's threads. Each Serve keeps the server's unsent bytes in its own buffer and looks at
 * the shared mode_ on every round, so SetMode changes connections already open. Flooding replaces
 * the server's reply with a prepared one, and flooded_ adds up those bytes over all connections.
 */
#include "testsupport/servers/SqlProxy.h"
#include "testsupport/servers/LoopbackListener.h"

#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

namespace {

// Builds a little-endian code, followed by a 4-byte length and the text if withLength is set:
// Item(1004, "a", true) gives EC 03 01 00 00 00 61. Without withLength the text is ignored.
QByteArray Item(quint16 code, const QByteArray& text = QByteArray(), bool withLength = false)
{
    QByteArray b(2, '\0');
    qToLittleEndian(code, b.data());
    if (withLength) {
        QByteArray length(4, '\0');
        qToLittleEndian(quint32(text.size()), length.data());
        b += length + text;
    }
    return b;
}


}  // namespace

// listener_ is the last member, so its threads start after the atomics exist and are joined before
// those are destroyed.
SqlProxy::SqlProxy(quint16 serverPort)
    : serverPort_(serverPort), listener_([this](int fd, int) { Serve(fd); })
{
}

bool SqlProxy::SetMode(Mode mode)
{
    // A failed stop leaves mode_ as it was, so open connections carry on in their former mode.
    if (mode == Mode::Gone && !listener_.StopAnswering())
        return false;
    if (mode != Mode::Gone && mode_ == Mode::Gone)
        listener_.AnswerAgain();
    mode_ = mode;
    return true;
}

void SqlProxy::Serve(int client)
{
    const int server = ConnectToLoopback(serverPort_, true);
    if (server < 0)
        return;
    // The rows a flooded statement gets: a column, then a row of one field after another.
    QByteArray rows;
    // Each row takes 2 + 2 + 4 + 58 = 66 bytes, so one write carries 67584.
    for (int i = 0; i < 1024; ++i)
        rows += Item(1002) + Item(1003, QByteArray(58, 'x'), true);
    const QByteArray head = Item(1000) + Item(1004, "a", true);
    QByteArray toClient;  // the server's bytes not yet handed on
    for (;;) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        const Mode mode = mode_;
        if (mode == Mode::Gone && toClient.isEmpty())
            break;
        if (mode == Mode::Drip && !toClient.isEmpty()) {
            // One byte a second, whatever else arrives meanwhile.
            if (!LoopbackListener::WriteAll(client, toClient.left(1)))
                break;
            toClient.remove(0, 1);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        } else if (!toClient.isEmpty()) {
            if (!LoopbackListener::WriteAll(client, toClient))
                break;
            toClient.clear();
        }
        // The timeout brings an idle connection back to the mode check within about 100 ms.
        if (::poll(p, 2, 100) < 0 && errno != EINTR)
            break;
        char buffer[65536];
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            // Reads mode_ afresh, since it may have changed during the poll; the copy taken above
            // could let this statement through.
            if (mode_ == Mode::Flood) {
                // The statement goes no further; its reply never ends (until the client hangs up).
                bool sent = LoopbackListener::WriteAll(client, head);
                while (sent) {
                    sent = LoopbackListener::WriteAll(client, rows);
                    if (sent)
                        flooded_ += rows.size();
                }
                break;
            }
            if (!LoopbackListener::WriteAll(server, QByteArray(buffer, n)))
                break;
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            // When the server has closed, the loop goes on until the bytes still held have reached
            // the client.
            if (n <= 0 && toClient.isEmpty())
                break;
            if (n > 0)
                toClient.append(buffer, n);
        }
    }
    ::close(server);
}

}  // namespace testsupport
