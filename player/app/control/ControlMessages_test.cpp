/*
 * Checks the decoding of WM_COPYDATA blocks, the splitting of assignments and the layout of the
 * project record, all on bytes in memory with no window or message loop. The block test feeds
 * DecodeCopyData lengths that fit and do not fit their kind.
 */
#include "player/app/control/ControlMessages.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The block only points into bytes, so the array must outlive it and stay unchanged while the
// block is read.
win::COPYDATASTRUCT ControlBlock(quint64 kind, const QByteArray& bytes)
{
    win::COPYDATASTRUCT cds;
    cds.dwData = kind;
    cds.cbData = win::DWORD(bytes.size());
    cds.lpData = const_cast<char*>(bytes.constData());
    return cds;
}

TEST(ControlMessageBlocks, AreReadByTheirLengthAndRefusedWhenTheLengthDoesNotFitTheirKind)
{
    using Kind = tCopyDataRequest::Kind;
    const QString wide = QStringLiteral("a=b");
    // Three UTF-16 characters make 6 bytes; the "half a character" row takes 5 of them, an odd
    // length that must be Malformed.
    const QByteArray wideBytes(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    struct Case {
        const char* what;
        quint64 kind;
        QByteArray bytes;
        Kind expected;
        QString text;
        int code;
    } cases[] = {
        {"wide text", 10, wideBytes, Kind::SetVariable, "a=b", 0},
        {"wide text to expand", 11, wideBytes, Kind::ExpandText, "a=b", 0},
        {"half a character", 10, wideBytes.left(5), Kind::Malformed, "", 0},
        {"empty text", 11, QByteArray(), Kind::ExpandText, "", 0},
        {"a log line with a negative code", 14, QByteArray("\xFE\xFF" "odd line", 10), Kind::LogLine, "odd line", -2},
        {"a code alone", 14, QByteArray("\x01\x02", 2), Kind::Ignored, "", 0},
        {"a slave jump without terminator", 109, QByteArray(" lobby.sync "), Kind::SlaveJump, " lobby.sync ", 0},
        {"an unknown kind", 12, QByteArray("x"), Kind::Ignored, "", 0},
    };
    for (const Case& c : cases) {
        // Bytes past the block that a reader relying on a terminator would take.
        QByteArray storage = c.bytes + QByteArray("TRAILING\0\0", 10);
        win::COPYDATASTRUCT cds = ControlBlock(c.kind, storage);
        // The count is cut back to the case's own bytes while the trailing ones stay in memory, so
        // a read past the length would show up in the text.
        cds.cbData = win::DWORD(c.bytes.size());
        const tCopyDataRequest request = DecodeCopyData(&cds);
        EXPECT_EQ(request.kind, c.expected) << c.what;
        EXPECT_EQ(request.text, c.text) << c.what;
        EXPECT_EQ(request.logCode, c.code) << c.what;
    }
    win::COPYDATASTRUCT missing = ControlBlock(10, QByteArray());
    // Four is an even length, so the missing data alone must make this block Malformed.
    missing.cbData = 4;
    missing.lpData = nullptr;
    EXPECT_EQ(DecodeCopyData(&missing).kind, Kind::Malformed) << "a length without data";
}

TEST(ControlMessageBlocks, AssignmentsLoseTheirDollarsAndSplitAtTheFirstSeparator)
{
    EXPECT_EQ(SplitExternalAssignment("$$name=a=b", u'='), std::make_pair(QString("name"), QString("a=b")));
    EXPECT_EQ(SplitExternalAssignment("name\nvalue\nmore", u'\n'), std::make_pair(QString("name"), QString("value\nmore")));
    EXPECT_EQ(SplitExternalAssignment("no separator", u'\n'), std::make_pair(QString(), QString("no separator")));
}

TEST(ControlMessageBlocks, TheProjectRecordCutsLongFoldersBetweenCharacters)
{
    const QString media = QStringLiteral("/m/");
    // A folder has one length byte and room for 255 bytes. After 254 letters one byte is left, too
    // few for the two-byte character, so the stored length is 254.
    const QString longFolder = QString(254, u'x') + QStringLiteral("é/");  // 254 + 2 + 1 bytes
    const QByteArray record = MakeProjectRecord(-7, media, longFolder, QString());
    // Two 4-byte numbers and three 256-byte folder fields give 8 + 768 = 776, with the fields at
    // 8, 264 and 520. The assertion stops the test before the reads below could pass the end of a
    // shorter record.
    ASSERT_EQ(record.size(), 776);
    EXPECT_EQ(qFromLittleEndian<qint32>(record.constData()), 776);
    EXPECT_EQ(qFromLittleEndian<qint32>(record.constData() + 4), -7);
    EXPECT_EQ(quint8(record[8]), 3);
    EXPECT_EQ(record.mid(9, 3), "/m/");
    EXPECT_EQ(quint8(record[264]), 254) << "the two bytes of é do not fit and are not split";
    EXPECT_EQ(record.mid(265, 254), QByteArray(254, 'x'));
    EXPECT_EQ(quint8(record[520]), 0);
}

}  // namespace
