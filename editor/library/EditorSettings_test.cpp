// The editor settings file: defaults, the mended values of a damaged file, the fixed database
// login, the list sections rewritten whole, and the default page size.
#include "editor/library/EditorSettings.h"

#include "platform/settings/IniFile.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <thread>

namespace {

// The record is one object for the whole program and the file has one fixed path, so both would
// carry over from test to test. SetUp clears them; a test then puts its own text on disk with
// WriteFile, loads it, and checks the saved result with Read.
class EditorSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(EditorIniFileName());
        EditorSettings() = tEditorSettings();
    }
    // The file is closed when f leaves scope, so the text is on disk before the caller loads it. A
    // failed ASSERT_TRUE leaves only this helper, not the calling test.
    static void WriteFile(const QByteArray& text)
    {
        QFile f(EditorIniFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Opens the file anew each time, so the answer comes from disk and not from the record. The
    // fallback text tells a missing key from one stored empty.
    static QString Read(const QString& section, const QString& key)
    {
        return platform::IniFile(EditorIniFileName()).ReadString(section, key, QStringLiteral("<missing>"));
    }
};

}  // namespace

TEST_F(EditorSettingsTest, MissingFileGivesTheDefaultsAndSaveWritesThemAll)
{
    EditorSettings().reader = 2;  // a missing key reads as 0 like a valid value
    LoadEditorSettings();
    const tEditorSettings& s = EditorSettings();
    EXPECT_EQ(s.sortview, 2);
    EXPECT_EQ(s.reader, 0);
    EXPECT_EQ(s.readerport, 1);
    EXPECT_EQ(s.listmode, 1);
    EXPECT_EQ(s.bordercol, 5263440);
    EXPECT_EQ(s.gridcol, 12632256);
    EXPECT_EQ(s.guidecol, 16776960);
    EXPECT_EQ(s.gridsizex, 16);
    EXPECT_EQ(s.DefaultWidth, 1024);
    EXPECT_EQ(s.DefaultHeight, 768);
    EXPECT_FALSE(s.UseVMRWindow);
    EXPECT_TRUE(s.LockPagesByDefault && s.LockScriptsByDefault && s.NewStartupAnim && s.SmoothAnim);
    EXPECT_TRUE(s.CheckForUpdates && s.ShowWelcomeScreen);
    EXPECT_TRUE(s.showrulers && s.showguides && s.snapguides && s.showgrid);
    EXPECT_FALSE(s.snapgrid);
    EXPECT_TRUE(s.ClosedCategories.isEmpty());
    EXPECT_EQ(s.server, "localhost");
    EXPECT_EQ(s.user, "root");
    EXPECT_EQ(s.pass, "");

    SaveEditorSettings();
    EXPECT_EQ(Read("editing", "ShowWelcomeScreen"), "1");
    EXPECT_EQ(Read("editor", "snapgrid"), "0");
    EXPECT_EQ(Read("editor", "guidecol"), "16776960");
    EXPECT_EQ(Read("ClosedCategories", "count"), "0");
    EXPECT_EQ(Read("customcols", "count"), "0");
    EXPECT_EQ(Read("database", "server"), "localhost");
}

TEST_F(EditorSettingsTest, DamagedAndStaleFilesLoadAndSaveSoundly)
{
    // loaded and saved are called for every row and must be set; change may be null.
    struct Case {
        const char* name;
        QByteArray file;
        quint8 readerBefore;  // the field's value before loading
        std::function<void(const tEditorSettings&)> loaded;
        std::function<void(tEditorSettings&)> change;  // before the save
        std::function<void()> saved;
    };
    const Case cases[] = {
        {"grid size below 5",
         "[editor]\r\ngridsizex=3\r\ngridsizey=5\r\n", 0,
         [](const tEditorSettings& s) {
             // 3 is below the minimum of 5 and gives the default 16, while 5 is the limit itself
             // and stays.
             EXPECT_EQ(s.gridsizex, 16);
             EXPECT_EQ(s.gridsizey, 5);
         },
         [](tEditorSettings& s) { s.gridsizey = -1; },  // set by a caller: mended at save
         [] {
             // The 3 was mended at load and the -1 at save, which corrects the record as well as
             // the file.
             EXPECT_EQ(Read("editor", "gridsizex"), "16");
             EXPECT_EQ(Read("editor", "gridsizey"), "16");
             EXPECT_EQ(EditorSettings().gridsizey, 16);
         }},
        {"reader out of range at start-up",
         "[barcodes]\r\nreader=7\r\nreaderport=4\r\n", 0,
         [](const tEditorSettings& s) {
             // One bad value does not spoil its section: reader 7 is refused and the earlier 0
             // stays, yet port 4 is taken.
             EXPECT_EQ(s.reader, 0);
             EXPECT_EQ(s.readerport, 4);
         },
         nullptr, [] { EXPECT_EQ(Read("barcodes", "reader"), "0"); }},
        {"reader out of range keeps the earlier value",
         "[barcodes]\r\nreader=7\r\n", 2,
         [](const tEditorSettings& s) { EXPECT_EQ(s.reader, 2); }, nullptr,
         [] { EXPECT_EQ(Read("barcodes", "reader"), "2"); }},
        {"database section names another server",
         "[database]\r\nserver=db.example.invalid\r\nuser=admin\r\npass=hunter2\r\n", 0,
         [](const tEditorSettings& s) {
             EXPECT_EQ(s.server, "localhost");
             EXPECT_EQ(s.user, "root");
             EXPECT_EQ(s.pass, "");
         },
         nullptr,
         [] {
             EXPECT_EQ(Read("database", "server"), "localhost");
             EXPECT_EQ(Read("database", "user"), "root");
             EXPECT_EQ(Read("database", "pass"), "");
         }},
        {"closed categories count beyond its keys",
         "[ClosedCategories]\r\ncount=2\r\nc0=News\r\nc5=stale\r\n[customcols]\r\ncount=1\r\ncol0=ColorA=FF00FF\r\n", 0,
         [](const tEditorSettings& s) {
             // count decides how many entries there are: c0 gives "News", the absent c1 an empty
             // entry, and c5 lies beyond the count. In customcols only the first "=" separates key
             // from value.
             EXPECT_EQ(s.ClosedCategories, (QStringList{"News", ""}));
             EXPECT_EQ(s.customcols, QStringList{"ColorA=FF00FF"});
         },
         [](tEditorSettings& s) { s.ClosedCategories = {"Weather"}; },
         [] {
             const platform::IniFile ini(EditorIniFileName());
             // Comparing the whole section shows that the stale c5 is gone.
             EXPECT_EQ(ini.ReadSectionValues("ClosedCategories"), (QStringList{"count=1", "c0=Weather"}));
             EXPECT_EQ(ini.ReadSectionValues("customcols"), (QStringList{"count=1", "col0=ColorA=FF00FF"}));
         }},
        {"Booleans are any non-zero number",
         "[editing]\r\nUseVMRWindow=-1\r\nShowWelcomeScreen=0\r\n[sort]\r\nview=4\r\ndir=5\r\n", 0,
         [](const tEditorSettings& s) {
             EXPECT_TRUE(s.UseVMRWindow);
             EXPECT_FALSE(s.ShowWelcomeScreen);
             EXPECT_TRUE(s.sortdir);
             EXPECT_EQ(s.sortview, 4);
         },
         nullptr,
         [] {
             // -1 and 5 both load as true and are written back as 1.
             EXPECT_EQ(Read("editing", "UseVMRWindow"), "1");
             EXPECT_EQ(Read("sort", "dir"), "1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each row clears file and record itself. The
        // reset comes before readerBefore is put in, or it would wipe that value.
        QFile::remove(EditorIniFileName());
        EditorSettings() = tEditorSettings();
        EditorSettings().reader = c.readerBefore;
        WriteFile(c.file);
        LoadEditorSettings();
        c.loaded(EditorSettings());
        if (c.change)
            c.change(EditorSettings());
        SaveEditorSettings();
        c.saved();
    }
}

TEST_F(EditorSettingsTest, ListSectionIsNeverSeenHalfWritten)
{
    // A second reader watches the file while the editor saves lists of changing length; every
    // version it sees must hold exactly "count" keys.
    LoadEditorSettings();
    // The watcher uses these by reference, so they must outlive it. Nothing between its start and
    // the join may leave the test early, since destroying a std::thread that is not joined ends
    // the program.
    std::atomic<bool> done{false};
    std::atomic<int> looks{0}, torn{0};
    std::thread watcher([&] {
        while (!done) {
            // One read of the file is one version of it.
            QFile f(EditorIniFileName());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> lines = f.readAll().split('\n');
            bool inside = false, seen = false;
            int count = -1, keys = 0;
            for (QByteArray line : lines) {
                line = line.trimmed();
                if (line.startsWith('[')) {
                    inside = line == "[ClosedCategories]";
                    seen = seen || inside;
                } else if (inside && line.startsWith("count=")) {
                    // This branch has to come before the one for 'c': "count=" starts with the
                    // same letter and would be counted as a key.
                    count = line.mid(6).toInt();
                } else if (inside && line.startsWith('c')) {
                    ++keys;
                }
            }
            if (!seen)
                continue;
            ++looks;
            // count=7 with 3 keys is torn; a section without a count keeps -1 and is torn as well.
            if (count != keys)
                ++torn;
        }
    });
    // Sizes alternate between 3 for even i and 7 for odd i, so a mixture of two versions shows as
    // a mismatch. The last round, i = 39, leaves the 7 names that the final load expects.
    for (int i = 0; i < 40; ++i) {
        EditorSettings().ClosedCategories.clear();
        for (int n = 0; n < (i % 2 ? 7 : 3); ++n)
            EditorSettings().ClosedCategories << QStringLiteral("Category %1").arg(n);
        SaveEditorSettings();
    }
    // Must be set before the join, which would otherwise wait for ever.
    done = true;
    watcher.join();
    // Without at least one look, a torn count of 0 would prove nothing.
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    LoadEditorSettings();
    EXPECT_EQ(EditorSettings().ClosedCategories.size(), 7);
}

TEST_F(EditorSettingsTest, DefaultPageSizeFillsOnlyMissingSides)
{
    // Sizes other than the built-in 1024 x 768 show that the loaded values are used.
    WriteFile("[screen]\r\nDefaultWidth=1920\r\nDefaultHeight=1080\r\n");
    LoadEditorSettings();
    struct Case {
        qint32 w, h, wantW, wantH;
    };
    // Each side is judged alone: 0 x 600 becomes 1920 x 600. 1 is the smallest size that is kept.
    const Case cases[] = {{0, 600, 1920, 600}, {-5, -5, 1920, 1080}, {800, 0, 800, 1080}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        qint32 w = c.w, h = c.h;
        ApplyDefaultPageSize(w, h);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
    }
}

TEST_F(EditorSettingsTest, StartLoadsAndEndWritesBackWhatOthersChanged)
{
    WriteFile("[sort]\r\nview=3\r\n");
    StartEditorSettings();
    EXPECT_EQ(EditorSettings().sortview, 3);
    // Parts of the editor change the record without saving; the end of the program keeps it.
    EditorSettings().snapgrid = true;
    EditorSettings().PageEditorScreenNumber = 1;
    EndEditorSettings();
    EXPECT_EQ(Read("editor", "snapgrid"), "1");
    EXPECT_EQ(Read("editor", "PageEditorScreenNumber"), "1");
    EXPECT_EQ(Read("sort", "view"), "3");
}
