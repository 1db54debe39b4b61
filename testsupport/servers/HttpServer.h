#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace testsupport {

class LoopbackListener;

// A small HTTP/1.1 server on 127.0.0.1 and a free port, on a real socket, for the tests of
// downloads and feeds. Each path (without its query) answers what the test set for it; unknown
// paths answer 404. It answers GET and HEAD, one request per connection, and a byte range of a
// whole answer with 206 and that part.
class HttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType;            // no header when empty
        QDateTime lastModified;            // no header when null
        QList<QPair<QByteArray, QByteArray>> headers;  // further headers
        // The body goes out in pieces of chunkSize bytes, chunkDelayMs apart.
        int chunkSize = 0;                 // 0: all at once
        int chunkDelayMs = 0;
        // Waits this long before the status line.
        int headerDelayMs = 0;
        // Announces the full length but closes after this many body bytes (-1: send all).
        qsizetype cutAfter = -1;
        // With cutAfter: the connection stays open after those bytes until ReleaseCuts (or the
        // server's end), so that the cut comes when the test says and not at a time a slow
        // client may not have reached yet. Such a route also answers a range from a byte on, as a
        // stream server that lets its clients seek.
        bool cutWhenReleased = false;
    };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void Serve(const QByteArray& path, const Response& response);
    // A 200 answer with that body and content type.
    void Serve(const QByteArray& path, const QByteArray& body, const QByteArray& contentType,
               const QDateTime& lastModified = QDateTime());
    // A 200 answer whose body goes out gzip-encoded ("Content-Encoding: gzip"): what arrives is
    // far smaller than what it inflates to.
    void ServeGzipped(const QByteArray& path, const QByteArray& body, const QByteArray& contentType,
                      const QDateTime& lastModified = QDateTime());
    // A stream that fails part way: the body announced whole, sent in `pieces` pieces 200 ms apart
    // (about a clip's own pace), and the connection closed half way.
    // With cutWhenReleased the close waits, after the first half, for ReleaseCuts.
    void ServeCutHalfWay(const QByteArray& path, const QByteArray& body, const QByteArray& contentType, int pieces,
                         bool cutWhenReleased = false);
    // A server that trickles: the headers at once (the full length announced), then the body a
    // byte at a time, byteDelayMs apart (a byte a second by default), until the client goes.
    void ServeTrickling(const QByteArray& path, const QByteArray& body, const QByteArray& contentType,
                        int byteDelayMs = 1000, const QDateTime& lastModified = QDateTime());
    // Lets the held cuts happen, now and from now on.
    void ReleaseCuts();
    // A 302 answer to location (its own path makes a redirect loop).
    void Redirect(const QByteArray& path, const QByteArray& location);
    void Remove(const QByteArray& path);

    quint16 Port() const;
    // "http://127.0.0.1:<port>" followed by path.
    QString Url(const QByteArray& path) const;
    // Requests seen for a path (any query, any method), and of one method.
    int Requests(const QByteArray& path) const;
    int Requests(const QByteArray& path, const QByteArray& method) const;
    // The request headers of the last request of a path, as received.
    QByteArray LastRequestHeaders(const QByteArray& path) const;

private:
    void Handle(int fd);
    // Sleeps unless the server is being destroyed; false when it is.
    bool Pause(int ms);

    mutable std::mutex m_lock;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    bool m_cutsReleased = false;
    std::map<QByteArray, Response> m_routes;
    std::map<QByteArray, QList<QByteArray>> m_methods;
    std::map<QByteArray, QByteArray> m_lastHeaders;
    std::unique_ptr<LoopbackListener> m_listener;
};

}  // namespace testsupport
