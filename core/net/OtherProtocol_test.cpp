/*
 * Checks that foreign clients are told apart from scanners and terminals, from the raw bytes up to
 * the wording of the log. Table-driven cases go first to the two stateless judges, one for a
 * connection's first bytes and one for a single line, and then to the text made from their
 * verdicts. The stateful terminal judge is fed the same kinds of traffic in chunks, as a socket
 * would deliver them. The refusal counter is tested alone. Two helpers build the binary openings
 * that several tests share.
 */
#include "core/net/OtherProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using K = tOtherProtocol::Kind;

// The first bytes of a browser's TLS handshake: a handshake record of version 3.1, a ClientHello.
QByteArray ClientHello()
{
    // The explicit length keeps the NULs: built from the bare literal, the array would end after
    // four bytes, at the first NUL.
    QByteArray hello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    // 37 is odd, so any 256 steps in a row give every byte value once, control bytes included.
    // With the 11 bytes above the array holds 511, under kMostBytes, so a refusal cannot come from
    // its size.
    for (int i = 0; i < 500; ++i)
        hello += char(i * 37);   // random, session id, ciphers: binary, CR and LF among them
    return hello;
}

QByteArray ProxyHeader2()
{
    // 28 bytes: the 12-byte signature and 16 more. The signature holds a NUL itself, hence the
    // explicit length here too.
    return QByteArray("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c\x7f\x00\x00\x01\x7f\x00\x00\x01\x1f\x90\x23\x28", 28);
}

TEST(OtherProtocol, AConnectionsStartTellsATlsHandshakeAndAProxysBinaryHeader)
{
    // Undecided is expected only where the bytes could still grow into a handshake or a signature:
    // 0x16 0x03 waits for its third byte, and 0x09 there settles it as None. Literals such as
    // "\x16" "AB" are split because a hex escape would swallow the letters after it.
    const struct {
        QByteArray start;
        K kind;
    } cases[] = {
        {ClientHello().left(12), K::Tls},
        {QByteArray("\x16\x03\x03", 3), K::Tls},                   // TLS 1.2's record version
        {QByteArray("\x16\x03\x00\x00", 4), K::Tls},               // SSL 3
        {QByteArray("\x16", 1), K::Undecided},
        {QByteArray("\x16\x03", 2), K::Undecided},
        {QByteArray("\x16\x03\x09", 3), K::None},
        {QByteArray("\x16" "AB", 3), K::None},
        {ProxyHeader2().left(12), K::ProxyHeader2},
        {"\r\n\r\n", K::Undecided},                                // empty lines so far
        {"\r\n\r\nAB", K::None},
        {"", K::Undecided},
        {"ABC123\r\n", K::None},
        {"GET / HTTP/1.1\r\n", K::None},                           // a line's matter, judged per line
    };
    for (const auto& c : cases)
        EXPECT_EQ(OtherProtocolAtStart(c.start).kind, c.kind) << c.start.toHex().constData();
}

TEST(OtherProtocol, LinesOfWebRequestsProxiesAndSshClientsAreAnotherProtocolsAndScannedCodesAreNot)
{
    // The None rows are near misses: a bare "PROXY", a longer word starting with it, "SSH-2.0"
    // without its second dash. Loosening a prefix check would refuse codes like these.
    const struct {
        QByteArray line;
        K kind;
    } cases[] = {
        {"GET / HTTP/1.1", K::Http},
        {"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==", K::Http},
        {"PROXY TCP4 192.0.2.1 127.0.0.1 56324 9000", K::ProxyHeader},
        {"PROXY TCP6 ::1 ::1 56324 9000", K::ProxyHeader},
        {"PROXY UNKNOWN", K::ProxyHeader},
        {"SSH-2.0-OpenSSH_9.6p1 Debian-4", K::Ssh},
        {"SSH-1.99-client", K::Ssh},
        {"PROXY", K::None},
        {"PROXYCARD-7", K::None},
        {"SSH-2.0", K::None},
        {"SSH-A-B", K::None},
        {"458", K::None},
        // A GS1 code with its group separators, and a code in the format of ISO/IEC 15434.
        {"]C101095011015300031714070410AB-123\x1d" "21XYZ", K::None},
        {"[)>\x1e" "06\x1d" "1PABC\x1e\x04", K::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OtherProtocolLine(c.line).kind, c.kind) << c.line.constData();
}

TEST(OtherProtocol, WhatAClientSentIsToldAsTheLogSaysIt)
{
    EXPECT_EQ(TellOtherProtocol(OtherProtocolLine("GET / HTTP/1.1")), QStringLiteral("sent \"GET / HTTP/1.1\", a web request"));
    EXPECT_EQ(TellOtherProtocol(OtherProtocolAtStart(ClientHello())),
              QStringLiteral("sent a TLS handshake (an https:// or wss:// connection)"));
    EXPECT_EQ(TellOtherProtocol(OtherProtocolLine("PROXY UNKNOWN")), QStringLiteral("sent \"PROXY UNKNOWN\", a proxy's header"));
    EXPECT_EQ(TellOtherProtocol(OtherProtocolAtStart(ProxyHeader2())), QStringLiteral("sent a proxy's binary header"));
    // Built by hand, since neither stateless judge is seen giving this kind. The NUL must come out
    // as a visible "?".
    EXPECT_EQ(TellOtherProtocol({K::NotText, QByteArray("AB\0", 3), 0}), QStringLiteral("sent \"AB?\", bytes that are not text"));
    // The quote is cut to 80 of the 100 characters, while the 16384 comes from the limit field and
    // not from the line's length.
    EXPECT_EQ(TellOtherProtocol({K::LongLine, QByteArray(100, 'Z'), 16384}),
              QStringLiteral("sent \"%1...\", a line of more than 16384 bytes").arg(QString(80, u'Z')));
}

// What a newcomer on the debugging port sends, in the chunks it arrives in, and what the judge
// makes of it: None for a terminal's, else the kind of the other protocol.
TEST(TerminalInput, TelnetAndTypedKeysAreATerminalsAndAnythingElseIsRefused)
{
    QByteArray naws("\xff\xfd\x03\xff\xfb\x18\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 15);   // with NULs
    const QByteArray hello = ClientHello();
    // One-byte chunks make the judge remember across calls: it is undecided after 0x16 and 0x03
    // and can refuse at the third byte.
    std::vector<QByteArray> helloBytes;
    for (const char c : hello)
        helloBytes.push_back(QByteArray(1, c));
    const struct {
        const char* what;
        std::vector<QByteArray> chunks;
        K kind;
    } cases[] = {
        {"nothing", {}, K::None},
        {"telnet's negotiation, then typing", {naws, "ls\r\n", "\x1b[A\x1b[B\x7f\x08\t\x03"}, K::None},
        {"text in UTF-8, a character split over two reads", {"h\xc3", "\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80\r\n"}, K::None},
        {"telnet's CR NUL", {QByteArray("A\r\0B\r\0", 6)}, K::None},
        {"Enter alone", {"\r\n"}, K::None},
        {"a TLS handshake, a byte at a time", helloBytes, K::Tls},
        {"a TLS handshake", {hello}, K::Tls},
        {"a proxy's text header", {"PROXY TCP4 192.0.2.1 127.0.0.1 56324 9000\r\n"}, K::ProxyHeader},
        {"a proxy's binary header", {ProxyHeader2().left(6), ProxyHeader2().mid(6)}, K::ProxyHeader2},
        {"a web request not ended yet", {"GET /x HTTP/1.1"}, K::Http},
        {"an SSH client", {"SSH-2.0-OpenSSH_9.6\r\n"}, K::Ssh},
        {"a NUL", {QByteArray("AB\0C", 4)}, K::NotText},
        {"a NUL first", {QByteArray("\0", 1)}, K::NotText},
        {"Latin-1 text", {"caf\xe9\r\n"}, K::NotText},
        {"a character cut short", {"\xc3\xa9\xc3"}, K::NotText},
        {"a lone continuation byte", {"\x80"}, K::NotText},
        {"an unknown telnet command", {"\xff\x01"}, K::NotText},
        {"more than a terminal sends", {QByteArray(tTerminalInput::kMostBytes + 1, 'a')}, K::TooMuch},
    };
    for (const auto& c : cases) {
        // A fresh judge for each case, as it carries its state from one chunk to the next.
        tTerminalInput input;
        tOtherProtocol told;
        for (const QByteArray& chunk : c.chunks) {
            told = input.Hear(chunk);
            if (told.Refused())
                break;
        }
        // End is asked only when no chunk was refused. The unfinished "GET /x HTTP/1.1" and the
        // character cut short rely on it, as no later byte settles them.
        if (!told.Refused())
            told = input.End();
        EXPECT_EQ(told.kind, c.kind) << c.what;
    }
}

TEST(RefusalTally, TheFirstRefusalsAreToldOneByOneThenOnceThatMoreCameAndAgainAfterAReset)
{
    tRefusalTally tally;
    // The second round passes only if Reset brings back the whole sequence: 20 told, one TellMore,
    // then quiet.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < tRefusalTally::kTold; ++i)
            EXPECT_EQ(tally.Count(), tRefusalTally::Tell) << i;
        EXPECT_EQ(tally.Count(), tRefusalTally::TellMore);
        // ASSERT stops at the first wrong answer instead of reporting up to a thousand.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(tally.Count(), tRefusalTally::Quiet) << i;
        tally.Reset();
    }
}

}  // namespace
