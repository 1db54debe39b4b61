// Version information read from the files themselves: a real test plug-in and helper program,
// files without version sections, damaged files, and display names.
#include "editor/library/VLNInformationExtractor.h"

#include "platform/files/FileVersionInfo.h"

#include <optional>
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <cstring>

namespace {

// Writes the first bytes of a file to a new temporary file and returns its path; 0 bytes gives an
// empty file. Both files are closed by their destructors, so the copy is complete on disk when the
// caller opens it. EXPECT is used because ASSERT needs a function that returns nothing.
QString CopyPrefix(const QString& from, qint64 bytes, const QString& name)
{
    QFile in(from);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    const QString path = testsupport::MakeTempFolder("elf") + u'/' + name;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.read(bytes));
    return path;
}

}  // namespace

TEST(VLNInformationExtractor, PluginWithTwoTranslationsAndAnIcon)
{
    tVLNData info;
    info.Description = "left over";
    ReadFileVersionInfo(QStringLiteral(VLN_INFO_PLUGIN), info);
    EXPECT_EQ(info.VersionText, "V3.12.0.77");
    EXPECT_EQ(info.VersionMajor, 3);
    EXPECT_EQ(info.VersionMinor, 12);
    EXPECT_EQ(info.VersionRelease, 0);
    EXPECT_EQ(info.VersionBuild, 77);
    // The first block's description (trimmed) survives the second block's empty one; the
    // second block adds the long description.
    EXPECT_EQ(info.Description, "Photo Album");
    EXPECT_EQ(info.LongDesc, "Shows a folder of pictures one after another.");
    EXPECT_EQ(info.Category, "Pictures,Slides");
    EXPECT_EQ(info.Url, "https://example.invalid/album");
    ASSERT_FALSE(info.Icon.isNull());
    EXPECT_EQ(info.Icon.size(), QSize(16, 12));
    // Two opposite corners are compared, the second being the last pixel of 16 by 12, so a
    // mirrored or half decoded picture would show up.
    EXPECT_EQ(QColor(info.Icon.pixel(0, 0)), QColor(200, 30, 30));
    EXPECT_EQ(QColor(info.Icon.pixel(15, 11)), QColor(30, 30, 200));
}

TEST(VLNInformationExtractor, HelperProgramWithoutIcon)
{
    tVLNData info;
    ReadFileVersionInfo(QStringLiteral(VLN_INFO_HELPER), info);
    EXPECT_EQ(info.VersionText, "V1.0.65535.2");
    // 65535 is the largest part the parser accepts; 65536 would be read as 0.
    EXPECT_EQ(info.VersionRelease, 65535);
    EXPECT_EQ(info.Description, "Stock Ticker Helper");
    EXPECT_TRUE(info.LongDesc.isEmpty());
    EXPECT_TRUE(info.Icon.isNull());
}

// Runs the reader over files that lack the sections or are cut short, and expects the same empty
// record from all of them.
TEST(VLNInformationExtractor, FilesWithoutVersionSectionsGiveAnEmptyRecord)
{
    const QString plugin = QStringLiteral(VLN_INFO_PLUGIN);
    const qint64 size = QFileInfo(plugin).size();
    const QString text = testsupport::MakeTempFolder("elf") + "/notes.vln";
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text has the right keys but no ELF structure around it, so a reader that merely
        // searched the bytes for "FileVersion=" would be caught here.
        f.write("FileVersion=9.9.9.9\nFileDescription=not an ELF file\n");
    }
    // "header only" keeps 64 bytes, the size of a 64-bit ELF header, so the header is whole but
    // the section table it points to is gone. "section table cut off" loses the last 100 bytes,
    // more than one 64-byte table entry.
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"program without sections", QCoreApplication::applicationFilePath()},
        {"text file", text},
        {"missing file", text + ".gone"},
        {"header only", CopyPrefix(plugin, 64, "head.vln")},
        {"section table cut off", CopyPrefix(plugin, size - 100, "cut.vln")},
        {"empty file", CopyPrefix(plugin, 0, "empty.vln")},
    };
    for (const auto& c : cases) {
        tVLNData info;
        // A value left in the record must vanish even when the file cannot be opened at all.
        info.VersionText = "stale";
        ReadFileVersionInfo(c.path, info);
        EXPECT_TRUE(info.VersionText.isEmpty()) << c.name;
        EXPECT_TRUE(info.Description.isEmpty()) << c.name;
        EXPECT_EQ(info.VersionMajor, 0) << c.name;
        EXPECT_TRUE(info.Icon.isNull()) << c.name;
    }
}

namespace {
// Turns the success flag and output buffer into one optional, so that a section that was not found
// differs from one that is found but empty.
std::optional<QByteArray> readElfSection(const QString& path, const QByteArray& name)
{
    QByteArray contents;
    if (!platform::ReadElfSection(path, name, contents))
        return std::nullopt;
    return contents;
}
}  // namespace

// Calls the section reader directly, because an empty record alone would not tell which step
// refused the file.
TEST(ElfSections, ReadsNamedSectionsAndRejectsDamage)
{
    const QString plugin = QStringLiteral(VLN_INFO_PLUGIN);
    const auto info = readElfSection(plugin, ".vlninfo");
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->startsWith("FileVersion=3.12.0.77\n"));
    // The asked name is the real one without its last letter; a comparison over the length of the
    // asked name alone would find ".vlninfo".
    EXPECT_FALSE(readElfSection(plugin, ".vlninf").has_value()) << "names match whole";
    EXPECT_FALSE(readElfSection(plugin, ".nothing").has_value());
    EXPECT_FALSE(readElfSection(plugin, "").has_value());
    EXPECT_TRUE(readElfSection(plugin, ".text").has_value());

    // Section table offset pointed past the end of the file: nothing, no crash.
    QFile in(plugin);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    const QString folder = testsupport::MakeTempFolder("elf");
    // Applies one change to a fresh copy of the good file, so a refusal can be put down to that
    // change alone. The lambda returns the path of the written variant.
    auto writeVariant = [&](const QString& name, const std::function<void(QByteArray&)>& damage) {
        QByteArray copy = bytes;
        damage(copy);
        QFile out(folder + u'/' + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(copy);
        return out.fileName();
    };
    const QString farTable = writeVariant("far.vln", [](QByteArray& b) {
        // Offset 0x28 of a 64-bit ELF header holds the section table's position. The value is 255
        // below the largest signed 64-bit number, so adding the size of just four 64-byte entries
        // (256) would overflow a signed sum in a bounds check.
        const quint64 off = 0x7FFFFFFFFFFFFF00ull;
        memcpy(b.data() + 0x28, &off, 8);
    });
    EXPECT_FALSE(readElfSection(farTable, ".vlninfo").has_value());
    const QString hugeEntry = writeVariant("entry.vln", [](QByteArray& b) {
        // Offset 0x3A holds the size of one section table entry, 64 in a 64-bit file; 65535 makes
        // the steps from entry to entry run far off.
        const quint16 entry = 0xFFFF;
        memcpy(b.data() + 0x3A, &entry, 2);
    });
    EXPECT_FALSE(readElfSection(hugeEntry, ".vlninfo").has_value());
    const QString badStrings = writeVariant("strings.vln", [](QByteArray& b) {
        // Offset 0x3E holds the index of the section with the section names. An index beyond the
        // table leaves no names to compare with.
        const quint16 index = 0xFFFE;
        memcpy(b.data() + 0x3E, &index, 2);
    });
    EXPECT_FALSE(readElfSection(badStrings, ".vlninfo").has_value());
    // Byte 5 gives the byte order, 1 for little-endian and 2 for big-endian. The remaining fields
    // stay little-endian, so trusting them under the new mark would misread them.
    const QString bigEndian = writeVariant("be.vln", [](QByteArray& b) { b[5] = 2; });
    EXPECT_FALSE(readElfSection(bigEndian, ".vlninfo").has_value());
}

// Covers both outcomes of the two-character comparison, and the extension with and without
// stripping. "news.ticker.vln" loses just its last extension.
TEST(VLNInformationExtractor, TidyName)
{
    const struct {
        const char* text;
        bool strip;
        const char* want;
    } cases[] = {
        {"my plugin", false, "My Plugin"},
        {"My plugin", false, "My plugin"},
        {"RSS feed", false, "Rss Feed"},
        {"photo album.vln", true, "Photo Album"},
        {"photo album.vln", false, "Photo Album.vln"},
        {"news.ticker.vln", true, "News.ticker"},
        {"folder.d\\clock", true, "Folder.d\\clock"},  // the dot is not in the file name part
        {"", true, ""},
        {"x", false, "X"},
        {"élan vital", false, "élan vital"},  // only ASCII letters change case
    };
    for (const auto& c : cases)
        EXPECT_EQ(TidyName(QString::fromUtf8(c.text), c.strip), QString::fromUtf8(c.want)) << c.text;
}
