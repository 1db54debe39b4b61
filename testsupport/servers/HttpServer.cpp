/*
 * Answers HTTP requests on a local port from a table of routes, each holding a Response with body,
 * headers and timing. The Serve functions fill the table; Handle, the listener's callback, reads a
 * request, logs it, copies the route's Response and writes it out, in pieces and with pauses where
 * the route asks for them. The copy lets a slow answer run without m_lock, so routes can change
 * meanwhile. The condition variable m_stopped ends pauses on shutdown, and held cuts on shutdown
 * or release.
 */
#include "testsupport/servers/HttpServer.h"

#include "testsupport/servers/LoopbackListener.h"

#include <QLocale>
#include <QTimeZone>

#include <zlib.h>

#include <algorithm>
#include <chrono>

namespace testsupport {

namespace {

// The value of a request header (its name in lower case), trimmed; empty when absent.
QByteArray requestHeader(const QByteArray& headers, const QByteArray& name)
{
    // Splitting at the line feed leaves a carriage return on each line, which the trimming takes
    // off. The first header of that name wins.
    for (const QByteArray& line : headers.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray httpDate(const QDateTime& time)
{
    // The C locale keeps day and month names English on any machine; the conversion to UTC makes
    // the literal GMT true.
    return QLocale::c()
        .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

}  // namespace

HttpServer::HttpServer()
{
    m_listener = std::make_unique<LoopbackListener>([this](int fd, int) { Handle(fd); });
}

HttpServer::~HttpServer()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set under the lock, so a waiter cannot miss it between testing its condition and going
        // to sleep. The listener is destroyed only after the wake-up, as a handler may be in a
        // long pause or a held cut.
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_listener.reset();
}

void HttpServer::Serve(const QByteArray& path, const Response& response)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_routes[path] = response;
}

void HttpServer::Serve(const QByteArray& path, const QByteArray& body, const QByteArray& contentType,
                       const QDateTime& lastModified)
{
    Response r;
    r.body = body;
    r.contentType = contentType;
    r.lastModified = lastModified;
    Serve(path, r);
}

void HttpServer::ServeGzipped(const QByteArray& path, const QByteArray& body, const QByteArray& contentType,
                              const QDateTime& lastModified)
{
    z_stream z{};
    // 16 + the window bits: a gzip wrapper rather than zlib's own.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    // deflateBound gives the worst case, so a single deflate call with Z_FINISH has room for
    // everything; the array is then shrunk to what was written.
    QByteArray packed(int(deflateBound(&z, uLong(body.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = uInt(packed.size());
    const int result = deflate(&z, Z_FINISH);
    packed.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    // On failure the path keeps whatever route it had.
    if (result != Z_STREAM_END)
        return;
    Response r;
    r.body = packed;
    r.contentType = contentType;
    r.lastModified = lastModified;
    r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    Serve(path, r);
}

void HttpServer::ServeCutHalfWay(const QByteArray& path, const QByteArray& body, const QByteArray& contentType,
                                 int pieces, bool cutWhenReleased)
{
    Response r;
    r.body = body;
    r.contentType = contentType;
    // 1000 bytes in 4 pieces go out as 250, a 200 ms pause, 250, then the cut at 500. pieces must
    // not be 0; a body shorter than pieces gives size 0, which Handle sends in one write.
    r.chunkSize = int(body.size() / pieces);
    r.chunkDelayMs = 200;
    r.cutAfter = body.size() / 2;
    r.cutWhenReleased = cutWhenReleased;
    Serve(path, r);
}

void HttpServer::ServeTrickling(const QByteArray& path, const QByteArray& body, const QByteArray& contentType,
                                int byteDelayMs, const QDateTime& lastModified)
{
    Response r;
    r.body = body;
    r.contentType = contentType;
    r.lastModified = lastModified;
    r.chunkSize = 1;
    r.chunkDelayMs = byteDelayMs;
    Serve(path, r);
}

void HttpServer::ReleaseCuts()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Nothing here clears this again, so cuts reached later are not held either.
        m_cutsReleased = true;
    }
    m_stopped.notify_all();
}

void HttpServer::Redirect(const QByteArray& path, const QByteArray& location)
{
    Response r;
    r.status = 302;
    r.headers.append({QByteArray("Location"), location});
    Serve(path, r);
}

void HttpServer::Remove(const QByteArray& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Only the route goes: later requests get 404, and the request log for the path stays.
    m_routes.erase(path);
}

quint16 HttpServer::Port() const
{
    return m_listener->Port();
}

QString HttpServer::Url(const QByteArray& path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port()) + QString::fromUtf8(path);
}

int HttpServer::Requests(const QByteArray& path) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_methods.find(path);
    return it == m_methods.end() ? 0 : int(it->second.size());
}

int HttpServer::Requests(const QByteArray& path, const QByteArray& method) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_methods.find(path);
    return it == m_methods.end() ? 0 : int(it->second.count(method));
}

QByteArray HttpServer::LastRequestHeaders(const QByteArray& path) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_lastHeaders.find(path);
    return it == m_lastHeaders.end() ? QByteArray() : it->second;
}

bool HttpServer::Pause(int ms)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // The lock is free during the wait. ReleaseCuts wakes this too, but the condition looks only
    // at m_stopping, so the pause goes on. False tells the handler to give up.
    m_stopped.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_stopping; });
    return !m_stopping;
}

namespace {

enum class ByteRangeAsk { None, Part, Unsatisfiable };

// One byte range of a "Range" header ("bytes=a-b", "bytes=a-", "bytes=-n") over an answer of size
// bytes; several ranges at once are answered whole, as a server may.
ByteRangeAsk ParseByteRange(const QByteArray& range, qsizetype size, qsizetype& first, qsizetype& last)
{
    if (!range.startsWith("bytes=") || range.contains(','))
        return ByteRangeAsk::None;
    const QByteArray spec = range.mid(6).trimmed();
    const int dash = spec.indexOf('-');
    bool firstOk = false, lastOk = false;
    first = dash > 0 ? spec.left(dash).trimmed().toLongLong(&firstOk) : 0;
    last = dash >= 0 && dash + 1 < spec.size() ? spec.mid(dash + 1).trimmed().toLongLong(&lastOk) : size - 1;
    // Here the number is a count, not a position: of 1000 bytes, "bytes=-100" gives 900 to 999,
    // and "bytes=-2000" gives the whole.
    if (dash == 0 && lastOk) {  // the last n bytes
        first = qMax<qsizetype>(0, size - last);
        last = size - 1;
        firstOk = true;
    } else if (dash > 0 && !lastOk) {
        // An open or unreadable end means the last byte: "bytes=200-" of 1000 gives 200 to 999.
        last = size - 1;
    }
    last = qMin(last, size - 1);
    // An end past the body was clipped above, but a start past it fails: "bytes=1000-" of 1000
    // bytes. With an empty body every single range ends here.
    if (dash < 0 || !firstOk || first >= size || last < first)
        return ByteRangeAsk::Unsatisfiable;
    return ByteRangeAsk::Part;
}

}  // namespace

void HttpServer::Handle(int fd)
{
    // The request line and headers, up to the empty line.
    QByteArray head;
    while (!head.endsWith("\r\n\r\n") && !head.endsWith("\n\n") && head.size() < 65536) {
        const QByteArray line = LoopbackListener::ReadUntil(fd, '\n');
        if (line.isEmpty())
            return;
        head += line;
        if (line == "\r\n" || line == "\n")
            break;
    }
    const int firstEnd = head.indexOf('\n');
    const QList<QByteArray> requestLine = head.left(firstEnd).trimmed().split(' ');
    if (requestLine.size() < 3)
        return;
    const QByteArray method = requestLine[0];
    QByteArray path = requestLine[1];
    const int query = path.indexOf('?');
    // "/a.xml?x=1" is looked up and counted as "/a.xml".
    if (query >= 0)
        path.truncate(query);

    Response r;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Logged before the lookup, so requests answered with 404 count as well.
        m_methods[path].append(method);
        m_lastHeaders[path] = head.mid(firstEnd + 1);
        auto it = m_routes.find(path);
        if (it != m_routes.end()) {
            r = it->second;
            found = true;
        }
    }
    if (!found) {
        r.status = 404;
        r.body = "<html><body>Not found</body></html>";
        r.contentType = "text/html";
    }
    if (r.headerDelayMs > 0 && !Pause(r.headerDelayMs))
        return;
    // A byte range is answered as a web server answers it, with 206 and that part: media players
    // ask for ranges to find a stream's end and index, and to seek. A stream set to fail part way
    // keeps failing, so it is answered whole, unless its cut is held: such a route stands for a
    // stream server that seeks, answers a range with the rest from its start, and the cut stays
    // where it was in the file.
    const bool seekable = r.status == 200 && (r.cutAfter < 0 || r.cutWhenReleased);
    qsizetype from = 0;
    qsizetype first = 0, last = 0;
    const ByteRangeAsk ask = seekable ? ParseByteRange(requestHeader(head.mid(firstEnd + 1), "range"), r.body.size(), first, last)
                                      : ByteRangeAsk::None;
    // Taken before the body is cut down to a part, because Content-Range names the full size.
    const QByteArray size = QByteArray::number(r.body.size());
    if (ask == ByteRangeAsk::Unsatisfiable && r.cutAfter < 0) {
        r.status = 416;
        r.headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + size));
        r.body.clear();
    } else if (ask == ByteRangeAsk::Part && r.cutAfter < 0) {
        r.status = 206;
        r.headers.append(qMakePair(QByteArray("Content-Range"),
                                   "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + size));
        // "bytes=200-299" of 1000 bytes leaves a body of 100.
        r.body = r.body.mid(first, last - first + 1);
    } else if (ask == ByteRangeAsk::Part && first > 0) {
        // The body stays whole and from marks the start, so that cutAfter still counts from the
        // file's beginning. The asked end is ignored, and a range from 0 stays a plain 200.
        from = first;
        r.status = 206;
        r.headers.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(from) + '-' +
                                                                     QByteArray::number(r.body.size() - 1) + '/' + size));
    }
    if (seekable)
        r.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));

    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    out += "Date: " + httpDate(QDateTime::currentDateTimeUtc()) + "\r\n";
    if (!r.contentType.isEmpty())
        out += "Content-Type: " + r.contentType + "\r\n";
    if (r.lastModified.isValid())
        out += "Last-Modified: " + httpDate(r.lastModified) + "\r\n";
    for (const auto& h : r.headers)
        out += h.first + ": " + h.second + "\r\n";
    // Counts the bytes up to the body's end even when a cut will send fewer, which is how a client
    // can tell that the answer broke off.
    out += "Content-Length: " + QByteArray::number(r.body.size() - from) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!LoopbackListener::WriteAll(fd, out) || method == "HEAD")
        return;

    QByteArray body = r.body;
    if (r.cutAfter >= 0)
        body.truncate(r.cutAfter);
    // Truncated first, then skipped: with a cut at 500, a start at 200 sends 300 bytes, and a
    // start at 700 sends none.
    body = body.mid(std::min(from, body.size()));
    const qsizetype step = r.chunkSize > 0 ? r.chunkSize : qMax<qsizetype>(1, body.size());
    for (qsizetype pos = 0; pos < body.size(); pos += step) {
        // No pause before the first piece.
        if (pos > 0 && r.chunkDelayMs > 0 && !Pause(r.chunkDelayMs))
            return;
        if (!LoopbackListener::WriteAll(fd, body.mid(pos, step)))
            return;
    }
    if (r.cutAfter >= 0 && r.cutWhenReleased) {
        std::unique_lock<std::mutex> guard(m_lock);
        // Holds the handler after the last byte before the cut, so the client sees a stall until
        // ReleaseCuts or the destructor.
        m_stopped.wait(guard, [this] { return m_stopping || m_cutsReleased; });
    }
}

}  // namespace testsupport
