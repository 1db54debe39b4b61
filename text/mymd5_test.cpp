#include "text/mymd5.h"

#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>

namespace {

// "abcd...zabc..." of a given length, to reach every padding boundary.
QString alphabet(int length)
{
    QString s;
    for (int i = 0; i < length; ++i)
        s += QChar(u'a' + i % 26);
    return s;
}

struct Vector {
    QString text;
    const char* hex;
};

TEST(Md5, KnownDigestsInUpperCase)
{
    const Vector vectors[] = {
        // the test suite of RFC 1321
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {QString("1234567890").repeated(8), "57EDF4A22BE3C955AC49DA2E2107B67A"},
        // around the padding boundaries: one block or two, length field split or not
        {alphabet(55), "0D7AE056B2F015CD7DC67494EFD658F1"},
        {alphabet(56), "31FCFB5165169EB55898E7E4CF34D19A"},
        {alphabet(63), "1B30C0670C15E7DA3C2BA7BCE77EBE99"},
        {alphabet(64), "A2EAF6295C32ADC403865FD96A2F182B"},
        {alphabet(65), "EBA2CCE0CA8DF47E62414A736B3105A2"},
        {alphabet(119), "B05187E08DA41FA3EF16BD56AFAAFD99"},
        {alphabet(120), "62AF9B597A9F55E16AB2B897387FC052"},
        {alphabet(128), "3E8C1CCBD71838EF3DF4B72E57FB9BF6"},
        // a character beyond ASCII is digested as its UTF-8 bytes
        {QString::fromUtf16(u"\u00E9"), "66DDCD97CFDEABB2F6FB8A999B4BC76F"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.text.left(20).toStdString() + " (" + std::to_string(v.text.size()) + ")");
        EXPECT_EQ(StringMD5Hex(v.text), QLatin1String(v.hex));
        EXPECT_EQ(MD5OfString(v.text), QByteArray::fromHex(v.hex));
    }
}

// The digest must not depend on how the bytes are handed in.
TEST(Md5, PiecewiseUpdatesGiveTheSameDigest)
{
    const QByteArray data = alphabet(300).toUtf8();
    const QByteArray whole = MD5OfString(alphabet(300));
    const std::size_t splits[] = {1, 3, 55, 63, 64, 65, 127, 128, 200};
    for (std::size_t piece : splits) {
        MD5Context context;
        MD5Init(context);
        for (qsizetype at = 0; at < data.size(); at += qsizetype(piece))
            MD5Update(context, data.constData() + at, std::min<std::size_t>(piece, std::size_t(data.size() - at)));
        EXPECT_EQ(MD5Final(context), whole) << "pieces of " << piece;
        // the state is wiped once the digest is out
        const MD5Context zero{};
        EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
    }
}

TEST(Md5, DigestOfAFile)
{
    const QString dir = testsupport::MakeTempFolder("md5");
    struct Case {
        QString name;
        QByteArray content;
        const char* hex;
    };
    const Case cases[] = {
        {"empty.bin", "", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc.txt", "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"big.bin", QByteArray(200000, 'a'), "561B1994F6BAACD6E5EAF4BAAA12849F"},  // several read chunks
    };
    for (const Case& c : cases) {
        QFile f(dir + "/" + c.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        EXPECT_EQ(FileMD5Hex(f.fileName()), QLatin1String(c.hex)) << c.name.toStdString();
    }
    EXPECT_TRUE(FileMD5Hex(dir + "/missing.bin").isEmpty());
    EXPECT_TRUE(FileMD5Hex(dir).isEmpty());  // a folder has no contents to digest
}

}  // namespace
