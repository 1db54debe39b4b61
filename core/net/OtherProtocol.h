#pragma once
// What a client of a port that speaks a plain line protocol of ours (the external trigger's codes,
// the remote debugging session) sends when it is no scanner or terminal but a client of another
// protocol: a browser's request (core/net/HttpLine.h) or its TLS handshake (https://, wss://), a
// proxy's header, an SSH client's greeting, or bytes that are not text. A web page can make its
// browser connect to any port of this machine; other programs connect to whatever listens.
#include <QByteArray>
#include <QString>

#include <atomic>

struct tOtherProtocol {
    enum Kind {
        None,           // nothing another protocol's so far
        Undecided,      // the start of a connection that may still become another protocol's
        Http,           // a line of a web request
        Tls,            // a TLS handshake's first record
        ProxyHeader,    // a proxy's header line ("PROXY TCP4 ...")
        ProxyHeader2,   // a proxy's binary header (its 12-byte signature)
        Ssh,            // an SSH client's greeting ("SSH-2.0-...")
        NotText,        // a NUL, a byte that is no UTF-8, a character cut short
        LongLine,       // a line far longer than any the port takes
        TooMuch,        // more bytes than the client's kind sends at all
    };
    Kind kind = None;
    QByteArray line;   // the line (or as much of it as came) it was told by
    int limit = 0;     // for LongLine and TooMuch, the bound it passed

    // Whether the client speaks another protocol: it is to be refused.
    bool Refused() const { return kind != None && kind != Undecided; }
};

// How many bytes of a connection's start tell a TLS handshake or a proxy's binary header.
constexpr int kConnectionStartBytes = 12;

// The first bytes a client sent on its connection: a TLS record of a handshake (0x16, then major
// version 3 and a minor version up to 4) or a proxy's binary header's signature; Undecided while
// they are too few to tell and could still begin one of them.
tOtherProtocol OtherProtocolAtStart(const QByteArray& start);

// Holds a connection's first bytes until OtherProtocolAtStart can tell them: a proxy's binary
// header starts with empty lines and a NUL, which would otherwise be taken as they come.
class tConnectionStart {
public:
    // Bytes that came: a refusal, or else in ready what to go on with (nothing while they are
    // held, then everything held so far and at once all that comes after).
    tOtherProtocol Take(const QByteArray& bytes, QByteArray& ready);
    // Nothing more comes: the bytes held, to go on with.
    QByteArray Release();

private:
    QByteArray held_;
    bool judged_ = false;
};

// A line (without its end mark): a web request's line or header, a proxy's header line, an SSH
// greeting.
tOtherProtocol OtherProtocolLine(const QByteArray& line);

// What the client did, for a log line that goes on to say what it was not: `sent "GET /
// HTTP/1.1", a web request`, `sent a TLS handshake (an https:// or wss:// connection)`...
QString TellOtherProtocol(const tOtherProtocol& what);

// Hears a newcomer on a port whose session only receives, and tells when it is no terminal. A
// terminal sends telnet's negotiation and what is typed on its keyboard (text, control keys and
// their escape sequences, CR NUL as telnet ends a line); anything else, or more than kMostBytes
// before the session is given to it, is another program's.
class tTerminalInput {
public:
    static constexpr int kMostBytes = 1024;

    // What came from the client; a refusal as soon as it is told.
    tOtherProtocol Hear(const QByteArray& bytes);
    // Nothing more comes before the client is judged: a line not ended and a character cut
    // short are judged as they stand.
    tOtherProtocol End();

private:
    tOtherProtocol Judge(const QByteArray& bytes);
    tOtherProtocol Take(char byte);
    tOtherProtocol EndOfLine();

    enum class Telnet { Data, Command, Option, Sub, SubCommand };
    tConnectionStart start_;
    qsizetype heard_ = 0;
    Telnet telnet_ = Telnet::Data;
    int continuations_ = 0;    // bytes a UTF-8 character still needs
    bool afterCr_ = false;
    QByteArray line_;          // the line being typed, up to kMostBytes
};

// How many clients refused in a row a port's log tells one by one: past them, one line says that
// more came, and the rest are not told until the count starts again. Any thread.
class tRefusalTally {
public:
    static constexpr int kTold = 20;
    enum Telling { Tell, TellMore, Quiet };
    // Counts a refusal: Tell for the first kTold, TellMore for the next, then Quiet.
    Telling Count();
    // The port served its own kind of client: the next refusals are told again.
    void Reset() { count_ = 0; }

private:
    std::atomic<int> count_{0};
};
