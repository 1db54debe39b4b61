#pragma once
// Downloads over HTTP and HTTPS (libcurl): a session that a program opens once and can close from
// another thread to end its running transfers at once, a GET that hands the body over in chunks,
// and a HEAD for the headers alone. Only http and https are spoken, redirects are followed a
// bounded number of times, and a time limit covers the whole transfer. Proxies come from the
// usual environment (http_proxy, https_proxy, no_proxy), which is how this system configures them.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>

namespace platform {

class InetSession {
public:
    // An empty agent sends no User-Agent header.
    explicit InetSession(const QString& agent = QString());
    ~InetSession();
    InetSession(const InetSession&) = delete;
    InetSession& operator=(const InetSession&) = delete;

    // Ends every running request of the session (they fail) and refuses new ones.
    void Close() { m_closed = true; }
    bool IsClosed() const { return m_closed; }
    QString Agent() const { return m_agent; }

private:
    QString m_agent;
    std::atomic<bool> m_closed{false};
};

struct HttpOptions {
    // Asks every cache on the way for a fresh copy.
    bool reload = false;
    // The whole transfer, connection included; 0 for none.
    int timeLimitMs = 0;
    // A transfer during which less than a byte a second arrives for this long (a server that
    // sends its headers and then nothing) ends as timed out; 0 for none. Seconds are its unit on
    // the wire.
    int stallLimitMs = 0;
    // With the stall limit: a transfer slower than this many bytes a second for the whole stall
    // span (a server that trickles) ends as timed out too, and as slow; 0 counts only silence.
    int minBytesPerSecond = 0;
    // A server that takes the connection but has not begun its answer (the status line) within
    // this long, connection included, is given up as timed out; 0 for none. Shorter than the
    // stall limit, it tells a dead server from a slow one.
    int answerLimitMs = 0;
    int maxRedirects = 5;
    // Body bytes per chunk handed to the sink (libcurl's smallest buffer is 1024).
    int chunkSize = 1024;
};

struct HttpReply {
    // Transfer complete, every announced byte received, and a 2xx status.
    bool ok = false;
    bool timedOut = false;
    // The sink or the session's Close ended the transfer.
    bool cancelled = false;
    // Why a timed-out transfer ended: the server had not begun its answer by the answer limit,
    // or the transfer stayed below its least speed for the stall span (else the time limit).
    bool noAnswer = false;
    bool tooSlow = false;
    // More redirects than the options allow (a loop, most often).
    bool tooManyRedirects = false;
    long status = 0;
    QString error;
    QByteArray contentType;  // as the server sent it, empty when absent
    QDateTime lastModified;  // UTC; null when absent
    qint64 received = 0;
};

// Returns false to stop the transfer (the reply is then cancelled, not ok).
using HttpSink = std::function<bool(const char* data, qsizetype size)>;

// Fetches url and hands its body to sink chunk by chunk. A body that answers an HTTP error is
// not handed over at all.
HttpReply HttpGet(InetSession& session, const QString& url, const HttpOptions& options, const HttpSink& sink);

// The headers of url without its body.
HttpReply HttpHead(InetSession& session, const QString& url, const HttpOptions& options);

// The scheme, host and path of a URL without user, password, query or fragment, for log lines:
// query strings often carry keys and tokens. A URL of another scheme (file:///...) is named as
// well; text that is no URL at all reads "(invalid URL)". A long address is cut to its first
// kLoggedUrlChars characters, followed by how long it was.
inline constexpr int kLoggedUrlChars = 200;
QString UrlForLog(const QString& url);

}  // namespace platform
