/*
 * Recognises clients that speak another protocol, or send something other than typed text, and
 * words what they sent for a message. tTerminalInput passes incoming bytes to tConnectionStart,
 * which holds them back until a TLS or binary proxy start is confirmed or ruled out. The released
 * bytes then go one at a time through a telnet and UTF-8 state machine, and each finished line is
 * checked for the text protocols. The first refused verdict stops the work, while a default one
 * means carry on. Hear is called as bytes arrive and End once when no more will come.
 * tRefusalTally separately limits how often refusals are told.
 */
#include "core/net/OtherProtocol.h"

#include "core/net/HttpLine.h"

#include <utility>

namespace {

// A proxy's binary header starts with these 12 bytes.
const QByteArray& ProxySignature()
{
    // The length is given because the fifth byte is a NUL, at which a plain C string would end
    // after four bytes.
    static const QByteArray signature("\r\n\r\n\0\r\nQUIT\n", kConnectionStartBytes);
    return signature;
}

tOtherProtocol Told(tOtherProtocol::Kind kind, const QByteArray& line, int limit = 0)
{
    return {kind, line, limit};
}

// Empty text is not a number, so a version such as "2." is turned down.
bool IsDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

// Judges a prefix of the connection. Undecided means the bytes so far fit a known start but are
// too few, and the caller should ask again with more.
tOtherProtocol OtherProtocolAtStart(const QByteArray& start)
{
    if (start.isEmpty())
        return Told(tOtherProtocol::Undecided, start);
    // A TLS record: content type 22 (handshake), then the version, 3.0 to 3.4.
    if (uchar(start[0]) == 0x16) {
        // 16 or 16 03 alone could still become TLS. 16 03 01 is TLS, while 16 03 05 falls through
        // and ends as None, since the proxy signature starts with a carriage return.
        if (start.size() == 1 || (start.size() == 2 && start[1] == 0x03))
            return Told(tOtherProtocol::Undecided, start);
        if (start[1] == 0x03 && uchar(start[2]) <= 0x04)
            return Told(tOtherProtocol::Tls, start);
    }
    const QByteArray& signature = ProxySignature();
    // Compares only as many bytes as there are: a lone "\r\n" stays undecided, "\r\nhi" is None,
    // and all 12 bytes make it a proxy header.
    if (signature.startsWith(start.left(signature.size())))
        return Told(start.size() < signature.size() ? tOtherProtocol::Undecided : tOtherProtocol::ProxyHeader2, start);
    return Told(tOtherProtocol::None, start);
}

// Expects a whole line without its line end.
tOtherProtocol OtherProtocolLine(const QByteArray& line)
{
    if (IsHttpLine(line))
        return Told(tOtherProtocol::Http, line);
    // The TCP forms need the space, as addresses follow; UNKNOWN may end the line.
    for (const char* kind : {"PROXY TCP4 ", "PROXY TCP6 ", "PROXY UNKNOWN"})
        if (line.startsWith(kind))
            return Told(tOtherProtocol::ProxyHeader, line);
    // "SSH-<major>.<minor>-<software>"
    const qsizetype dash = line.startsWith("SSH-") ? line.indexOf('-', 4) : -1;
    // A dash past position 4 means the version is not empty. "SSH-2.0-x" has its dash at 7, giving
    // "2.0" with digits on both sides of the dot; "SSH-key-x" gives "key" and is not taken for
    // SSH.
    if (dash > 4) {
        const QByteArray version = line.mid(4, dash - 4);
        const qsizetype dot = version.indexOf('.');
        if (dot > 0 && IsDigits(version.left(dot)) && IsDigits(version.mid(dot + 1)))
            return Told(tOtherProtocol::Ssh, line);
    }
    return Told(tOtherProtocol::None, line);
}

QString TellOtherProtocol(const tOtherProtocol& what)
{
    const QString shown = ShownClientLine(what.line);
    switch (what.kind) {
    case tOtherProtocol::Http:
        return QStringLiteral("sent \"%1\", a web request").arg(shown);
    case tOtherProtocol::Tls:
        // A handshake is binary, so it is named without quoting the line.
        return QStringLiteral("sent a TLS handshake (an https:// or wss:// connection)");
    case tOtherProtocol::ProxyHeader:
        return QStringLiteral("sent \"%1\", a proxy's header").arg(shown);
    case tOtherProtocol::ProxyHeader2:
        return QStringLiteral("sent a proxy's binary header");
    case tOtherProtocol::Ssh:
        return QStringLiteral("sent \"%1\", an SSH client's greeting").arg(shown);
    case tOtherProtocol::NotText:
        return QStringLiteral("sent \"%1\", bytes that are not text").arg(shown);
    case tOtherProtocol::LongLine:
        return QStringLiteral("sent \"%1\", a line of more than %2 bytes").arg(shown).arg(what.limit);
    case tOtherProtocol::TooMuch:
        return QStringLiteral("sent \"%1\", more than %2 bytes at once").arg(shown).arg(what.limit);
    case tOtherProtocol::None:
    case tOtherProtocol::Undecided:
        break;
    }
    return QStringLiteral("sent \"%1\"").arg(shown);
}

// ---- tConnectionStart ----

tOtherProtocol tConnectionStart::Take(const QByteArray& bytes, QByteArray& ready)
{
    // Cleared first, so an undecided or refused start hands on no bytes.
    ready.clear();
    if (judged_) {
        ready = bytes;
        return {};
    }
    // Bytes add up over calls, because a start may arrive split at any point.
    held_ += bytes;
    const tOtherProtocol start = OtherProtocolAtStart(held_.left(kConnectionStartBytes));
    if (start.kind == tOtherProtocol::Undecided)
        return {};
    // The bytes stay held and unjudged, so a further call comes to the same verdict.
    if (start.Refused())
        return start;
    ready = Release();
    return {};
}

QByteArray tConnectionStart::Release()
{
    // From here on Take passes bytes straight through. Emptying held_ in the same step means none
    // are handed out twice.
    judged_ = true;
    return std::exchange(held_, QByteArray());
}

// ---- tTerminalInput ----

tOtherProtocol tTerminalInput::Hear(const QByteArray& bytes)
{
    QByteArray ready;
    if (tOtherProtocol start = start_.Take(bytes, ready); start.Refused())
        return start;
    return Judge(ready);
}

tOtherProtocol tTerminalInput::End()
{
    // Too few to tell, and nothing more comes: they are judged as what was typed.
    if (tOtherProtocol told = Judge(start_.Release()); told.Refused())
        return told;
    // The input ended inside a UTF-8 character.
    if (continuations_ > 0)
        return Told(tOtherProtocol::NotText, line_);
    // A last line without a line end is still judged.
    return EndOfLine();
}

tOtherProtocol tTerminalInput::Judge(const QByteArray& bytes)
{
    for (const char c : bytes) {
        // Counts raw bytes, telnet commands included, before they are decoded, so input that never
        // forms a line is bounded too.
        if (++heard_ > kMostBytes)
            return Told(tOtherProtocol::TooMuch, line_, kMostBytes);
        if (tOtherProtocol told = Take(c); told.Refused())
            return told;
    }
    return {};
}

tOtherProtocol tTerminalInput::Take(char byte)
{
    const auto b = uchar(byte);
    // Taken and cleared at once, so a carriage return affects only the byte right after it.
    const bool afterCr = afterCr_;
    afterCr_ = false;
    switch (telnet_) {
    case Telnet::Command:
        // Telnet's commands: SE, NOP ... GA stand alone; WILL, WONT, DO, DONT name an option; SB
        // opens a sub-negotiation. An escaped 255 is a byte of data, which no keyboard types.
        if (b >= 251 && b <= 254)
            telnet_ = Telnet::Option;
        else if (b == 250)
            telnet_ = Telnet::Sub;
        else if (b >= 240 && b <= 249)
            telnet_ = Telnet::Data;
        else
            return Told(tOtherProtocol::NotText, line_ + byte);
        return {};
    case Telnet::Option:
        // The option's number is swallowed whatever its value.
        telnet_ = Telnet::Data;
        return {};
    case Telnet::Sub:
        // Any bytes (a window size holds NULs), up to IAC SE.
        if (b == 255)
            telnet_ = Telnet::SubCommand;
        return {};
    case Telnet::SubCommand:
        // Only 240 closes the sub-negotiation; another byte after 255, a doubled 255 included,
        // leads back into it.
        telnet_ = b == 240 ? Telnet::Data : Telnet::Sub;
        return {};
    case Telnet::Data:
        break;
    }
    // Comes before the test for 255, so a telnet command inside a character is refused. For E2 82
    // AC the count goes 2, 1, 0 and the character is complete.
    if (continuations_ > 0) {
        if ((b & 0xC0) != 0x80)
            return Told(tOtherProtocol::NotText, line_ + byte);
        --continuations_;
        line_ += byte;
        return {};
    }
    if (b == 255) {
        telnet_ = Telnet::Command;
        return {};
    }
    if (b == 0) {
        // Telnet sends a carriage return alone as CR NUL.
        if (afterCr)
            return {};
        return Told(tOtherProtocol::NotText, line_ + byte);
    }
    if (b == '\r' || b == '\n') {
        // In CR LF the line feed then ends an empty line, which EndOfLine ignores, so the pair
        // counts as one line end.
        afterCr_ = b == '\r';
        return EndOfLine();
    }
    // The lead byte tells how many bytes must follow. 80 to C1 and F5 upwards cannot start a UTF-8
    // character.
    if (b >= 0x80) {
        if (b >= 0xC2 && b <= 0xDF)
            continuations_ = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            continuations_ = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            continuations_ = 3;
        else
            return Told(tOtherProtocol::NotText, line_ + byte);
    }
    // Other control characters are keys: Backspace, Tab, Escape and the sequences of arrow and
    // function keys, Ctrl with a letter.
    line_ += byte;
    return {};
}

tOtherProtocol tTerminalInput::EndOfLine()
{
    // Copied before clearing, so the next line starts empty whatever the verdict.
    const QByteArray line = line_;
    line_.clear();
    return line.isEmpty() ? tOtherProtocol{} : OtherProtocolLine(line);
}

// ---- tRefusalTally ----

tRefusalTally::Telling tRefusalTally::Count()
{
    // The first kTold calls return Tell, the next one TellMore, and later ones Quiet.
    const int n = ++count_;
    if (n <= kTold)
        return Tell;
    if (n == kTold + 1)
        return TellMore;
    // Stays past the bound without ever wrapping round to telling again.
    count_ = kTold + 2;
    return Quiet;
}
