/*
 * Drives the registry store through its public class and checks the results in real root files, in
 * captured standard error and in a helper process. The tests other than the cross-process one
 * begin with a FreshRegistry, which redirects the folder that RegistryFolder() looks up at each
 * use. Cached roots are kept per file path, so a new folder also means a new cache entry. The
 * later tests put something awkward in a root file's place and check both what callers see and
 * what is left on disk.
 */
#include "platform/settings/Registry.h"

#include "testsupport/env/NoFreeDescriptors.h"
#include "testsupport/env/StandardErrorCapture.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

using namespace platform;

namespace {

// Points the registry at a fresh folder for one test, so seeding and files start from nothing.
struct FreshRegistry {
    // Members are initialised in this order and before the constructor body runs, so the old
    // setting is saved before it is overwritten.
    QByteArray old = qgetenv("VORLANE_REGISTRY");
    QString folder = testsupport::MakeTempFolder("registry");
    FreshRegistry() { qputenv("VORLANE_REGISTRY", folder.toUtf8()); }
    // A variable that was unset comes back as an empty one, which RegistryFolder() handles the
    // same way.
    ~FreshRegistry() { qputenv("VORLANE_REGISTRY", old); }
};

QString probe()
{
    return QCoreApplication::applicationDirPath() + "/platformprobe";
}

// Runs the helper to its end and returns its standard output. The checks are EXPECTs, so after a
// timeout of 10 seconds or a bad exit code the caller still gets whatever was printed. The child
// inherits the environment, and with it the registry folder of the running test.
QByteArray runProbe(const QStringList& args)
{
    QProcess p;
    p.start(probe(), args);
    EXPECT_TRUE(p.waitForFinished(10000)) << args.join(' ').toStdString();
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString();
    return p.readAllStandardOutput();
}

}  // namespace

TEST(Registry, TypedValuesKeysAndPathsWithoutCase)
{
    FreshRegistry fresh;
    Registry w(RootKey::HKEY_CURRENT_USER);
    ASSERT_FALSE(w.OpenKey("Software\\Quenlow\\Pellomar", false));
    ASSERT_TRUE(w.OpenKey("\\Software\\Quenlow\\Pellomar", true));
    // Mixes characters that quote() must escape (quote, backslash, line feed, tab, and 0x01, which
    // becomes \x01) with two- and three-byte UTF-8 sequences that pass through as they are.
    const QString tricky = QString::fromUtf8("a \"quoted\" C:\\path\nline two\t\x01 \xC3\xA9\xE2\x82\xAC");
    // The length is given because the first byte is zero and would end a C string. The file holds
    // hex:00,ff,10,3d,0a,22, so the '=', line feed and quote among the bytes cannot disturb its
    // lines.
    const QByteArray blob("\x00\xFF\x10=\n\"", 6);
    w.WriteString("Name", tricky);
    // Negative numbers are stored as their unsigned 32-bit pattern: -42 becomes dword:ffffffd6 and
    // is cast back on reading.
    w.WriteInteger("Count", -42);
    w.WriteBool("Enabled", true);
    w.WriteBinaryData("Blob", blob);
    // An empty name is a valid value name; it shows up again as the last entry of GetValueNames()
    // below.
    w.WriteString("", "default value");
    ASSERT_TRUE(w.OpenKey("Sub\\Deeper", true));  // relative to the open key
    EXPECT_EQ(w.CurrentPath(), "Software\\Quenlow\\Pellomar\\Sub\\Deeper");
    w.WriteInteger("x", 1);

    Registry r(RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(r.OpenKeyReadOnly("SOFTWARE\\quenlow\\PELLOMAR"));
    EXPECT_EQ(r.CurrentPath(), "Software\\Quenlow\\Pellomar");  // the spelling it was made with
    EXPECT_EQ(r.ReadString("NAME"), tricky);
    EXPECT_EQ(r.ReadInteger("count"), -42);
    EXPECT_TRUE(r.ReadBool("enabled"));
    EXPECT_EQ(r.ReadBinaryData("blob"), blob);
    EXPECT_EQ(r.ReadString(""), "default value");
    const struct { const char* name; RegDataType type; } types[] = {
        {"Name", RegDataType::rdString}, {"Count", RegDataType::rdInteger},
        {"Blob", RegDataType::rdBinary}, {"Missing", RegDataType::rdUnknown},
    };
    // A missing value gives a value-initialised RegDataType, which is rdUnknown because that
    // enumerator comes first.
    for (const auto& t : types)
        EXPECT_EQ(r.GetDataType(t.name), t.type) << t.name;
    // Another type or a missing value reads as empty, never as garbage.
    EXPECT_EQ(r.ReadInteger("Name"), 0);
    EXPECT_EQ(r.ReadString("Count"), "");
    EXPECT_EQ(r.ReadInteger("Missing"), 0);
    // Values keep the order in which they were first written, in memory and through the file.
    EXPECT_EQ(r.GetValueNames(), (QStringList{"Name", "Count", "Enabled", "Blob", ""}));
    // Only direct children are listed: "sub\deeper" still has a separator after the prefix is
    // removed and is skipped.
    EXPECT_EQ(r.GetKeyNames(), QStringList{"Sub"});
    EXPECT_TRUE(r.KeyExists("sub\\DEEPER"));
    EXPECT_TRUE(r.KeyExists("\\software"));
    EXPECT_FALSE(r.KeyExists("\\Sub"));

    // A read-only key refuses writes.
    r.WriteString("Name", "changed");
    // The write methods return nothing, so LastError() is the only sign of a refusal.
    EXPECT_FALSE(r.LastError().isEmpty());
    EXPECT_EQ(r.ReadString("Name"), tricky);

    // Every write is in the file at once, readable as text.
    QFile file(fresh.folder + "/HKEY_CURRENT_USER.reg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[Software\\Quenlow\\Pellomar\\Sub\\Deeper]\n\"x\"=dword:00000001\n")) << text.constData();

    Registry d(RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(d.OpenKey("Software\\Quenlow\\Pellomar", false));
    EXPECT_TRUE(d.DeleteValue("COUNT"));
    EXPECT_FALSE(d.DeleteValue("Count"));
    // r was opened earlier and never reopened; it looks the key up again at each read, so it sees
    // the deletion made through d.
    EXPECT_FALSE(r.ValueExists("Count"));
    // With the key still open, the path below would be resolved beneath it rather than from the
    // root.
    d.CloseKey();
    EXPECT_TRUE(d.DeleteKey("software\\QUENLOW"));  // with everything below it
    EXPECT_FALSE(d.KeyExists("Software\\Quenlow\\Pellomar\\Sub"));
    EXPECT_TRUE(d.KeyExists("Software"));
    EXPECT_FALSE(d.DeleteKey("Software\\Quenlow"));

    // A key name cannot break the file's lines.
    EXPECT_FALSE(d.OpenKey("\\Software\\bad\nname]", true));
    EXPECT_FALSE(d.KeyExists("\\Software\\bad"));

    // Roots are separate.
    Registry m(RootKey::HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(m.KeyExists("Software"));
}

TEST(Registry, FirstUseSeedsTheMimeCharsetTable)
{
    // Whether the first use reads or writes, the table is there afterwards.
    for (const bool writeFirst : {false, true}) {
        FreshRegistry fresh;
        Registry reg(RootKey::HKEY_CLASSES_ROOT);
        if (writeFirst) {
            // OpenKey() looks the key up before creating it, and that look-up already seeds and
            // stores the table; the new key is then added beside it.
            ASSERT_TRUE(reg.OpenKey("\\.vln", true));
            reg.WriteString("", "Vorlane plug-in");
        }
        // A key holds either the two numbers or an alias, never both. The rows therefore expect an
        // empty alias for a charset and zeros for an alias such as latin1, since missing values
        // read as empty or 0.
        const struct { const char* name; int codepage; int encoding; const char* alias; } rows[] = {
            {"utf-8", 1200, 65001, ""}, {"us-ascii", 1252, 20127, ""}, {"ISO-8859-1", 1252, 1252, ""},
            {"iso-8859-2", 1250, 28592, ""}, {"iso-8859-15", 1252, 28605, ""}, {"windows-1251", 1251, 1251, ""},
            {"Shift_JIS", 932, 932, ""}, {"euc-jp", 932, 51932, ""}, {"iso-2022-jp", 932, 50220, ""},
            {"gb2312", 936, 936, ""}, {"big5", 950, 950, ""}, {"euc-kr", 949, 949, ""},
            {"koi8-r", 1251, 20866, ""}, {"koi8-u", 1251, 21866, ""}, {"utf-16", 1200, 1200, ""},
            {"unicode", 1200, 1200, ""}, {"latin1", 0, 0, "iso-8859-1"}, {"x-sjis", 0, 0, "shift_jis"},
        };
        for (const auto& row : rows) {
            ASSERT_TRUE(reg.OpenKeyReadOnly(QString("\\MIME\\Database\\Charset\\") + row.name)) << row.name;
            EXPECT_EQ(reg.ReadString("AliasForCharset"), row.alias) << row.name;
            EXPECT_EQ(reg.ReadInteger("Codepage"), row.codepage) << row.name;
            EXPECT_EQ(reg.ReadInteger("InternetEncoding"), row.encoding) << row.name;
        }
        EXPECT_EQ(reg.KeyExists("\\.vln"), writeFirst);
        // iso-8859-1 .. 15 (there is no 12) and windows-1250 .. 1258 all present.
        for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15})
            EXPECT_TRUE(reg.KeyExists(QString("\\Mime\\Database\\Charset\\iso-8859-%1").arg(n))) << n;
        for (int n = 1250; n <= 1258; ++n)
            EXPECT_TRUE(reg.KeyExists(QString("\\Mime\\Database\\Charset\\windows-%1").arg(n))) << n;
    }
}

TEST(Registry, UnwritableFolderStillReadsTheTableAndReportsWriteFailures)
{
    FreshRegistry fresh;
    QFile blocker(fresh.folder + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path through a regular file makes stat() fail with ENOTDIR, not ENOENT, so the root counts
    // as unread rather than missing. The fixture still restores the setting it saved at its start.
    qputenv("VORLANE_REGISTRY", (fresh.folder + "/file/registry").toUtf8());  // can never be created
    Registry reg(RootKey::HKEY_CLASSES_ROOT);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(reg.OpenKeyReadOnly("\\MIME\\Database\\Charset\\koi8-r"));
        EXPECT_EQ(reg.ReadInteger("InternetEncoding"), 20866);
        // The table is rebuilt in memory for each use here; the count stays at 2 because seeding
        // clears a key's values before filling it.
        EXPECT_EQ(reg.GetValueNames().size(), 2);  // seeded once, not again on every use
    }
    Registry user(RootKey::HKEY_CURRENT_USER);
    EXPECT_FALSE(user.OpenKey("\\Software\\Quenlow", true));
    EXPECT_FALSE(user.LastError().isEmpty());
    // No key is open after the failure above, so this aims at the root itself. mutate() gives up
    // on an unread root before the change runs, and the error names the folder.
    user.WriteString("x", "y");
    EXPECT_FALSE(user.LastError().isEmpty());
    EXPECT_EQ(user.ReadString("x"), "");
}

// No FreshRegistry is used, so the folder is the one the environment already gives. The value
// count near the end holds only if the key starts out empty.
TEST(Registry, ValuesCrossProcessesAndConcurrentWritersLoseNothing)
{
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Quenlow\\Shared", true));
    reg.WriteString("FromParent", QString::fromUtf8("caf\xC3\xA9"));
    reg.WriteInteger("Port", 3307);

    // Another process reads what this one wrote...
    EXPECT_EQ(runProbe({"regget", "HKEY_LOCAL_MACHINE", "software\\quenlow\\shared", "fromparent"}),
              QByteArray("s:caf\xC3\xA9"));
    EXPECT_EQ(runProbe({"regget", "HKEY_LOCAL_MACHINE", "Software\\Quenlow\\Shared", "Port"}), QByteArray("i:3307"));
    EXPECT_EQ(runProbe({"regget", "HKEY_CURRENT_USER", "Software\\Quenlow\\Shared", "Port"}), QByteArray("missing"));

    // ...and this object, still open, sees what other processes write, even when they all write at once.
    const int writers = 6;
    std::vector<std::unique_ptr<QProcess>> procs;
    // All writers are started before any is waited for, so that their writes overlap. Each write
    // must re-read the root under the lock; otherwise the last writer would store a copy lacking
    // the others' values.
    for (int i = 0; i < writers; ++i) {
        procs.push_back(std::make_unique<QProcess>());
        procs.back()->start(probe(), {"regfill", "HKEY_LOCAL_MACHINE", "Software\\Quenlow\\Shared",
                                      QString("W%1-").arg(i), "20"});
    }
    for (auto& p : procs) {
        ASSERT_TRUE(p->waitForFinished(20000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    // The expected numbers run from 1 to 20, never 0, because a lost value reads as 0 and would
    // otherwise pass.
    for (int i = 0; i < writers; ++i)
        for (int n = 0; n < 20; ++n)
            EXPECT_EQ(reg.ReadInteger(QString("W%1-%2").arg(i).arg(n)), n + 1) << i << "/" << n;
    EXPECT_EQ(reg.ReadString("FromParent"), QString::fromUtf8("caf\xC3\xA9"));
    // FromParent and Port plus 6 * 20 filled values make 122.
    EXPECT_EQ(reg.GetValueNames().size(), 2 + writers * 20);

    runProbe({"regset", "HKEY_LOCAL_MACHINE", "Software\\Quenlow\\Shared", "Blob", "b", "00ff7f"});
    EXPECT_EQ(reg.ReadBinaryData("blob"), QByteArray("\x00\xff\x7f", 3));
}

TEST(Registry, ARootFileThatCannotBeReadIsToldReadsEmptyAndIsKeptWhenWrittenAgain)
{
    FreshRegistry fresh;
    const QString file = fresh.folder + "/HKEY_LOCAL_MACHINE.reg";
    const QByteArray noise = testsupport::NoiseBytes(2000);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(noise);
    }
    // Capturing starts before the first look-up, since that is when the problem is reported.
    testsupport::StandardErrorCapture said;
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Quenlow\\Pellomar"));
    // Creating the key is the first write: it moves the noise aside, finds the root file missing
    // and writes a new one.
    ASSERT_TRUE(reg.OpenKey("Software\\Quenlow\\Pellomar", true));
    reg.WriteInteger("LastScriptPosLO", 7);
    EXPECT_TRUE(reg.LastError().isEmpty()) << reg.LastError().toStdString();
    const QString text = QString::fromLocal8Bit(said.Text());
    said.Restore();
    // Told once although several look-ups follow: while device, inode, time and size stay the
    // same, refresh() returns before it reports again.
    EXPECT_EQ(text.count("could not be read (it holds binary data, not settings)"), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("\"" + file + "\"")) << text.toStdString();
    QFile kept(file + ".unreadable");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), noise);
    Registry again(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(again.OpenKeyReadOnly("Software\\Quenlow\\Pellomar"));
    EXPECT_EQ(again.ReadInteger("LastScriptPosLO"), 7);
}

// A root file that could not be opened for a moment (every descriptor in use) still holds its
// values: they read again once it can be opened, and no write replaces or moves it meanwhile.
TEST(Registry, ARootFileUnreadForAMomentKeepsEveryValue)
{
    FreshRegistry fresh;
    const QString file = fresh.folder + "/HKEY_LOCAL_MACHINE.reg";
    {
        Registry w(RootKey::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(w.OpenKey("Software\\Quenlow\\Shared", true));
        w.WriteInteger("Port", 3307);
        w.WriteString("Host", "hall");
    }
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    // Changed on disk since it was read, as by another program, so that it must be read again.
    const struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 60, 0}};
    // Only the modification time moves, 60 seconds ahead; that alone makes refresh() read the file
    // again although its size and content are the same.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), later, 0), 0);
    {
        // stat() needs no descriptor, so the change is still noticed, but reading the file fails
        // and the root becomes unread.
        testsupport::NoFreeDescriptors none;
        EXPECT_FALSE(reg.OpenKey("Software\\Quenlow\\Shared", true));
        EXPECT_EQ(reg.ReadInteger("Port"), 0);
    }
    EXPECT_EQ(QDir(fresh.folder).entryList({"*.unreadable"}, QDir::Files), QStringList()) << "nothing set aside";
    // An unread root is remembered with size -2, which no file has, so this look-up reads the file
    // again even though its time has not moved since the failure.
    ASSERT_TRUE(reg.OpenKey("Software\\Quenlow\\Shared", true));
    EXPECT_EQ(reg.ReadInteger("Port"), 3307);
    // A write stores the whole root, so Port and Host survive it only if they were read back
    // first.
    reg.WriteInteger("Screens", 2);
    EXPECT_TRUE(reg.LastError().isEmpty()) << reg.LastError().toStdString();
    // Another process reads what the file holds.
    EXPECT_EQ(runProbe({"regget", "HKEY_LOCAL_MACHINE", "Software\\Quenlow\\Shared", "Port"}), QByteArray("i:3307"));
    EXPECT_EQ(runProbe({"regget", "HKEY_LOCAL_MACHINE", "Software\\Quenlow\\Shared", "Host"}), QByteArray("s:hall"));
    EXPECT_EQ(runProbe({"regget", "HKEY_LOCAL_MACHINE", "Software\\Quenlow\\Shared", "Screens"}), QByteArray("i:2"));
}

// A pipe nobody writes to, or a device that never ends, in a root file's place is never opened
// as a file: the first look-up answers at once with nothing, the problem is told naming the file,
// and no write replaces what stands there.
TEST(Registry, APipeOrADeviceInARootFilesPlaceIsRefusedAtOnce)
{
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "device");
        FreshRegistry fresh;
        const QString file = fresh.folder + "/HKEY_LOCAL_MACHINE.reg";
        const QByteArray native = QFile::encodeName(file);
        if (pipe)
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link("/dev/zero", file));
        testsupport::StandardErrorCapture said;
        Registry reg(RootKey::HKEY_LOCAL_MACHINE);
        EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Quenlow\\Pellomar"));
        // Asking to create the key goes on to the write path, which must fail when what stands
        // there cannot be set aside.
        EXPECT_FALSE(reg.OpenKey("Software\\Quenlow\\Pellomar", true));
        const QString text = QString::fromLocal8Bit(said.Text());
        said.Restore();
        const QString told = QStringLiteral("\"%1\" could not be read (not a regular file: %2)").arg(file, pipe ? "a pipe" : "a device");
        EXPECT_EQ(text.count(told), 1) << text.toStdString();
        struct stat st {};
        // lstat() looks at the link itself; stat() would follow it to the device and could not
        // show that the link is still there.
        ASSERT_EQ(::lstat(native.constData(), &st), 0);
        EXPECT_TRUE(pipe ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)) << "what stands there is left alone";
    }
}
