#include "core/net/HttpLine.h"

bool IsHttpLine(const QByteArray& line)
{
    // Methods are spelled in capitals, and a request line has a space after its method.
    static const char* const methods[] = {"GET ",     "POST ",  "PUT ",     "DELETE ", "HEAD ",
                                          "OPTIONS ", "PATCH ", "CONNECT ", "TRACE "};
    for (const char* method : methods)
        if (line.startsWith(method))
            return true;
    // Any other method a page may name: "<method> <target> HTTP/<version>" (a target has no space).
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first > 0 ? line.indexOf(' ', first + 1) : -1;
    if (second > first + 1 && line.indexOf(' ', second + 1) < 0 && line.mid(second + 1).startsWith("HTTP/"))
        return true;
    // Headers: a name right at the start of the line, then ":".
    static const char* const headers[] = {"host", "user-agent", "accept", "accept-encoding", "accept-language",
                                          "connection", "upgrade", "origin", "referer", "cookie", "content-type",
                                          "content-length", "cache-control", "pragma", "transfer-encoding"};
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    const QByteArray name = line.left(colon).toLower();
    if (name.startsWith("sec-"))   // Sec-WebSocket-Key, Sec-Fetch-Mode...: only a browser sends them
        return true;
    for (const char* header : headers)
        if (name == header)
            return true;
    return false;
}

QString ShownClientLine(const QByteArray& line)
{
    constexpr int kShownBytes = 80;
    QString shown;
    for (const char c : line.left(kShownBytes))
        shown += (uchar(c) >= 0x20 && uchar(c) < 0x7F) ? QChar(c) : QChar(u'?');
    if (line.size() > kShownBytes)
        shown += QStringLiteral("...");
    return shown;
}
