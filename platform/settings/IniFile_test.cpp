#include "platform/settings/IniFile.h"
#include "platform/settings/SettingsProblems.h"

#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/NoFreeDescriptors.h"
#include "testsupport/env/ReadOnlyFolder.h"
#include "testsupport/env/StandardErrorCapture.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <sys/stat.h>

using platform::IniFile;

namespace {

QString writeFixture(const QByteArray& bytes)
{
    const QString path = testsupport::MakeTempFolder("ini") + "/Test.ini";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

const QByteArray kFixture =
    "; settings of the player\n"
    "[General]\n"
    "Name = Lobby screen \n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Count=42\n"
    "Hex=0x1F\n"
    "Dollar=$10\n"
    "Bad=12abc\n"
    "; a comment = not a key\n"
    "NoEquals\n"
    "\n"
    "[Window]\n"
    "Left=-5\n"
    "Flag=1\n"
    "Off=0\n";

}  // namespace

TEST(IniFile, ReadsWithoutRegardToCaseOrLineEnds)
{
    QByteArray crlf = kFixture;
    crlf.replace("\n", "\r\n");
    for (const QByteArray& bytes : {kFixture, crlf, QByteArray("\xEF\xBB\xBF") + crlf}) {
        IniFile ini(writeFixture(bytes));
        const struct { const char *section, *key, *want; } strings[] = {
            {"general", "NAME", "Lobby screen"},  // blanks around the value go
            {"GENERAL", "quoted", "  spaced  "},  // one pair of matching quotes goes, inside kept
            {"General", "Single", "x"},
            {"General", "Half", "\"open"},         // unmatched quote stays
            {"General", "Missing", "dflt"},
            {"Nowhere", "Name", "dflt"},
            {"General", "; a comment", "dflt"},
            {"window", "left", "-5"},
        };
        for (const auto& c : strings)
            EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), QString::fromUtf8(c.want)) << c.section << "/" << c.key;

        const struct { const char *section, *key; int want; } ints[] = {
            {"General", "Count", 42}, {"General", "Hex", 31}, {"General", "Dollar", 16},
            {"General", "Bad", -1}, {"General", "Name", -1}, {"Window", "Left", -5}, {"Window", "none", -1},
        };
        for (const auto& c : ints)
            EXPECT_EQ(ini.ReadInteger(c.section, c.key, -1), c.want) << c.key;
        EXPECT_TRUE(ini.ReadBool("WINDOW", "flag", false));
        EXPECT_FALSE(ini.ReadBool("Window", "Off", true));
        EXPECT_TRUE(ini.ReadBool("Window", "Missing", true));

        EXPECT_EQ(ini.ReadSections(), (QStringList{"General", "Window"}));
        EXPECT_EQ(ini.ReadSection("general"),
                  (QStringList{"Name", "Quoted", "Single", "Half", "Count", "Hex", "Dollar", "Bad"}));
        EXPECT_EQ(ini.ReadSectionValues("WINDOW"), (QStringList{"Left=-5", "Flag=1", "Off=0"}));
        EXPECT_TRUE(ini.ValueExists("window", "FLAG"));
        EXPECT_FALSE(ini.ValueExists("window", "NoEquals"));
        EXPECT_TRUE(ini.SectionExists("WiNdOw"));
        EXPECT_FALSE(ini.SectionExists("Other"));
    }
}

TEST(IniFile, WritesThroughAndKeepsTheRestOfTheFile)
{
    QByteArray crlf = kFixture;
    crlf.replace("\n", "\r\n");
    const QString path = writeFixture(crlf);
    IniFile writer(path);
    IniFile reader(path);
    ASSERT_EQ(reader.ReadInteger("General", "Count", 0), 42);  // reader has cached the file

    writer.WriteInteger("GENERAL", "count", 7);      // replaces the existing line
    writer.WriteString("general", "New", "added");   // goes at the end of the section, before the blank line
    writer.WriteBool("Extra", "On", true);           // a new section at the end
    EXPECT_EQ(reader.ReadInteger("General", "Count", 0), 7);
    EXPECT_EQ(reader.ReadString("General", "new", ""), "added");
    EXPECT_TRUE(reader.ReadBool("extra", "on", false));

    QByteArray want = kFixture;
    want.replace("Count=42\n", "count=7\n");
    want.replace("NoEquals\n", "NoEquals\nNew=added\n");
    want += "\n[Extra]\nOn=1\n";
    want.replace("\n", "\r\n");
    EXPECT_EQ(readAll(path), want);

    writer.DeleteKey("WINDOW", "flag");
    writer.DeleteKey("Window", "missing");
    EXPECT_FALSE(reader.ValueExists("Window", "Flag"));
    EXPECT_EQ(reader.ReadSection("Window"), (QStringList{"Left", "Off"}));
}

TEST(IniFile, EraseSectionRemovesEveryCopyAndNothingElse)
{
    const QString path = writeFixture("[A]\nx=1\n; about b\n[b]\ny=2\n\n[C]\nz=3\n[B]\nw=4\n");
    IniFile ini(path);
    ini.EraseSection("B");
    EXPECT_EQ(readAll(path), QByteArray("[A]\nx=1\n; about b\n[C]\nz=3\n"));  // LF file stays LF
    EXPECT_FALSE(ini.SectionExists("b"));
    EXPECT_EQ(ini.ReadString("b", "y", "gone"), "gone");
    EXPECT_EQ(ini.ReadSections(), (QStringList{"A", "C"}));
    ini.EraseSection("Missing");
    EXPECT_EQ(readAll(path), QByteArray("[A]\nx=1\n; about b\n[C]\nz=3\n"));

    // An empty section reads as missing; writing into it fills it.
    IniFile fresh(testsupport::MakeTempFolder("ini") + "/New.ini");
    EXPECT_FALSE(fresh.SectionExists("S"));
    fresh.WriteString("S", "k", "v");
    EXPECT_EQ(readAll(fresh.FileName()), QByteArray("[S]\r\nk=v\r\n"));
    // A value cannot smuggle in lines of its own.
    fresh.WriteString("S", "Title", "x\r\n[Other]\r\nAdmin=1");
    fresh.WriteString("S", "Bad\nKey", "v");
    EXPECT_EQ(fresh.ReadString("S", "Title", ""), "x  [Other]  Admin=1");
    EXPECT_EQ(fresh.ReadSections(), QStringList{"S"});
    EXPECT_EQ(fresh.ReadSection("S"), (QStringList{"k", "Title"}));
    fresh.DeleteKey("s", "title");
    fresh.DeleteKey("s", "K");
    EXPECT_FALSE(fresh.SectionExists("S"));

    // A file that cannot be written keeps reading what the disk holds.
    IniFile nowhere(fresh.FileName() + "/not-a-folder/x.ini");
    nowhere.WriteString("S", "k", "v");
    EXPECT_EQ(nowhere.ReadString("S", "k", "none"), "none");
    EXPECT_FALSE(nowhere.SectionExists("S"));
}

TEST(IniFile, ReplaceSectionRewritesInPlaceInOneGo)
{
    const QString path = writeFixture("[A]\nx=1\n[List]\ncount=3\nc0=a\nc2=stale\n\n[C]\nz=3\n[list]\nc9=old\n");
    IniFile ini(path);
    struct stat before {}, after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    ini.ReplaceSection("LIST", {{"count", "1"}, {"c0", "new\nline"}, {"", "dropped"}});
    EXPECT_EQ(readAll(path), QByteArray("[A]\nx=1\n[LIST]\ncount=1\nc0=new line\n\n[C]\nz=3\n"));
    // The file was replaced (a new one renamed over it), not written in place.
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);

    // A missing section goes to the end; an empty list leaves an empty section behind.
    ini.ReplaceSection("New", {{"k", "v"}});
    ini.ReplaceSection("A", {});
    EXPECT_EQ(readAll(path), QByteArray("[A]\n[LIST]\ncount=1\nc0=new line\n\n[C]\nz=3\n\n[New]\nk=v\n"));
    EXPECT_FALSE(ini.SectionExists("A"));
}

// A settings file of many keys, then writes that cannot reach the disk: a full disk, a folder
// where no file can be made beside it, and both at once. Each write says it failed, the file on
// disk stays whole with every key, nothing is left beside it, and the object reads the disk again.
TEST(IniFile, AWriteThatCannotBeSavedLeavesTheFileWholeAndSaysSo)
{
    QByteArray original = "[Keys]\r\n";
    for (int i = 0; i < 3000; ++i)
        original += "key" + QByteArray::number(i) + "=value number " + QByteArray::number(i) + "\r\n";
    const struct {
        const char* name;
        bool fullDisk;
        bool readOnlyFolder;
    } cases[] = {{"full disk", true, false}, {"read-only folder", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        const QString path = writeFixture(original);
        const QString folder = QFileInfo(path).absolutePath();
        IniFile ini(path);
        ASSERT_EQ(ini.ReadString("Keys", "key2999", ""), "value number 2999") << c.name;
        {
            std::optional<testsupport::ReadOnlyFolder> readOnly;
            if (c.readOnlyFolder)
                readOnly.emplace(folder);
            // No file may grow past half the settings file meanwhile.
            std::optional<testsupport::FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(rlim_t(original.size() / 2));
            EXPECT_FALSE(ini.WriteString("Keys", "key0", "changed")) << c.name;
            EXPECT_FALSE(ini.LastError().isEmpty()) << c.name;
            EXPECT_TRUE(ini.LastError().contains(path)) << c.name << ": " << ini.LastError().toStdString();
            ini.BeginUpdate();
            ini.WriteString("Keys", "key1", "changed");
            ini.DeleteKey("Keys", "key2");
            EXPECT_FALSE(ini.EndUpdate()) << c.name;
        }
        EXPECT_EQ(readAll(path), original) << c.name;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Test.ini"}) << c.name;
        EXPECT_EQ(ini.ReadString("Keys", "key0", ""), "value number 0") << c.name;
        EXPECT_EQ(ini.ReadString("Keys", "key2", ""), "value number 2") << c.name;
    }
}

// An update writes the file once at its end, with every change of it; reads in between see them.
// A write that changes nothing does not touch the file.
TEST(IniFile, AnUpdateWritesOnceAndAnUnchangedWriteNotAtAll)
{
    const QString path = writeFixture("[A]\r\nx=1\r\n");
    IniFile ini(path);
    struct stat before {}, after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    EXPECT_TRUE(ini.WriteString("A", "x", "1"));
    EXPECT_TRUE(ini.ReplaceSection("A", {{"x", "1"}}));
    EXPECT_TRUE(ini.EraseSection("Missing"));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged file is not written again";

    ini.BeginUpdate();
    ini.Clear();
    ini.WriteInteger("B", "y", 2);
    ini.BeginUpdate();
    ini.WriteBool("B", "z", true);
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_EQ(ini.ReadInteger("B", "y", 0), 2);
    EXPECT_EQ(readAll(path), QByteArray("[A]\r\nx=1\r\n")) << "nothing written before the outer end";
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_EQ(readAll(path), QByteArray("[B]\r\ny=2\r\nz=1\r\n"));
}

// Names used as keys and section names come back as they were, whatever delimiters they hold,
// and none of them adds a section, a comment or a key of its own. Names written before they
// were encoded read as they stand.
TEST(IniFile, EncodedNamesSurviveEveryDelimiter)
{
    const QStringList names = {"[HD] clip.wav", "a;b.wav", "x=y.wav", "\"quoted\".wav", "it's.wav",
                               "two\nlines.wav", "tab\there", " edges ", "100%25.wav", "50% off.wav",
                               "plain.wav", "]end"};
    const QString path = testsupport::MakeTempFolder("ininames") + "/names.ini";
    IniFile ini(path);
    for (int i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(ini.WriteInteger("cache", platform::EncodeIniName(names[i]), i)) << names[i].toStdString();
        ASSERT_TRUE(ini.WriteInteger(platform::EncodeIniName(names[i]), "n", i)) << names[i].toStdString();
    }
    IniFile again(path);
    QStringList keys;
    for (const QString& key : again.ReadSection("cache"))
        keys << platform::DecodeIniName(key);
    EXPECT_EQ(keys, names);
    QStringList sections;
    for (const QString& section : again.ReadSections())
        sections << platform::DecodeIniName(section);
    EXPECT_EQ(sections, QStringList{"cache"} + names);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(again.ReadInteger(platform::EncodeIniName(names[i]), "n", -1), i) << names[i].toStdString();

    // Plain names need no encoding, so files of the old form read unchanged.
    for (const char* plain : {"clip.wav", "Media\\sub folder\\clip (1).mp4", "50% off.wav"})
        EXPECT_EQ(platform::EncodeIniName(plain), plain);
}
TEST(IniFile, AFileThatCannotBeReadGivesDefaultsIsToldOnceAndIsKeptWhenANewOneIsWritten)
{
    const QByteArray binary = testsupport::NoiseBytes(3000);
    const struct {
        const char* what;
        QByteArray bytes;
        const char* problem;
        bool keptAside;  // a write moves it away first; else it is written as usual
    } cases[] = {
        {"binary data", binary, "it holds binary data, not settings", true},
        {"text without a section", "Count=42\nthis is not a settings file\n", "it holds no [section], only text", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeFixture(c.bytes);
        // Problems told before a program sets its handler reach it when it does.
        testsupport::StandardErrorCapture said;
        IniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("General", "Count", 7), 7);
        EXPECT_EQ(ini.ReadProblem(), QString::fromLatin1(c.problem));
        EXPECT_EQ(ini.ReadFailed(), c.keptAside) << "only a file of no settings at all counts as not read";
        QStringList logged;
        platform::SetSettingsProblemHandler([&](const QString& text) { logged << text; });
        EXPECT_EQ(ini.ReadString("Other", "Name", "def"), "def");
        const QString told = QStringLiteral("The settings file \"%1\" could not be read (%2); its built-in defaults are used")
                                 .arg(path, QString::fromLatin1(c.problem));
        EXPECT_EQ(logged.count(told), 1) << logged.join(u'\n').toStdString();
        EXPECT_EQ(readAll(path), c.bytes) << "reading changes nothing";

        ini.WriteInteger("General", "Count", 9);
        platform::SetSettingsProblemHandler(nullptr);
        const QString text = QString::fromLocal8Bit(said.Text());
        said.Restore();
        EXPECT_EQ(text.count(told), 1) << text.toStdString();
        EXPECT_EQ(IniFile(path).ReadInteger("General", "Count", 7), 9);
        if (c.keptAside) {
            EXPECT_EQ(readAll(path + ".unreadable"), c.bytes);
            EXPECT_EQ(readAll(path), "[General]\r\nCount=9\r\n");
            EXPECT_TRUE(text.contains(QStringLiteral("is kept as \"%1.unreadable\"").arg(path))) << text.toStdString();
        } else {
            EXPECT_FALSE(QFile::exists(path + ".unreadable"));
            EXPECT_TRUE(readAll(path).startsWith(c.bytes));
        }
    }
}

// A file that could not be opened for a moment (every descriptor in use) holds settings all the
// same: it is read again once it can be, and no write replaces it meanwhile, whether the write
// comes while descriptors are short or after.
TEST(IniFile, AReadWhileNoDescriptorIsFreeLosesNoKey)
{
    const QByteArray before = "[General]\r\nA=1\r\nB=2\r\n";
    for (const bool writeWhileShort : {false, true}) {
        SCOPED_TRACE(writeWhileShort);
        const QString path = writeFixture(before);
        IniFile ini(path);
        {
            testsupport::NoFreeDescriptors none;
            EXPECT_EQ(ini.ReadInteger("General", "A", 7), 7);
            EXPECT_TRUE(ini.ReadFailed()) << "a file not read must be told from a key not there";
            if (writeWhileShort) {
                EXPECT_FALSE(ini.WriteInteger("General", "C", 3));
            }
        }
        EXPECT_TRUE(ini.ReadProblem().isEmpty()) << ini.ReadProblem().toStdString();
        EXPECT_FALSE(ini.ReadFailed());
        EXPECT_EQ(readAll(path), before) << "nothing written while the file was unread";
        if (!writeWhileShort) {
            EXPECT_EQ(ini.ReadInteger("General", "B", 7), 2);
        }
        ASSERT_TRUE(ini.WriteInteger("General", "C", 3)) << ini.LastError().toStdString();
        EXPECT_EQ(readAll(path), "[General]\r\nA=1\r\nB=2\r\nC=3\r\n");
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"Test.ini"}) << "nothing set aside";
    }
}

// Every file that could not be read is kept under a name of its own: a second one never goes over
// the copy kept of the first.
TEST(IniFile, EachUnreadableFileIsKeptBesideTheOnesKeptBefore)
{
    const QString path = writeFixture({});
    std::vector<QByteArray> noise;
    for (int i = 0; i < 3; ++i) {
        noise.push_back(testsupport::NoiseBytes(1000 + i));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(noise.back());
        }
        IniFile ini(path);
        ASSERT_TRUE(ini.WriteInteger("General", "Count", i)) << ini.LastError().toStdString();
    }
    EXPECT_EQ(readAll(path), "[General]\r\nCount=2\r\n");
    EXPECT_EQ(readAll(path + ".unreadable"), noise[0]);
    EXPECT_EQ(readAll(path + ".2.unreadable"), noise[1]);
    EXPECT_EQ(readAll(path + ".3.unreadable"), noise[2]);
}

// A write that could not be read back under the names it was given is refused and said why, and
// the file stays as it was: "=" in a key would read back as a shorter key, "[" or ";" in front as
// a section or a comment, "]" in a section name would end its header early. The same names
// encoded are written and read back whole.
TEST(IniFile, NamesThatCouldNotBeReadBackAreRefused)
{
    const struct {
        const char* section;
        const char* key;
        const char* why;
    } refused[] = {
        {"General", "a=b", "holds \"=\""},
        {"General", "[x]", "starts with \"[\""},
        {"General", "  ;note", "starts with \";\""},
        {"General", "two\nlines", "line break"},
        {"a]b", "key", "holds \"]\""},
        {"one\r\ntwo", "key", "line break"},
        {"  ", "key", "needs a name"},
    };
    const QByteArray before = "[General]\r\nA=1\r\n";
    const QString path = writeFixture(before);
    IniFile ini(path);
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key);
        EXPECT_FALSE(ini.WriteString(c.section, c.key, "v1"));
        EXPECT_TRUE(ini.LastError().contains(QString::fromUtf8(c.why))) << ini.LastError().toStdString();
        EXPECT_TRUE(ini.LastError().contains(path)) << ini.LastError().toStdString();
        EXPECT_FALSE(ini.ReplaceSection(c.section, {{"fine", "1"}, {c.key, "v1"}}));
        EXPECT_EQ(readAll(path), before);

        // Encoded, as every name taken from data is, the same names come back.
        if (QString::fromUtf8(c.section).trimmed().isEmpty())
            continue;
        const QString section = platform::EncodeIniName(c.section);
        const QString key = platform::EncodeIniName(c.key);
        const QString encodedPath = writeFixture({});
        ASSERT_TRUE(IniFile(encodedPath).WriteString(section, key, "v1"));
        IniFile again(encodedPath);
        EXPECT_EQ(again.ReadSections(), QStringList{section});
        EXPECT_EQ(again.ReadSection(section), QStringList{key});
        EXPECT_EQ(again.ReadString(section, key, "missing"), "v1");
    }
}

// A pipe with nobody writing to it, or a device that never ends, in the settings file's place is
// not opened as a file: every read gives its default at once, the problem is told naming the
// file, and no write replaces what stands there.
TEST(IniFile, APipeOrADeviceInTheFilesPlaceIsRefusedAtOnce)
{
    const struct {
        const char* what;
        const char* problem;
    } cases[] = {
        {"pipe", "not a regular file: a pipe"},
        {"device", "not a regular file: a device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = testsupport::MakeTempFolder("ini") + "/vorlane.ini";
        const QByteArray native = QFile::encodeName(path);
        if (QByteArray(c.what) == "pipe")
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link("/dev/zero", path));
        testsupport::StandardErrorCapture said;
        IniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("settings", "MaxMem", 500), 500);
        EXPECT_EQ(ini.ReadString("settings", "mysqlserver", "def"), "def");
        EXPECT_EQ(ini.ReadProblem(), QString::fromLatin1(c.problem));
        EXPECT_TRUE(ini.ReadFailed());
        EXPECT_FALSE(ini.WriteInteger("settings", "MaxMem", 300));
        EXPECT_FALSE(ini.LastError().isEmpty());
        const QString text = QString::fromLocal8Bit(said.Text());
        said.Restore();
        EXPECT_EQ(text.count(QStringLiteral("The settings file \"%1\" could not be read (%2)").arg(path, QString::fromLatin1(c.problem))), 1)
            << text.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(native.constData(), &st), 0);
        EXPECT_TRUE(QByteArray(c.what) == "pipe" ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)) << "what stands there is left alone";
    }
}

// Files of many keys and sections, as a bad copy or an attacker may leave them: each is read in
// time in proportion to its size (a reader that looks up every key in a list takes hours on
// these), and a file beyond any real settings file is not read at all and is told in one line.
TEST(IniFile, ManyKeysReadInTimeInProportionToTheFileAndAFileFarTooLargeIsRefused)
{
    QElapsedTimer took;
    took.start();
    {
        SCOPED_TRACE("one section of 300,000 keys, a key written twice");
        QByteArray bytes = "[static]\r\n";
        for (int i = 0; i < 300000; ++i)
            bytes += "$$Var" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\r\n";
        bytes += "$$VAR7=later copy\r\n[dynamic]\r\n$$d=1\r\n";
        ASSERT_LT(bytes.size(), IniFile::kMaxBytes);
        IniFile ini(writeFixture(bytes));
        const QStringList values = ini.ReadSectionValues("STATIC");
        ASSERT_EQ(values.size(), 300000);
        EXPECT_EQ(values.first(), "$$Var0=value 0");
        EXPECT_EQ(values[7], "$$Var7=value 7") << "the first copy of a key counts";
        EXPECT_EQ(ini.ReadString("STATIC", "$$var7", ""), "value 7") << "the first copy of a key counts";
        EXPECT_EQ(values.last(), "$$Var299999=value 299999");
        EXPECT_EQ(ini.ReadString("static", "$$var299998", ""), "value 299998");
        EXPECT_EQ(ini.ReadSection("Dynamic"), QStringList{"$$d"});
        EXPECT_EQ(ini.ReadSections(), (QStringList{"static", "dynamic"}));
    }
    {
        SCOPED_TRACE("10,000 sections of nine keys, written in one update and read back");
        const QString path = testsupport::MakeTempFolder("ini") + "/RSSMediaList.ini";
        IniFile writer(path);
        writer.BeginUpdate();
        writer.Clear();
        for (int n = 0; n < 10000; ++n) {
            const QString section = QStringLiteral("item_%1").arg(n);
            writer.WriteInteger(section, "ID", n + 1);
            writer.WriteString(section, "URL", QStringLiteral("http://127.0.0.1/feed%1.xml").arg(n));
            for (const char* key : {"Name", "Frequency", "Clear", "Include", "Exclude", "CacheMedia", "DownloadMedia"})
                writer.WriteString(section, key, "1");
        }
        ASSERT_TRUE(writer.EndUpdate());
        IniFile reader(path);
        int read = 0;
        for (int n = 0; reader.SectionExists(QStringLiteral("item_%1").arg(n)); ++n) {
            ASSERT_EQ(reader.ReadInteger(QStringLiteral("ITEM_%1").arg(n), "id", 0), n + 1);
            ASSERT_EQ(reader.ReadString(QStringLiteral("item_%1").arg(n), "url", ""),
                      QStringLiteral("http://127.0.0.1/feed%1.xml").arg(n));
            ++read;
        }
        EXPECT_EQ(read, 10000);
        EXPECT_EQ(readAll(path).count("\r\n[item_"), 9999) << "each section once, a blank line before it";
    }
    const qint64 seconds = took.elapsed() / 1000;
    EXPECT_LT(seconds, 12 * testsupport::kLoadAllowance) << "reading and writing took " << seconds << " s";

    SCOPED_TRACE("a file past the size of any settings file");
    QByteArray huge;
    huge.reserve(IniFile::kMaxBytes + 64);
    huge += "[static]\r\n";
    while (huge.size() <= IniFile::kMaxBytes)
        huge += "$$key" + QByteArray::number(huge.size()) + "=a value of the file\r\n";
    const QString path = writeFixture(huge);
    testsupport::StandardErrorCapture said;
    IniFile ini(path);
    EXPECT_TRUE(ini.ReadSectionValues("static").isEmpty());
    EXPECT_EQ(ini.ReadString("static", "$$key10", "def"), "def");
    EXPECT_TRUE(ini.ReadFailed());
    const QString problem = QStringLiteral("it holds %1 bytes, more than any settings file").arg(huge.size());
    EXPECT_EQ(ini.ReadProblem(), problem);
    const QString text = QString::fromLocal8Bit(said.Text());
    said.Restore();
    EXPECT_EQ(text.count(QStringLiteral("The settings file \"%1\" could not be read (%2)").arg(path, problem)), 1)
        << text.toStdString();
}
