/*
 * Uses the test program itself as the ELF file to read. The macro below gives it a version
 * section, which the first test reads back; the second test writes damaged copies of the program
 * to a temporary folder and expects each to be refused.
 */
#include "platform/files/FileVersionInfo.h"

#include "testsupport/env/TestEnv.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

VLN_VERSION_INFO("FileVersion=9.8.7.6\nFileDescription=Platform tests\r\nLongDesc=a=b\nno separator line\n=empty key\n");

namespace {

TEST(FileVersionInfo, ReadsTheVersionLinesOfAnElfFileWithoutLoadingIt)
{
    const QString self = QCoreApplication::applicationFilePath();
    QByteArray info;
    ASSERT_TRUE(platform::ReadElfSection(self, platform::kVersionInfoSection, info));
    // The section comes back raw, with the CR still in it; only the beginning is compared.
    EXPECT_TRUE(info.startsWith("FileVersion=9.8.7.6\nFileDescription=Platform tests\r\n")) << info.constData();
    EXPECT_FALSE(platform::ReadElfSection(self, "", info)) << "an empty name names no section";
    EXPECT_TRUE(platform::ReadFileIcon(self).isNull()) << "no icon section";
}

TEST(FileVersionInfo, FilesThatAreNotWholeElfFilesGiveNothing)
{
    const QString folder = testsupport::MakeTempFolder("elf");
    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray whole = self.readAll();
    // The first two are shorter than the 64-byte header. The next two keep a good header but lose
    // the section table it points to, which linkers usually put near the end. The last is whole
    // except for its class byte.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("FileVersion=1.0\n")},
        {"header only", whole.left(64)},
        {"cut before the section table", whole.left(whole.size() / 2)},
        {"32-bit class", QByteArray(whole).replace(4, 1, "\x01")},
    };
    for (const Case& c : cases) {
        QFile f(folder + "/" + c.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        QByteArray contents;
        EXPECT_FALSE(platform::ReadElfSection(f.fileName(), ".vlninfo", contents)) << c.name;
    }
    QByteArray contents;
    EXPECT_FALSE(platform::ReadElfSection(self.fileName(), ".nosuchsection", contents));
    EXPECT_FALSE(platform::ReadElfSection(folder + "/missing", ".vlninfo", contents));
    // A section that programs have anyway shows that the reader finds more than the one added
    // here.
    EXPECT_TRUE(platform::ReadElfSection(self.fileName(), ".text", contents));
    EXPECT_GT(contents.size(), 0);
}

}  // namespace
