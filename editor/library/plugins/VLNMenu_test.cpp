/*
 * Runs the plug-in list and the chooser dialog on real library files placed in the program
 * folder's "vln" folder. The list, the address opener and the editor settings are shared by the
 * whole process, so the base fixture resets them around a test and empties the folder first. List
 * tests copy files in, scan, and compare entries or returned names. Chooser tests either drive a
 * dialog directly, calling SetChosenPlugin, BuildList, LocateChosen, ShowChosen and show in that
 * order, or register a callback and then let ChoosePlugin run the dialog modally.
 */
#include "editor/library/plugins/VLNMenu.h"

#include "editor/library/EditorSettings.h"
#include "platform/files/Paths.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/env/ElsewhereFolder.h"
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/QtPrinters.h"
#include "text/DatetimeCalc.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

#include <sys/stat.h>

namespace {

class PluginListTest : public ::testing::Test {
protected:
    // Starts from an empty list and an empty folder, because several tests compare exact counts
    // and exact folder contents.
    void SetUp() override
    {
        ClearPluginInfoList();
        folder_ = platform::ExeFolder() + QStringLiteral("vln/");
        QDir(folder_).removeRecursively();
        QDir().mkpath(folder_);
        // Mode 1 groups the tiles by category, mode 0 shows "All VLNs" alone. Tests that want mode
        // 0 switch to it themselves.
        EditorSettings().listmode = 1;
        EditorSettings().ClosedCategories.clear();
    }
    // An opener set by a test may hold references to that test's locals, which are gone by now, so
    // it must not stay installed for the next test.
    void TearDown() override
    {
        ClearPluginInfoList();
        SetPluginUrlOpener({});
    }
    // QFile::copy refuses to overwrite, so an earlier file of that name is removed first; this
    // lets a test replace a plug-in by calling Put again. A failed copy is reported here but ends
    // just this helper, not the calling test.
    void Put(const char* source, const QString& name)
    {
        QFile::remove(folder_ + name);
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(source), folder_ + name)) << name.toStdString();
    }
    // The lookup ignores letter case, so tests may spell the name differently from the file on
    // disk.
    const TVLNInfo* Info(const QString& file) const { return PluginInfoAt(FindPluginInfo(file)); }

    // The standard folder: two plug-ins, the logo plug-in in two letter cases, and a file of
    // another kind.
    void FillFolder()
    {
        // This library brings the categories Pictures and Slides; the other one brings Clocks,
        // Weather and Rss Feed. The chooser tests rely on these names and their sorted order.
        Put(VLN_INFO_PLUGIN, QStringLiteral("photo album.vln"));
        Put(VLN_LIST_PLUGIN, QStringLiteral("Weather.vln"));
        // The two spellings are two separate files on a case-sensitive file system, so the scan
        // has to hide both.
        Put(VLN_LIST_PLUGIN, QStringLiteral("vorlanelogo.vln"));
        Put(VLN_LIST_PLUGIN, QStringLiteral("VorlaneLogo.VLN"));
        // The contents are a real plug-in library, so nothing but the file name can keep it out of
        // the list.
        Put(VLN_LIST_PLUGIN, QStringLiteral("readme.txt"));
    }

    // Ends in a slash, so a file name can be appended directly.
    QString folder_;
};

TEST_F(PluginListTest, ScanDescribesEachPluginFromItsSectionsAndHidesTheLogoPlugin)
{
    FillFolder();
    ScanPluginFolder();
    // Five files went in; the two spellings of the logo plug-in and the text file are left out,
    // which leaves two.
    ASSERT_EQ(PluginInfoCount(), 2);
    EXPECT_EQ(FindPluginInfo(QStringLiteral("VORLANELOGO.vln")), -1);

    const TVLNInfo* album = Info(QStringLiteral("PHOTO ALBUM.VLN"));
    ASSERT_NE(album, nullptr);
    // Found through an upper-case name, yet the entry keeps the spelling of the file on disk.
    EXPECT_EQ(album->PluginFile, "photo album.vln");
    EXPECT_EQ(album->DisplayName, "Photo Album");
    EXPECT_EQ(album->VersionText, "V3.12.0.77");
    EXPECT_EQ(album->Description, "Photo Album");
    EXPECT_EQ(album->ManualUrl, "https://example.invalid/album");
    EXPECT_EQ(QStringList(*album), (QStringList{"Pictures", "Slides"}));
    EXPECT_FALSE(album->IconHandle.isNull());

    const TVLNInfo* weather = Info(QStringLiteral("weather.vln"));
    ASSERT_NE(weather, nullptr);
    // Three names between commas and blanks, an empty piece skipped, each tidied.
    EXPECT_EQ(QStringList(*weather), (QStringList{"Clocks", "Weather", "Rss Feed"}));
    // With no manual address of its own, the entry gets the download address, whose query carries
    // the file name in lower case without its extension: "Weather.vln" becomes "weather".
    EXPECT_EQ(weather->ManualUrl, PluginDownloadUrl(QStringLiteral("Weather.vln")));
    EXPECT_TRUE(weather->ManualUrl.endsWith("download.php?vln=weather"));
    EXPECT_NE(weather->FileDate, 0u);
}

// The file date alone decides whether a listed file is read again; the contents are not compared.
TEST_F(PluginListTest, AReplacedFileIsReadAgainAndAnUnchangedDateKeepsTheEntry)
{
    Put(VLN_LIST_PLUGIN, QStringLiteral("Weather.vln"));
    Put(VLN_INFO_PLUGIN, QStringLiteral("Album.vln"));
    ScanPluginFolder();
    const quint32 date = Info(QStringLiteral("Weather.vln"))->FileDate;

    // Same date, new contents: the entry stays as read.
    Put(VLN_LIST_PLUGIN_NEWER, QStringLiteral("Weather.vln"));
    // Puts back the date in the same DOS form the entry stores. That form counts in steps of two
    // seconds, so setting it from the stored value gives an exact match.
    ASSERT_TRUE(SetFileDosDateTime(folder_ + "Weather.vln", date));
    ScanPluginFolder();
    EXPECT_EQ(Info(QStringLiteral("Weather.vln"))->VersionText, "V1.0.0.1");

    // A newer file: read again and appended at the end.
    ASSERT_TRUE(SetFileDateTime(folder_ + "Weather.vln", QDateTime::currentDateTimeUtc().addDays(1)));
    ScanPluginFolder();
    // The fresh entry takes the place of the old one, so the count stays at two while Weather.vln
    // ends up last, at index 1.
    ASSERT_EQ(PluginInfoCount(), 2);
    EXPECT_EQ(PluginInfoAt(1)->PluginFile, "Weather.vln");
    EXPECT_EQ(PluginInfoAt(1)->VersionText, "V2.0.0.0");
    EXPECT_EQ(PluginInfoAt(1)->Description, "Weather board, second edition");

    // A file that went stays listed for the session.
    QFile::remove(folder_ + "Album.vln");
    ScanPluginFolder();
    EXPECT_NE(FindPluginInfo(QStringLiteral("album.vln")), -1);

    AddUnknownPluginInfo(QStringLiteral("ALBUM.VLN"));
    EXPECT_EQ(PluginInfoCount(), 2) << "a listed file gets no placeholder";
}

TEST_F(PluginListTest, OnlyWebAddressesAreOpened)
{
    QStringList opened;
    // Records the addresses instead of opening them. The refused ones must not reach this
    // function, which the count of two at the end confirms.
    SetPluginUrlOpener([&opened](const QString& url) { opened << url; });
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.invalid/manual", true},
        {"HTTP://example.invalid/x?y=1", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.invalid/", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenPluginUrl(QString::fromUtf8(c.url)), c.opens) << c.url;
    EXPECT_EQ(opened.size(), 2);
}

// Six paths go in, one for each outcome: a good library, a wrong extension, false contents, a
// wrong machine width, a missing file and a pipe.
TEST_F(PluginListTest, ImportTakesOnlyPluginLibrariesForThisMachine)
{
    const QString source = platform::ExeFolder() + QStringLiteral("import/");
    QDir().mkpath(source);
    QFile::copy(QStringLiteral(VLN_LIST_PLUGIN), source + "Good.vln");
    QFile::copy(QStringLiteral(VLN_LIST_PLUGIN), source + "Good.so");
    QFile text(source + "Fake.vln");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The literal is split because a hex escape takes in as many hex digits as follow; unsplit,
    // the E of ELF would become part of the escape.
    text.write("\x7f" "ELF not really");
    text.close();
    // An ELF file of the other class: the right magic, the wrong width.
    QFile library(QStringLiteral(VLN_LIST_PLUGIN));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    QByteArray other = library.readAll();
    // Byte 4 of an ELF header holds the class, 1 for 32-bit and 2 for 64-bit. With 8-byte pointers
    // the library is marked 32-bit, otherwise 64-bit, so it is always the class this machine does
    // not use.
    other[4] = char(sizeof(void*) == 8 ? 1 : 2);
    QFile wrong(source + "Other.vln");
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    wrong.write(other);
    wrong.close();

    // A pipe is refused at once, never waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + "Pipe.vln").constData(), 0600), 0);

    QStringList refused;
    const QStringList copied = ImportPluginFiles({source + "Good.vln", source + "Good.so", source + "Fake.vln",
                                                  source + "Other.vln", source + "Gone.vln", source + "Pipe.vln"},
                                                 folder_, &refused);
    EXPECT_EQ(copied, QStringList{"Good.vln"});
    // The refused files must leave nothing behind in the plug-in folder.
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files), QStringList{"Good.vln"});
    // Each file left out, by its name and why.
    const QStringList why{
        source + "Good.so: not a plug-in file (its name does not end in .vln)",
        source + "Fake.vln: not a plug-in for this computer: not a shared library",
        source + "Other.vln: not a plug-in for this computer: a library for another kind of machine",
        source + "Gone.vln: not a plug-in for this computer: ",
        source + "Pipe.vln: not a plug-in for this computer: not a regular file: a pipe",
    };
    // Stops the test on a wrong count, so the loop below cannot index past the end. The refusals
    // are expected in the order the files were passed.
    ASSERT_EQ(refused.size(), why.size()) << refused.join(u'\n').toStdString();
    for (int i = 0; i < why.size(); ++i)
        EXPECT_TRUE(refused[i].startsWith(why[i])) << refused[i].toStdString();
}

TEST_F(PluginListTest, AFailedImportKeepsThePluginItWouldReplace)
{
    const QString source = platform::ExeFolder() + QStringLiteral("import/");
    QDir().mkpath(source);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VLN_LIST_PLUGIN), source + "Good.vln"));
    // A file that cannot be opened yields an empty array, which the size check below turns into a
    // failure.
    const QByteArray incoming = [&] {
        QFile f(source + "Good.vln");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The library must be larger than the 4096-byte limit, or the copy would fit and the full-disk
    // pass would prove nothing.
    ASSERT_GT(incoming.size(), 4 * 1024);
    for (const bool fullDisk : {true, false}) {
        // The installed plug-in: an older build of the same library, a little shorter.
        QFile old(folder_ + "Good.vln");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The sizes tell the outcomes apart: 1024 bytes means the old plug-in survived, up to 4096
        // a cut-off copy, and the full length a completed import.
        const QByteArray installed = incoming.left(1024);
        old.write(installed);
        old.close();
        QStringList copied;
        {
            // The disk fills up half-way through the copy.
            std::optional<testsupport::FileSizeLimit> limit;
            // The limit exists just for the full-disk pass and ends with this block, before the
            // results are read back.
            if (fullDisk)
                limit.emplace(4 * 1024);
            copied = ImportPluginFiles({source + "Good.vln"}, folder_);
        }
        QFile kept(folder_ + "Good.vln");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied, fullDisk ? QStringList{} : QStringList{"Good.vln"});
        EXPECT_EQ(kept.readAll(), fullDisk ? installed : incoming) << fullDisk;
        // Hidden files are listed too, so a temporary file left by either pass would show up here.
        EXPECT_EQ(QDir(folder_).entryList(QDir::Files | QDir::Hidden), QStringList{"Good.vln"}) << fullDisk;
    }
}

class PluginChooserTest : public PluginListTest {
protected:
    static QStringList Captions(const TfrmVlnChooser& chooser)
    {
        QStringList captions;
        for (const TVLNCategory* c : chooser.Categories())
            captions << c->Caption();
        return captions;
    }
    // Gives "caption/file" for the marked tiles. One plug-in can have a tile in several
    // categories, so the caption is needed to tell which of them is selected.
    static QStringList Selected(const TfrmVlnChooser& chooser)
    {
        QStringList tiles;
        for (const TVLNCategory* c : chooser.Categories())
            for (const TVLNBox* t : c->Tiles())
                if (t->Selected())
                    tiles << c->Caption() + u'/' + t->Info().PluginFile;
        return tiles;
    }
};

TEST_F(PluginChooserTest, CategoriesHoldTheirPluginsAndAMissingPresetIsShownAsUnknown)
{
    FillFolder();
    TfrmVlnChooser chooser;
    // No such file is in the folder, so the chooser has to list a placeholder for it.
    chooser.SetChosenPlugin(QStringLiteral("Clock.vln"));
    chooser.BuildList();
    chooser.LocateChosen();
    chooser.ShowChosen();
    chooser.show();
    // ">>> " sorts the unknown plug-ins first; "All VLNs" always comes last.
    EXPECT_EQ(Captions(chooser), (QStringList{"Unknown VLNs", "Clocks", "Pictures", "Rss Feed", "Slides", "Weather",
                                               "All VLNs"}));
    EXPECT_EQ(Selected(chooser), QStringList{"Unknown VLNs/Clock.vln"});
    const TVLNInfo* unknown = Info(QStringLiteral("Clock.vln"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->VersionText, "unknown");
    EXPECT_EQ(unknown->Description, "VLN not found");
    EXPECT_FALSE(unknown->IconHandle.isNull());
    const TVLNCategory* all = chooser.Categories().back();
    // Two installed plug-ins and the placeholder, sorted by name without regard to case: Clock,
    // photo album, Weather.
    ASSERT_EQ(all->Tiles().size(), 3u);
    EXPECT_EQ(all->Tiles()[0]->Info().PluginFile, "Clock.vln");
    EXPECT_FALSE(all->Tiles()[0]->ManualLink()->isVisible()) << "a placeholder has no manual";
    EXPECT_TRUE(all->Tiles()[2]->ManualLink()->isVisible()) << "the download address stands in for a missing Url";
    testsupport::SaveScreenshot(&chooser, QStringLiteral("editor_plugin_chooser"));

    // By name: only "All VLNs"; a search narrows the tiles.
    chooser.SetListMode(0);
    EXPECT_EQ(Captions(chooser), QStringList{"All VLNs"});
    chooser.SearchBox()->setText(QStringLiteral("forecast"));
    // The search does not have to act at once, so the test waits up to five seconds. The
    // categories are fetched anew on each try, since a search may rebuild them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser.Categories().front()->Tiles().size() == 1; }, 5000));
    EXPECT_EQ(chooser.Categories().front()->Tiles()[0]->Info().PluginFile, "Weather.vln");
}

// A tile's version stands out from the tile's grey, selected or not: its letters are dark.
TEST_F(PluginChooserTest, TheVersionIsReadableOnTheTile)
{
    FillFolder();
    TfrmVlnChooser chooser;
    chooser.SetChosenPlugin(QStringLiteral("Weather.vln"));
    chooser.BuildList();
    chooser.LocateChosen();
    chooser.ShowChosen();
    chooser.show();
    int tilesSeen = 0;
    for (const TVLNBox* tile : chooser.Categories().back()->Tiles()) {
        SCOPED_TRACE(tile->Info().PluginFile.toStdString());
        QLabel* version = tile->VersionLabel();
        if (version->text().isEmpty())
            continue;
        // The tile is drawn into an image so the test judges real pixels rather than palette
        // settings; grab() is not const, hence the cast.
        const QImage shot = const_cast<TVLNBox*>(tile)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int darkest = 255;
        // Clipped to the image so that no pixel is read outside it.
        const QRect area = version->geometry() & shot.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        // Grey runs from 0 for black to 255 for white. One pixel at 80 or darker is enough, so
        // black letters pass and a mid-grey of 128 would fail.
        EXPECT_LE(darkest, 80) << "selected: " << tile->Selected();
        ++tilesSeen;
    }
    // Guards against a pass in which tiles were skipped and too little was measured.
    EXPECT_GE(tilesSeen, 2);
}

TEST_F(PluginChooserTest, UpAndDownWalkAllTilesAndWrapAround)
{
    FillFolder();
    EditorSettings().listmode = 0;
    TfrmVlnChooser chooser;
    chooser.SetChosenPlugin(QStringLiteral("Weather.vln"));
    chooser.BuildList();
    chooser.LocateChosen();
    chooser.ShowChosen();
    chooser.show();
    // The only category holds photo album at 0 and Weather at 1, so the cursor starts on the last
    // tile and the next Down has to wrap.
    ASSERT_EQ(chooser.CursorIndex, 1);
    QTest::keyClick(&chooser, Qt::Key_Down);
    EXPECT_EQ(chooser.ChosenPlugin, "photo album.vln") << "the last tile wraps to the first";
    EXPECT_EQ(chooser.CursorIndex, 0);
    QTest::keyClick(chooser.SearchBox(), Qt::Key_Up);
    EXPECT_EQ(chooser.ChosenPlugin, "Weather.vln") << "the arrows work from the search box too";
    EXPECT_EQ(Selected(chooser), QStringList{"All VLNs/Weather.vln"});

    // By category: down from the last tile of the last category reaches the first of the first.
    chooser.SetListMode(1);
    const TVLNCategory* last = chooser.Categories().back();
    // Selecting a tile and placing the cursor are done separately here, so that the walk surely
    // starts from the last tile of "All VLNs".
    chooser.SelectPlugin(last->Tiles().back()->Info().PluginFile, last->Index(), false);
    chooser.CursorCategory = last->Index();
    chooser.CursorIndex = int(last->Tiles().size()) - 1;
    QTest::keyClick(&chooser, Qt::Key_Down);
    EXPECT_EQ(chooser.CursorCategory, 0);
    EXPECT_EQ(chooser.CursorIndex, 0);
    // The same plug-in as before, but now its tile in the first category.
    EXPECT_EQ(Selected(chooser), QStringList{"Clocks/Weather.vln"});

    QTest::keyClick(&chooser, Qt::Key_Return);
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
}

TEST_F(PluginChooserTest, CollapsedCategoriesAreRememberedByCaption)
{
    FillFolder();
    TfrmVlnChooser chooser;
    // A preset that is not installed is what brings the unknown category into being.
    chooser.SetChosenPlugin(QStringLiteral("Missing.vln"));
    chooser.BuildList();
    TVLNCategory* unknown = nullptr;
    TVLNCategory* slides = nullptr;
    for (TVLNCategory* c : chooser.Categories()) {
        if (c->Name() == kUnknownPluginsCategory)
            unknown = c;
        if (c->Name() == "Slides")
            slides = c;
    }
    ASSERT_TRUE(unknown && slides);
    unknown->SetExpanded(false);
    slides->SetExpanded(false);
    EXPECT_EQ(slides->height(), 22);
    // Captions are stored, not names, so the leading ">>> " is missing; they stand in the order of
    // collapsing.
    EXPECT_EQ(EditorSettings().ClosedCategories, (QStringList{"Unknown VLNs", "Slides"}));
    // After a rebuild Slides stays collapsed, while the unknown category is expected open again
    // although its caption was stored. The loop fetches the categories anew instead of using the
    // pointers taken before the rebuild.
    chooser.BuildList();
    for (const TVLNCategory* c : chooser.Categories())
        EXPECT_EQ(c->Expanded(), c->Name() != "Slides") << c->Name().toStdString();
}

TEST_F(PluginChooserTest, OkNeedsAChosenPlugin)
{
    FillFolder();
    // Must be registered first, because ChoosePlugin does not return until the dialog closes. The
    // double click both picks the tile and accepts the dialog.
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* chooser = static_cast<TfrmVlnChooser*>(modal);
        chooser->OkButton()->click();
        EXPECT_TRUE(chooser->isVisible()) << "nothing chosen yet";
        const TVLNBox* tile = chooser->Categories().back()->Tiles().front();
        QTest::mouseDClick(const_cast<TVLNBox*>(tile), Qt::LeftButton);
    });
    QString file;
    EXPECT_TRUE(ChoosePlugin(file));
    EXPECT_EQ(file, "photo album.vln");
}

// "Import VLN..." looks for plug-ins to import in the edited project's media folder, else in the
// program folder; never in the working folder the editor was started from.
TEST_F(PluginChooserTest, ImportOpensInTheMediaFolderNeverTheWorkingFolder)
{
    testsupport::tElsewhereFolder elsewhere;
    const QString media = platform::ExeFolder() + QStringLiteral("importmedia/");
    ASSERT_TRUE(QDir().mkpath(media));
    const struct {
        QString mediaFolder;
        QString opens;
    } cases[] = {
        {media, QDir(media).absolutePath()},
        {platform::ExeFolder() + QStringLiteral("no such media/"), QDir(platform::ExeFolder()).absolutePath()},
        {QString(), QDir(platform::ExeFolder()).absolutePath()},
    };
    // A media folder that does not exist is treated like an empty one: both lead to the program
    // folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mediaFolder.toStdString());
        // Stays empty if the file dialog never appears, which then fails the comparison below.
        QString opened;
        testsupport::WhenModalOpens([&](QWidget* modal) {
            auto* chooser = static_cast<TfrmVlnChooser*>(modal);
            QPushButton* import = nullptr;
            // The ampersand that marks a keyboard shortcut is taken out of a copy of the label
            // before comparing.
            for (QPushButton* b : chooser->findChildren<QPushButton*>())
                if (b->text().remove(u'&') == QLatin1String("Import VLN..."))
                    import = b;
            ASSERT_NE(import, nullptr);
            // Registered before the click, since the file dialog opens while the click is being
            // handled. Rejecting it lets the click finish, after which the chooser itself is
            // closed.
            testsupport::WhenModalOpens(
                [&](QWidget* dialog) {
                    opened = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
                    static_cast<QFileDialog*>(dialog)->reject();
                },
                10000, "QFileDialog");
            QTest::mouseClick(import, Qt::LeftButton);
            chooser->reject();
        });
        QString file;
        EXPECT_FALSE(ChoosePlugin(file, c.mediaFolder));
        // Both sides come from absolutePath(), which drops the trailing slash that the folder
        // strings carry.
        EXPECT_EQ(opened, c.opens);
    }
    // Nothing may have been written to the other folder along the way.
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
}

}  // namespace
