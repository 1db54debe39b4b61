#pragma once
// Lines of HTTP, the language of web pages, on ports that speak another protocol (the external
// trigger, remote debugging). A web page on this machine, or any other, can make a browser
// connect to such a port and send its request there (by fetch() or a WebSocket); a scanner or an
// engineer's terminal never sends such lines.
#include <QByteArray>
#include <QString>

// Whether a line received is a line of HTTP: a request line ("GET /page HTTP/1.1", any method
// with a version, or a known method alone) or a header a browser or a WebSocket client sends
// ("Host:", "Upgrade:", "Sec-WebSocket-Key:"...).
bool IsHttpLine(const QByteArray& line);

// A line a client sent, for the log: the printable text it is (other bytes as "?"), and never a
// whole request (the first 80 bytes, then "...").
QString ShownClientLine(const QByteArray& line);
