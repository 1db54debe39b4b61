/*
 * Checks the thumbnail manager from page ID to finished JPEG. The drawing tests build a page in
 * memory, let MakePageThumbnail write its file and read pixels back from that file, so scaling,
 * drawing and saving are tested together. The fixture gives a test its own media folder, media
 * cache and thumbnail folder, and the managers it makes borrow that cache. Because a thumbnail is
 * reused while its date matches the page, cases that share the default edit time need different
 * page IDs. Most sample points follow from an 800 x 800 page drawn at 96 x 96, a scale of 0.12.
 */
#include "editor/library/media/PageThumbnails.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/library/media/MediaCaching.h"
#include "platform/files/Paths.h"
#include "platform/imaging/Jpeg.h"
#include "platform/process/ProcessMemory.h"
#include "testsupport/fixtures/GifWriter.h"
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/ElsewhereFolder.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/fixtures/TestPlugins.h"
#include "text/DatetimeCalc.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <memory>

namespace {

// A project's media folder, cache and thumbnail folder of this test's own.
class PageThumbnailTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so a thumbnail left by one test cannot
    // count as current in another.
    void SetUp() override
    {
        // The tests append bare file names to these paths, so the closing "/" has to be part of
        // the string.
        media = testsupport::MakeTempFolder("media") + "/";
        thumbs = testsupport::MakeTempFolder("thumbs") + "/";
        // The cache's media root is the folder the tests write to, which lets items and
        // backgrounds name their files without a path.
        cache = std::make_unique<tMediaCache>(nullptr, media, testsupport::MakeTempFolder("cache"), 0, 0, QString(),
                                              QString(), false);
    }

    // Passes ownsCache as false because the fixture keeps the cache, so a test can make several
    // managers in turn on the same cache and folder. With tidy set, files are deleted when the
    // returned manager is destroyed, so its scope decides when that happens.
    std::unique_ptr<tThumbnailManager> NewManager(bool tidy = false, int w = 96, int h = 96)
    {
        return std::make_unique<tThumbnailManager>(thumbs, cache.get(), false, tidy, w, h);
    }

    // The default edit time has an even second on purpose of the DOS format, which counts in steps
    // of two: 10 is stored as 5 exactly, and one second later still gives 5. An odd default would
    // break the test that adds one second.
    static std::unique_ptr<tVorlaneProduct> Page(const QString& pageId, int w, int h, const QString& background,
                                                 const QDateTime& edited = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10), Qt::UTC))
    {
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->pageId = pageId;
        page->width = w;
        page->height = h;
        page->background = background;
        page->editdate = edited;
        return page;
    }

    // Takes the rectangle in page coordinates, not thumbnail pixels. The page takes over the item;
    // the returned pointer lets a test set further properties and is valid only while the page
    // keeps the item.
    static tDisplayItem* AddItem(tVorlaneProduct& page, const QString& filename, QRect r, int depth)
    {
        auto item = std::make_unique<tDisplayItem>();
        item->filename = filename;
        item->x = r.x();
        item->y = r.y();
        item->w = r.width();
        item->h = r.height();
        item->depth = depth;
        // Must be read before the move, which leaves the unique_ptr empty.
        tDisplayItem* raw = item.get();
        page.AddItem(std::move(item));
        return raw;
    }

    // QImage picks the file format from the name's suffix. ASSERT_TRUE leaves only this helper, so
    // after a failed save the calling test is marked as failed but runs on.
    void Picture(const QString& name, QColor colour, QSize size = QSize(64, 48))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(media + name));
    }

    // Uses EXPECT because gtest's ASSERT macros work only in functions returning void. After a
    // failure it still goes on to read, with an empty file name.
    QImage Made(tThumbnailManager& manager, const tVorlaneProduct& page)
    {
        const QString file = manager.MakePageThumbnail(page);
        EXPECT_FALSE(file.isEmpty());
        return platform::ReadJpeg(file);
    }

    QString media;
    QString thumbs;
    // Managers hold a plain pointer to this. They are locals of the test body, so they are gone
    // before the fixture and its cache are destroyed.
    std::unique_ptr<tMediaCache> cache;
};

// JPEG compression and scaling shift colours, so exact comparison would fail; 48 is the tolerance.
// QColor made from a QRgb ignores alpha.
bool NearColour(QRgb pixel, QColor expected)
{
    return testsupport::CloseColour(QColor(pixel), expected, 48);
}

TEST(PageThumbnailNames, UnsafeCharactersBecomeUnderscores)
{
    // Characters are replaced one for one: the two UTF-8 bytes at the end of the fourth ID decode
    // to one character and give one underscore. Dots stay but slashes do not, so "../../etc"
    // becomes a plain file name instead of a path out of the folder.
    struct Case {
        QString pageId;
        QString safe;
    } cases[] = {
        {"Lobby 1 (east),-.~_", "Lobby 1 (east),-.~_"},
        {"News/Today:1", "News_Today_1"},
        {"a\\b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
        {QString::fromUtf8("Caf\xC3\xA9"), "Caf_"},
        {"../../etc", ".._.._etc"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tThumbnailManager::SafePageName(c.pageId), c.safe) << c.pageId.toStdString();

    // Names are worked out without any media, so a null cache is enough here.
    tThumbnailManager manager(testsupport::MakeTempFolder("names"), nullptr, false, false, 96, 96);
    // Different IDs can share a file: both of these become "News_Today".
    EXPECT_EQ(manager.ThumbnailFileName("News/Today"), manager.ThumbnailFileName("News:Today"));
    EXPECT_TRUE(manager.ThumbnailFileName("../x").startsWith(manager.Folder()));
    EXPECT_TRUE(manager.ThumbnailFileName("a").endsWith("/a~_PAGETHUMBNAIL.jpg"));
}

// One factor scales both sides: 1920 x 1080 gives 96 / 1920 = 0.05 and so a height of 54. For 1000
// x 10 the height works out at 0.96 and must come out as 1, since a picture without height could
// not be saved.
TEST_F(PageThumbnailTest, ThumbnailsKeepThePageShapeWithinTheMaximum)
{
    auto manager = NewManager();
    struct Case {
        int w, h;
        QSize expected;
    } cases[] = {
        {1920, 1080, {96, 54}},   // wide: fills the width
        {1080, 1920, {54, 96}},   // tall: fills the height
        {800, 800, {96, 96}},
        {1000, 10, {96, 1}},
        {0, 600, {}},             // no size: no thumbnail
        {600, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // The size goes into the ID so that no case finds the file of an earlier one under its
        // name.
        auto page = Page(QString("p%1x%2").arg(c.w).arg(c.h), c.w, c.h, "colour:0");
        const QString file = manager->MakePageThumbnail(*page);
        // A default QSize is -1 x -1 and counts as empty, which marks the cases where neither a
        // name nor a file may result.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(file.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(manager->ThumbnailFileName(page->pageId)));
        } else {
            EXPECT_EQ(platform::ReadJpeg(file).size(), c.expected);
        }
    }
}

TEST_F(PageThumbnailTest, EditTimesDecideWhatIsCurrent)
{
    auto manager = NewManager();
    auto page = Page("Welcome", 800, 600, "colour:255");
    EXPECT_FALSE(manager->IsPageThumbnailCurrent(*page));
    const QString file = manager->MakePageThumbnail(*page);
    ASSERT_TRUE(QFileInfo::exists(file));
    // The file's date is compared in DOS form, the precision at which the manager judges whether a
    // thumbnail is current.
    EXPECT_EQ(GetFileDosDateTime(file), DateTimeToDosDate(page->editdate));
    EXPECT_TRUE(manager->IsPageThumbnailCurrent(*page));
    EXPECT_TRUE(manager->IsPageThumbnailCurrent("Welcome", page->editdate.addSecs(1)));  // same DOS date-time

    // Saved again: stale, and made again with the new date.
    page->editdate = page->editdate.addSecs(60);
    EXPECT_FALSE(manager->IsPageThumbnailCurrent(*page));
    // The name depends on the page ID alone, so the new thumbnail replaces the old file.
    EXPECT_EQ(manager->MakePageThumbnail(*page), file);
    EXPECT_TRUE(manager->IsPageThumbnailCurrent(*page));

    // Touched by another tool: stale too.
    ASSERT_TRUE(SetFileDateTime(file, page->editdate.addDays(1)));
    // The file is now newer than the page and still stale: the dates must be equal, and "at least
    // as new" is not enough.
    EXPECT_FALSE(manager->IsPageThumbnailCurrent(*page));

    // An empty file is no thumbnail.
    { QFile f(file); ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)); }
    // This call also deletes the empty file, so the check for its existence has to come second.
    // Truncating changes the file's date as well, which alone would make it stale; the deletion is
    // what shows that emptiness is noticed.
    EXPECT_FALSE(manager->IsPageThumbnailCurrent(*page));
    EXPECT_FALSE(QFileInfo::exists(file));

    // Never saved (no edit time) and no file: the thumbnail is made all the same.
    auto fresh = Page("Fresh", 800, 600, "colour:65280", QDateTime());
    EXPECT_FALSE(manager->IsPageThumbnailCurrent(*fresh));
    const QString freshFile = manager->MakePageThumbnail(*fresh);
    ASSERT_FALSE(freshFile.isEmpty());
    EXPECT_TRUE(QFileInfo(freshFile).size() > 0);
}

// On a full disk a thumbnail that cannot be written whole is not made: no file cut short is
// dated as current, and the next request once there is room makes the whole picture.
TEST_F(PageThumbnailTest, AThumbnailThatCannotBeWrittenWholeIsMadeAgainLater)
{
    // A large thumbnail (a JPEG of many kilobytes), with a blue corner.
    ASSERT_TRUE(testsupport::NoisePicture(400, 300, 777).save(media + "noise.png"));
    // Fills the cache while there is still room, so that under the limit below the thumbnail is
    // the file that fails and not the cached snapshot.
    ASSERT_FALSE(cache->GetSnapshot("noise.png").isEmpty());
    // At 400 x 400 the 400 x 300 page is drawn at full size, which makes the JPEG larger than the
    // 16 KB allowed below and keeps the blue corner at its own coordinates.
    auto manager = NewManager(false, 400, 400);
    auto page = Page("Noisy", 400, 300, "noise.png");
    {
        // The limit holds until the end of this block; the request after it has room again.
        testsupport::FileSizeLimit full(16 * 1024);
        EXPECT_TRUE(manager->MakePageThumbnail(*page).isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(manager->ThumbnailFileName("Noisy")));
    EXPECT_FALSE(manager->IsPageThumbnailCurrent(*page));

    const QImage made = Made(*manager, *page);
    ASSERT_EQ(made.size(), QSize(400, 300));
    EXPECT_TRUE(NearColour(made.pixel(380, 290), Qt::blue));
    EXPECT_TRUE(manager->IsPageThumbnailCurrent(*page));
}

TEST_F(PageThumbnailTest, BackgroundsAndItemsAreDrawnInDepthOrder)
{
    Picture("back.png", Qt::blue);
    Picture("green.png", Qt::green);
    Picture("red.png", Qt::red);
    QImage split(64, 48, QImage::Format_RGB32);
    split.fill(Qt::green);
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x)
            split.setPixel(x, y, qRgb(255, 0, 0));
    ASSERT_TRUE(split.save(media + "split.png"));
    auto manager = NewManager();

    // Colour values are decimal: 255 is 0x0000FF and gives red, 16711680 is 0xFF0000 and gives
    // blue. The prefix is matched in either case, and a value that is no number or a picture that
    // is missing falls back to black.
    struct Case {
        const char* background;
        QColor expected;
    } backgrounds[] = {
        {"colour:255", Qt::red},        // colour values keep red in the low byte
        {"COLOUR:16711680", Qt::blue},
        {"colour:nonsense", Qt::black},
        {"back.png", Qt::blue},
        {"missing.png", Qt::black},
    };
    for (const Case& c : backgrounds) {
        SCOPED_TRACE(c.background);
        auto page = Page(QString("bg-%1").arg(c.background).replace(':', '-'), 800, 800, c.background);
        EXPECT_TRUE(NearColour(Made(*manager, *page).pixel(48, 48), c.expected));
    }

    // Left half green over red where they overlap (green is deeper in the list but higher in depth).
    auto page = Page("items", 800, 800, "colour:0");
    AddItem(*page, "green.png", QRect(0, 0, 400, 800), 5);
    AddItem(*page, "red.png", QRect(200, 0, 400, 800), 1);
    tDisplayItem* shape = AddItem(*page, "", QRect(600, 600, 200, 200), 9);
    shape->SetShapeMode();
    tShapeSettings settings;
    settings.fillColour1 = settings.fillColour2 = 0xFF0000;  // blue
    shape->SetShape(settings);
    tDisplayItem* cropped = AddItem(*page, "split.png", QRect(600, 0, 200, 200), 3);
    // Cuts 32 of the picture's 64 columns off the right. The green half that remains is stretched
    // over the whole item, so green is expected even near the item's right edge.
    cropped->SetCrop(tCrop{0, 0, 32, 0, false});
    // At 0.12 green covers x 0 to 48, red 24 to 72, and the shape 72 to 96 both ways. So x 35 lies
    // in the overlap and x 60 in red alone, while (88, 60) falls between the cropped picture,
    // which ends at y 24, and the shape, leaving the background.
    const QImage image = Made(*manager, *page);
    EXPECT_TRUE(NearColour(image.pixel(10, 48), Qt::green));
    EXPECT_TRUE(NearColour(image.pixel(35, 48), Qt::green));   // over the red one
    EXPECT_TRUE(NearColour(image.pixel(60, 48), Qt::red));
    EXPECT_TRUE(NearColour(image.pixel(88, 88), Qt::blue));    // the shape
    EXPECT_TRUE(NearColour(image.pixel(92, 10), Qt::green));  // the red half is cropped off
    EXPECT_TRUE(NearColour(image.pixel(88, 60), Qt::black));
}

TEST_F(PageThumbnailTest, AnimatedPicturesShowTheirMiddleFrame)
{
    using testsupport::SolidFrame;
    // Frames name their colour by its index here: 0 red, 1 green, 2 blue, 3 black.
    const std::vector<QRgb> palette{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)};
    struct Case {
        const char* name;
        std::vector<testsupport::GifTestFrame> frames;
        QColor left, right;
    } cases[] = {
        // Three frames: the second is the middle one.
        {"three.gif", {SolidFrame({0, 0, 20, 20}, 0), SolidFrame({0, 0, 20, 20}, 1), SolidFrame({0, 0, 20, 20}, 2)},
         Qt::green, Qt::green},
        // Transparent: what no frame covers shows the page (white) behind.
        {"clear.gif", {SolidFrame({0, 0, 20, 20}, 3, 10, 0, 3), SolidFrame({0, 0, 10, 20}, 0, 10, 0, 3)},
         Qt::red, Qt::white},
    };
    auto manager = NewManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile gif(media + c.name);
        ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
        gif.write(testsupport::MakeGif(QSize(20, 20), palette, c.frames));
        // The data must be on disk before the manager opens the file.
        gif.close();
        auto page = Page(c.name, 800, 800, "colour:16777215");
        AddItem(*page, c.name, QRect(0, 0, 800, 800), 1);
        const QImage image = Made(*manager, *page);
        EXPECT_TRUE(NearColour(image.pixel(20, 48), c.left));
        EXPECT_TRUE(NearColour(image.pixel(76, 48), c.right));
    }
}

// An animation of many large frames is drawn from its middle frame with the memory of a few pictures:
// decoded all at once its 200 frames would take 800 MB.
TEST_F(PageThumbnailTest, AnAnimationOfManyLargeFramesTakesTheMemoryOfAFewPictures)
{
    {
        QFile gif(media + "long.gif");
        ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
        gif.write(testsupport::LongGif(QSize(1000, 1000), 200));
    }
    auto manager = NewManager();
    auto page = Page("LONG", 800, 800, "colour:16777215");
    AddItem(*page, "long.gif", QRect(0, 0, 800, 800), 1);
    // Measured after the file is written and the manager made, so that only the drawing counts
    // towards the difference.
    const qint64 before = platform::PrivateMemoryBytes();
    ASSERT_GT(before, 0);
    platform::PrivateMemoryPeak peak(5);
    const QImage image = Made(*manager, *page);
    // A decoded frame takes 1000 x 1000 x 4 bytes, about 4 MB, so the bound leaves room for some
    // 26 frames, far from all 200.
    EXPECT_LT(peak.Peak() - before, 100 * 1024 * 1024) << "bytes more at the most";
    // Frame 100 of 200 (palette index 100 % 3 = 1).
    EXPECT_TRUE(NearColour(image.pixel(48, 48), Qt::green));
}

// The mask is 64 x 64 and the picture 64 x 48, yet both fill the same square item, so the mask's
// left half covers the thumbnail's left half. BMP keeps the key colour exact. Without a usable
// mask the picture is drawn whole.
TEST_F(PageThumbnailTest, ClipMasksCutTheKeyColourOut)
{
    Picture("pic.png", Qt::red);
    QImage mask(64, 64, QImage::Format_RGB32);
    mask.fill(Qt::white);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            mask.setPixel(x, y, qRgb(0, 0, 255));  // the key colour: colour value 0xFF0000
    ASSERT_TRUE(mask.save(media + "mask.bmp"));
    auto manager = NewManager();
    struct Case {
        const char* id;
        const char* params;
        QColor left;
    } cases[] = {
        {"masked", "CLIP:16711680:mask.bmp", Qt::green},  // the page shows through the key colour
        {"unmasked", "", Qt::red},
        {"missing mask", "CLIP:16711680:none.bmp", Qt::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto page = Page(c.id, 800, 800, "colour:65280");
        AddItem(*page, "pic.png", QRect(0, 0, 800, 800), 1)->params = c.params;
        const QImage image = Made(*manager, *page);
        EXPECT_TRUE(NearColour(image.pixel(20, 48), c.left));
        EXPECT_TRUE(NearColour(image.pixel(76, 48), Qt::red));
    }
}

TEST_F(PageThumbnailTest, TextItemsShowTheirTextInTheFontColour)
{
    // A 400 x 400 page at 200 x 200 halves all coordinates: the typed text has rows 0 to 99 and
    // the feed rows 100 to 199.
    auto manager = NewManager(false, 200, 200);
    auto page = Page("text", 400, 400, "colour:0");
    tDisplayItem* text = AddItem(*page, tDisplayItem::DefaultPrefix(itText), QRect(0, 0, 400, 200), 1);
    text->SetText("WWWWWWWW WWWWWWWW WWWWWWWW");
    tDisplayItem* feed = AddItem(*page, tDisplayItem::DefaultPrefix(itTextSource), QRect(0, 200, 400, 200), 2);
    feed->SetExternalSource(tExternalSource{1, 7, 0, 1});
    const QImage image = Made(*manager, *page);
    // Counts bright pixels. QRect's bottom() and right() are the last row and column inside the
    // area, hence the "<=" in both loops.
    auto whiteIn = [&](QRect area) {
        int white = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                white += qGray(image.pixel(x, y)) > 200;
        return white;
    };
    EXPECT_GT(whiteIn(QRect(0, 0, 200, 30)), 20);
    EXPECT_GT(whiteIn(QRect(0, 100, 200, 30)), 20);  // the feed's sample text
    EXPECT_EQ(whiteIn(QRect(0, 60, 200, 30)), 0);    // below the typed text's lines
}

TEST_F(PageThumbnailTest, PluginItemsDrawTheirStill)
{
    testsupport::TestPlugin plugin("Full");
    ASSERT_TRUE(plugin.Ok());
    auto manager = NewManager();
    auto page = Page("plugin", 800, 800, "colour:0");
    tDisplayItem* item = AddItem(*page, plugin.FileName(), QRect(0, 0, 800, 800), 1);
    ASSERT_EQ(item->GetMediaKind(), 6);
    int asked = 0;
    // The resolver is shared by the whole process. This one counts its calls, which shows whether
    // drawing used it or replaced it for the time being.
    SetPreviewMediaResolver([&](const QString&, QString&) { return ++asked > 0; });
    const QImage image = Made(*manager, *page);
    EXPECT_EQ(asked, 0);  // the plug-in asked the thumbnail maker's own resolver
    EXPECT_TRUE(NearColour(image.pixel(20, 20), QColor(255, 0, 255)));
    EXPECT_TRUE(NearColour(image.pixel(75, 75), QColor(255, 255, 0)));
    // The resolver set before is back.
    char buffer[64] = {};
    // Calls the callback directly, as a plug-in would; the count going from 0 to 1 proves that
    // drawing put this resolver back.
    PreviewMediaCallback("x", buffer, sizeof buffer);
    EXPECT_EQ(asked, 1);
    // The lambda refers to the local "asked", so it must be removed before the test returns or a
    // later call would use a dead variable.
    SetPreviewMediaResolver({});
}

TEST_F(PageThumbnailTest, SyncPagesCarryTheRedMark)
{
    auto manager = NewManager();
    auto redIn = [](const QImage& image, QRect area) {
        int red = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                red += NearColour(image.pixel(x, y), Qt::red);
        return red;
    };
    // Only the end of the ID decides, in either case: "Menu.sync.old" contains ".sync" but gets no
    // mark.
    for (const char* id : {"Menu.sync", "MENU.SYNC", "Menu", "Menu.sync.old"}) {
        SCOPED_TRACE(id);
        const bool sync = QString(id).endsWith(".sync", Qt::CaseInsensitive);
        const QImage image = Made(*manager, *Page(id, 800, 800, "colour:0"));
        // The page is black, so red pixels can come only from the mark. More than 40 of the 900 in
        // its corner are asked for, as the mark is partly transparent, and none further in.
        EXPECT_EQ(redIn(image, QRect(1, 1, 30, 30)) > 40, sync);
        EXPECT_EQ(redIn(image, QRect(40, 40, 50, 50)), 0);
    }
    const QImage& overlay = tThumbnailManager::SyncOverlay();
    EXPECT_EQ(overlay.size(), QSize(30, 30));
    EXPECT_EQ(qRed(overlay.pixel(0, 0)), 255);
    // Red 255 at alpha 0 also pins the pixel format: a premultiplied image could not keep a colour
    // in a fully transparent pixel.
    EXPECT_EQ(qAlpha(overlay.pixel(0, 0)), 0);
}

TEST_F(PageThumbnailTest, TidyingDeletesThumbnailsOfPagesNotAskedAbout)
{
    {
        // This manager does not tidy, so its three files outlive the block.
        auto maker = NewManager();
        for (const char* id : {"kept", "Asked", "deleted page"})
            ASSERT_FALSE(maker->MakePageThumbnail(*Page(id, 100, 100, "colour:0")).isEmpty());
    }
    QFile other(thumbs + "notes.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    {
        // Starts with no pages asked about and tidies in its destructor, so the folder may be
        // listed only after this block.
        auto manager = NewManager(true);
        manager->MakePageThumbnail(*Page("kept", 100, 100, "colour:0"));
        // Asking is enough to keep a file, even with a time that does not match. Names are
        // remembered in lower case, so "ASKED" keeps the file made for "Asked".
        manager->IsPageThumbnailCurrent("ASKED", QDateTime());
    }
    QStringList left = QDir(thumbs).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{"Asked~_PAGETHUMBNAIL.jpg", "kept~_PAGETHUMBNAIL.jpg", "notes.txt"}));
}

TEST_F(PageThumbnailTest, MediaLengthOfAPageComesFromItsLongestMedia)
{
    ASSERT_FALSE(testsupport::MakeTestMedia(media, "tone.wav", {testsupport::TestMediaKind::Wav, 2}).isEmpty());
    Picture("pic.png", Qt::red);
    auto manager = NewManager();
    auto page = Page("len", 100, 100, "colour:0");
    AddItem(*page, "pic.png", QRect(0, 0, 10, 10), 1);
    AddItem(*page, "tone.wav", QRect(0, 0, 10, 10), 2)->loopCount = 3;
    struct Case {
        int time;
        int expected;
    } cases[] = {{12, 12}, {-1, 0}, {0, 6}};
    // A time above 0 is taken as it is and a negative one gives 0. Only 0 looks at the media: the
    // sound of 2 seconds played 3 times gives 6, and the picture adds nothing.
    for (const Case& c : cases) {
        page->time = c.time;
        EXPECT_EQ(manager->GetPageMediaLength(*page), c.expected) << c.time;
    }
}

TEST(PageThumbnailProjects, ManagerOfAProjectUsesItsFolders)
{
    testsupport::tElsewhereFolder elsewhere;
    tVorlaneProject project(nullptr);
    project.guid = "G123";
    project.media = testsupport::MakeTempFolder("projmedia") + "/";
    auto manager = CreatePageThumbnailManager(nullptr, project, false, 96, 96);
    EXPECT_EQ(manager->Folder(), platform::ExeFolder() + "Thumbnails/G123/");
    EXPECT_EQ(manager->MediaCache()->CacheFolder(), platform::ExeFolder() + "LargeImageCache/G123/");
    EXPECT_EQ(manager->MediaCache()->MediaRoot(), project.media);
    // Stored relative, as the demo's: the media folder of the program folder, made there only.
    project.media = "thumbdemo\\media\\";
    manager = CreatePageThumbnailManager(nullptr, project, false, 96, 96);
    // A relative media path is joined to the program folder, with its backslashes turned into "/".
    EXPECT_EQ(manager->MediaCache()->MediaRoot(), platform::ExeFolder() + "thumbdemo/media/");
    // Making the manager has also created the media folder.
    EXPECT_TRUE(QFileInfo(platform::ExeFolder() + "thumbdemo/media").isDir());
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
}

}  // namespace
