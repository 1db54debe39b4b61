/*
 * Checks which received lines count as HTTP and how a client's line is made fit for the log.
 */
#include "core/net/HttpLine.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpLine, WebRequestLinesAndHeadersAreHttpAndScannedCodesAreNot)
{
    // The false cases sit close to a rule: "GETAWAY" lacks the space after the method, "A B HTTP"
    // lacks the slash and version, and "12:30" has a colon but no known header name before it.
    const struct {
        const char* line;
        bool http;
    } cases[] = {
        {"GET /weekend HTTP/1.1", true},
        {"POST / HTTP/1.1", true},
        {"OPTIONS * HTTP/1.1", true},
        {"GET /", true},                       // a method and its space, no version yet
        {"458 /x HTTP/1.1", true},            // a page may name any method
        {"Host: 127.0.0.1:19620", true},
        {"host:127.0.0.1", true},
        {"Upgrade: websocket", true},
        {"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==", true},
        {"Origin: null", true},
        {"458", false},
        {"ABC-123/7", false},
        {"GETAWAY", false},                    // a code that starts like a method
        {"A B HTTP", false},
        {"12:30", false},
        {"NOTE: 5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsHttpLine(c.line), c.http) << c.line;
}

TEST(HttpLine, ALineIsShownAsItsPrintableTextAndNeverWhole)
{
    EXPECT_EQ(ShownClientLine("GET / HTTP/1.1"), QStringLiteral("GET / HTTP/1.1"));
    // Escape, tab and the two bytes of one UTF-8 letter each become "?", hence three at the end.
    EXPECT_EQ(ShownClientLine("GET /\x1b[2J\t\xc3\xa9"), QStringLiteral("GET /?[2J???"));
    // 205 bytes, so the cut at 80 applies.
    const QByteArray longLine = "GET /" + QByteArray(200, 'a');
    EXPECT_EQ(ShownClientLine(longLine), QString::fromLatin1(longLine.left(80)) + QStringLiteral("..."));
}

}  // namespace
