#include "platform/inet/HttpClient.h"

#include <QTimeZone>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    InetSession* session = nullptr;
    const HttpSink* sink = nullptr;
    CURL* curl = nullptr;
    bool sinkStopped = false;
    bool refusedStatus = false;
    bool noAnswer = false;
    qint64 received = 0;
    int answerLimitMs = 0;
    std::chrono::steady_clock::time_point started;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        t->refusedStatus = true;
        return 0;
    }
    if (t->session->IsClosed())
        return 0;
    t->received += qint64(bytes);
    if (t->sink && *t->sink && !(*t->sink)(data, qsizetype(bytes))) {
        t->sinkStopped = true;
        return 0;
    }
    return bytes;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->session->IsClosed())
        return 1;
    // libcurl calls this about once a second while a transfer waits: a server that has not begun
    // its answer by the limit is taken for dead.
    if (t->answerLimitMs > 0) {
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status == 0 && std::chrono::steady_clock::now() - t->started > std::chrono::milliseconds(t->answerLimitMs)) {
            t->noAnswer = true;
            return 1;
        }
    }
    return 0;
}

HttpReply perform(InetSession& session, const QString& url, const HttpOptions& options, const HttpSink* sink,
                  bool headOnly)
{
    HttpReply reply;
    if (session.IsClosed()) {
        reply.cancelled = true;
        reply.error = QStringLiteral("session closed");
        return reply;
    }
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        reply.error = QStringLiteral("only http and https are supported");
        return reply;
    }
    initCurlOnce();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        reply.error = QStringLiteral("no transfer handle");
        return reply;
    }
    Transfer t;
    t.session = &session;
    t.sink = sink;
    t.curl = curl.get();
    t.answerLimitMs = options.answerLimitMs;
    t.started = std::chrono::steady_clock::now();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = parsed.toEncoded();
    const QByteArray agent = session.Agent().toUtf8();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(options.maxRedirects));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, long(qMax(1024, options.chunkSize)));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (!agent.isEmpty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    if (options.timeLimitMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(options.timeLimitMs));
    if (options.stallLimitMs > 0) {
        // Less than a byte a second over the whole span counts as nothing arriving, or less than
        // the least speed when one is given; the connection itself is bounded by the same span.
        const long seconds = std::max(1L, long((options.stallLimitMs + 999) / 1000));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, long(std::max(1, options.minBytesPerSecond)));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options.stallLimitMs));
    }
    if (options.answerLimitMs > 0 && (options.stallLimitMs <= 0 || options.answerLimitMs < options.stallLimitMs))
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options.answerLimitMs));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (headOnly)
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_slist* headers = nullptr;
    if (options.reload) {
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode code = curl_easy_perform(c);
    curl_slist_free_all(headers);

    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    char* contentType = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        reply.contentType = QByteArray(contentType);
    curl_off_t fileTime = -1;
    if (curl_easy_getinfo(c, CURLINFO_FILETIME_T, &fileTime) == CURLE_OK && fileTime >= 0)
        reply.lastModified = QDateTime::fromSecsSinceEpoch(qint64(fileTime), Qt::UTC);
    reply.received = t.received;
    reply.timedOut = code == CURLE_OPERATION_TIMEDOUT || t.noAnswer;
    // A connection that was never made is no answer either.
    curl_off_t connected = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
    reply.noAnswer = t.noAnswer || (code == CURLE_OPERATION_TIMEDOUT && connected == 0);
    // The speed check's own words: the one way to tell it from the time limit and the connection.
    reply.tooSlow = code == CURLE_OPERATION_TIMEDOUT && !reply.noAnswer
        && QByteArray(errorBuffer).startsWith("Operation too slow");
    reply.tooManyRedirects = code == CURLE_TOO_MANY_REDIRECTS;
    reply.cancelled = t.sinkStopped || session.IsClosed();
    const bool statusOk = reply.status >= 200 && reply.status <= 299;
    reply.ok = code == CURLE_OK && statusOk && !t.refusedStatus && !reply.cancelled;
    if (!reply.ok) {
        if (t.noAnswer)
            reply.error = QStringLiteral("no answer within %1 ms").arg(options.answerLimitMs);
        else if (reply.tooManyRedirects)
            reply.error = QStringLiteral("too many redirects (more than %1)").arg(options.maxRedirects);
        else if (code != CURLE_OK)
            reply.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        else
            reply.error = QStringLiteral("HTTP status %1").arg(reply.status);
    }
    return reply;
}

}  // namespace

InetSession::InetSession(const QString& agent) : m_agent(agent)
{
    initCurlOnce();
}

InetSession::~InetSession() = default;

HttpReply HttpGet(InetSession& session, const QString& url, const HttpOptions& options, const HttpSink& sink)
{
    return perform(session, url, options, &sink, false);
}

HttpReply HttpHead(InetSession& session, const QString& url, const HttpOptions& options)
{
    return perform(session, url, options, nullptr, true);
}

QString UrlForLog(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return QStringLiteral("(invalid URL)");
    QString shown = parsed.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (shown.size() > kLoggedUrlChars) {
        const qsizetype length = shown.size();
        // A character of two code units is kept whole or left out whole.
        shown.truncate(shown.at(kLoggedUrlChars - 1).isHighSurrogate() ? kLoggedUrlChars - 1 : kLoggedUrlChars);
        shown += QStringLiteral("... (%1 characters)").arg(length);
    }
    return shown;
}

}  // namespace platform
