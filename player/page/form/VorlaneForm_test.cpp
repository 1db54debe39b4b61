/*
 * Exercises the page form from its build to its release, in two styles. The fixture stores a page
 * in a test database, loads it back, shows it and probes pixels of the grabbed picture; the plain
 * tests hand the form a page made in memory and call its timer handlers directly. Both give the
 * form a recording host, whose callbacks append to lists and whose clock is a plain number, so a
 * test moves time by adding to that number and then calling the handler. Host, settings and
 * borrowed feed sources are held by pointer or reference and have to outlive the form. The
 * variable language is one object for the whole process, so tests that depend on its state install
 * their own before the form expands a text.
 */
#include "player/page/form/VorlaneForm.h"
#include "core/controls/forms/BitmapResources.h"
#include "core/controls/items/TransparentLabel.h"
#include "core/controls/items/TransparentShapes.h"
#include "core/lang/AdvancedEvents.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/testdata/DisplayItems.h"
#include "core/model/testdata/ModelDatabase.h"
#include "platform/files/Paths.h"
#include "player/PlayerVariables.h"
#include "player/debug/Toolbox.h"
#include "player/page/form/PageFeedSources.h"
#include "player/page/form/VorlaneDisplay.h"
#include "player/feeds/RSSCachingEngine.h"
#include "player/text/threaddedScroll.h"
#include "player/util/Int64List.h"
#include "testsupport/env/QtPrinters.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/BrokenFiles.h"
#include "testsupport/fixtures/GifWriter.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/screen/TextInk.h"

#include <QPointer>
#include <QTimer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct tLogLine {
    int code;
    QString text;
};

// A page form host that records what the form logs and posts, with a clock the test moves.
struct tRecordingHost {
    // Lines of both log callbacks in the order they came. Tests that run several cases on one host
    // clear this list between cases, because Texts compares everything collected so far.
    std::vector<tLogLine> lines;
    std::vector<quint32> posted;
    QStringList queued;
    // One entry for each AddUptime call, so a test can tell a page that reported zero milliseconds
    // from a page that reported nothing.
    std::vector<qint64> uptime;
    int closeControl = 0;
    // The form reads this through its Clock callback, so adding 2000 makes two seconds pass for
    // page time, pauses and transitions. Real QTimers do not follow it: a test either calls the
    // timer's handler itself or lets the event loop run on the real clock.
    qint64 now = 100000;
    QString helpers;          // the project's helpers folder; none when empty
    std::function<void(int code, const QString& text)> onLine;  // told of each line as it is logged

    // The callbacks capture this object's address, so it must neither move nor go away while a
    // form made from it lives; the form's destructor still logs and reports page time through
    // them. Members left unset here stay empty, and tests that need one add it to the returned
    // copy. ErrorPagesInARow stays null, which selects the count shared by the whole process.
    tPageFormHost Host()
    {
        tPageFormHost h;
        // The choice is made when Host() is called, so a test has to fill helpers before it makes
        // the form. Setting it afterwards leaves the form without the callback.
        if (!helpers.isEmpty())
            h.HelpersFolder = [this] { return helpers; };
        h.Log = [this](int code, const QString& text) {
            lines.push_back({code, text});
            // Runs after the line is stored and on the stack of the code that logged it. A test
            // can therefore act in the middle of a page's build, between two items, which the feed
            // cache test depends on.
            if (onLine)
                onLine(code, text);
        };
        // A copy of the same function: ordinary and verbose lines land in one list, told apart by
        // their code and not by the callback they came through.
        h.LogVerbose = h.Log;
        h.PostToControl = [this](quint32 m) { posted.push_back(m); };
        h.QueueBarcode = [this](const QString& key) { queued << key; };
        h.Clock = [this] { return now; };
        h.AddUptime = [this](qint64 ms) { uptime.push_back(ms); };
        h.CloseControl = [this] { ++closeControl; };
        return h;
    }
    // Returns the texts logged under one code, in order and with duplicates kept. Comparing the
    // result with a complete list therefore also proves that nothing further was logged under that
    // code.
    QStringList Texts(int code) const
    {
        QStringList out;
        for (const auto& l : lines)
            if (l.code == code)
                out << l.text;
        return out;
    }
};

// The item is named after its file, which is why the expected error lines show the file name where
// the item's name belongs, as in "Error showing control gone.png". With an empty file name the
// item has an empty name too.
std::unique_ptr<tDisplayItem> Media(const QString& file, int x, int y, int w, int h, int depth)
{
    auto item = MediaItem(file, x, y, w, h, depth);
    item->name = file;
    return item;
}

// A text file item named "headline" showing the file.
std::unique_ptr<tDisplayItem> TextFileItem(const QString& file, QRect at, int depth)
{
    auto item = MediaItem(QString(), at, depth);
    item->SetItemType(itTextFile);
    item->SetMediaFileName(file);
    item->name = "headline";
    return item;
}

// Red left half, blue right half.
QImage TwoColourPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The blue part takes the odd pixel: at width 5 red covers columns 0 and 1, blue 2 to 4. The
    // painter is a temporary, so painting has ended by the end of the statement and the image can
    // be returned.
    QPainter(&image).fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return image;
}

// Compares channel by channel and ignores alpha. With the default tolerance 247 still passes for
// 255. Callers widen it to 16 or 20 for blended transition frames and to 40 for the soft edges of
// letters.
bool Near(QRgb a, QColor b, int tolerance = 8)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Fixture for pages that pass through the database. The host, the settings and the media folder
// are members, so they outlive the forms a test holds in local variables; those forms keep a
// reference to the settings and call back into the host until they are destroyed.
class PageFormTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        ASSERT_TRUE(media.isValid());
        ASSERT_TRUE(TwoColourPicture(200, 100).save(media.filePath("two.png")));
        QImage mask(100, 100, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so the whole mask is made transparent before its
        // left half is painted. Used as a clip mask, the opaque half keeps the picture and the
        // transparent half cuts it away.
        mask.fill(Qt::transparent);
        QPainter(&mask).fillRect(0, 0, 50, 100, Qt::white);
        ASSERT_TRUE(mask.save(media.filePath("mask.png")));
        QFile gif(media.filePath("anim.gif"));
        ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
        // Two full frames that take their colour from the palette: green first, then yellow. The
        // page test expects green, because the picture is grabbed right after the show. The file
        // is flushed and closed when the QFile goes out of scope at the end of SetUp.
        gif.write(testsupport::MakeGif({20, 20}, {qRgb(0, 255, 0), qRgb(255, 255, 0)},
                                       {testsupport::SolidFrame({0, 0, 20, 20}, 0), testsupport::SolidFrame({0, 0, 20, 20}, 1)}));
    }

    // Saves the page, loads it back through a second session and shows it on a form of the given size.
    std::unique_ptr<TVorlaneFrm> Show(tVorlaneProduct& page, QSize size, bool preview = false,
                                      const std::function<void(TVorlaneFrm&)>& beforeShow = {})
    {
        // Saving comes first because the load below finds the page by its id. What the form shows
        // is therefore what survived storage, and later changes to the caller's page object do not
        // reach it.
        EXPECT_TRUE(page.Save());
        auto reader = NewSession();
        tVorlaneProduct* loaded = reader->LoadProduct(page.id);
        EXPECT_NE(loaded, nullptr);
        if (!loaded)
            return nullptr;
        auto form = std::make_unique<TVorlaneFrm>(host.Host(), settings);
        // The size has to be set before ShowPage, since items are placed and scaled to the form
        // while the page is built: a 400 x 200 page on an 800 x 400 form comes out doubled.
        form->resize(size);
        form->SetMediaFolder(media.path());
        form->SetPreview(preview);
        // The page passes from the reading session to the form, which owns its page through a
        // unique_ptr.
        form->SetProduct(reader->TakeOver(loaded));
        // The last moment before the build. Feed sources, the old page's picture and the
        // transition host are handed over here, because ShowPage already uses them.
        if (beforeShow)
            beforeShow(*form);
        form->ShowPage();
        // Grabbed as soon as the show returns, without serving further events. For a page that
        // comes in with a transition this is therefore the first frame of the run, not the
        // finished page. Another Show overwrites the picture, so it has to be probed before that.
        picture = form->grab().toImage();
        return form;
    }

    std::unique_ptr<tVorlaneProduct> NewPage(int w, int h, const QString& background)
    {
        auto page = std::make_unique<tVorlaneProduct>(session.get());
        // The caller owns the page through the unique_ptr, so it is taken off the session's
        // register here.
        session->UnregisterObject(page.get());
        page->pageId = "P1";
        page->title = "Welcome";
        page->width = w;
        page->height = h;
        // Ten seconds on a clock that stands still until a test moves it, so calling
        // PageTimerTimer without moving the clock refreshes texts and does not end the page.
        page->time = 10;
        page->background = background;
        return page;
    }

    QTemporaryDir media;
    tRecordingHost host;
    // The form keeps a reference, not a copy. A change made here after Show is seen by forms that
    // already exist.
    tSettingsValues settings;
    QImage picture;
};

// The page is half the form's size, so all probe points are page coordinates times two. The shape
// at 250,0 with 50 x 50 covers 500 to 600 by 0 to 100 and is probed at its middle, 550,50; the GIF
// at 350,0 with 20 x 20 covers 700 to 740 and is probed at 710,10.
TEST_F(PageFormTest, ARealPageIsDrawnScaledWithItsPicturesTextsShapesAndGifs)
{
    // The number after "colour:" carries red in its lowest byte: 255 is red, 65280 green. The
    // shape colours below use the same order, so 0x00FF00 is green and 0xFF0000 would be blue.
    auto page = NewPage(400, 200, "colour:255");
    page->AddItem(Media("two.png", 0, 0, 100, 50, 1));  // scaled 2x
    auto cropped = Media("two.png", 100, 0, 100, 50, 2);
    // Takes 100 source pixels off the left of the 200 pixel wide picture. What remains is blue and
    // is stretched over the item's box, page columns 100 to 200, which are form columns 200 to
    // 400.
    cropped->SetCrop({100, 0, 0, 0, false});           // only the blue half stays
    page->AddItem(std::move(cropped));
    auto masked = Media("two.png", 0, 100, 100, 100, 3);
    masked->SetClipParams("mask.png");                 // the right half of the panel is cut away
    page->AddItem(std::move(masked));
    auto shape = Media("", 250, 0, 50, 50, 4);
    shape->SetShapeMode();
    tShapeSettings s;
    s.kind = tShapeSettings::Rectangle;
    s.fillColour1 = 0x00FF00;  // green
    s.fillColour2 = 0x00FF00;
    s.borderOn = false;
    s.shadowOn = false;
    shape->SetShape(s);
    page->AddItem(std::move(shape));
    auto text = std::make_unique<tDisplayItem>();
    text->SetItemType(itText);
    text->SetText("Hello");
    QFont font("Liberation Sans");
    font.setPointSize(20);
    text->SetTextFormat(font, 0xFFFFFF, 0, false, tTextEffects{}, 0);
    text->x = 300;
    text->y = 100;
    text->w = 100;
    text->h = 50;
    text->depth = 5;
    text->name = "greeting";
    page->AddItem(std::move(text));
    page->AddItem(Media("anim.gif", 350, 0, 20, 20, 6));

    // Has to be off before the show: the page names no transition, and with this setting off none
    // is put in its place, so the picture grabbed by Show is the finished page.
    settings.HighQualityTransitions = false;
    auto form = Show(*page, {800, 400});
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->LoadError()) << host.Texts(885).join('|').toStdString();
    EXPECT_EQ(form->windowTitle(), "VORLANE - Welcome");
    EXPECT_EQ(form->Transition(), nullptr) << "transition 0 without quality shows at once";

    struct Probe {
        QPoint at;
        QColor colour;
        const char* what;
    } probes[] = {
        {{50, 50}, Qt::red, "left half of the scaled picture"},
        {{150, 50}, Qt::blue, "right half of the scaled picture"},
        {{210, 50}, Qt::blue, "the cropped picture starts with its blue half"},
        {{390, 50}, Qt::blue, "and ends with it"},
        {{50, 300}, Qt::red, "the masked picture keeps its left half"},
        {{150, 300}, Qt::red, "the cut-away half shows the page colour"},
        {{550, 50}, Qt::green, "the shape"},
        {{710, 10}, Qt::green, "the first GIF frame"},
        {{450, 300}, Qt::red, "bare page"},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(Near(picture.pixel(p.at), p.colour)) << p.what << " " << std::hex << picture.pixel(p.at);
    // The masked picture's right half would be blue were it not cut away.
    EXPECT_FALSE(Near(picture.pixel(150, 300), Qt::blue));

    // Counts pixels close to white in the text's scaled box: page 300,100 with 100 x 50 becomes
    // form 600 to 800 by 200 to 300. The low threshold proves that letters were drawn without
    // depending on how a font is rasterised.
    int white = 0;
    for (int y = 200; y < 300; ++y)
        for (int x = 600; x < 800; ++x)
            white += Near(picture.pixel(x, y), Qt::white, 40);
    EXPECT_GT(white, 20) << "the text is drawn in its scaled box";

    // One entry per item that has a file, in the order of the items and with repeats kept. The
    // shape and the text have no file and are absent, and the clip mask is not listed either.
    EXPECT_EQ(form->PlayPauseFileList(), (QStringList{"two.png", "two.png", "two.png", "anim.gif"}));
    EXPECT_EQ(form->MediaControlCount(), 1);
    EXPECT_EQ(form->CountedMediaPlaying(), 1) << "the GIF counts; pictures, texts and shapes do not";
    EXPECT_EQ(host.Texts(715), QStringList{"Hello"});
    EXPECT_EQ(host.Texts(906), (QStringList{"two.png", "two.png", "two.png", "anim.gif"}));
}

// Draws the same letters at three point sizes and compares the height of their ink with a
// reference for that font and size, within one pixel. Page and form have the same size, so no
// scaling can hide a wrong font height. The letter H has a flat top and foot, so its ink height is
// the capital height.
TEST_F(PageFormTest, ATextIsPlayedAtTheHeightItsFontGivesItAsTheDesignerDrawsIt)
{
    // A page of the screen's size, one page pixel per pixel, as the designer shows it.
    auto page = NewPage(600, 450, "colour:0");
    const int sizes[] = {12, 20, 36};
    for (int i = 0; i < 3; ++i) {
        auto text = std::make_unique<tDisplayItem>();
        text->SetItemType(itText);
        text->SetText("HHHH");
        QFont font("Liberation Sans");
        font.setPointSize(sizes[i]);
        text->SetTextFormat(font, 0xFFFFFF, 0, false, tTextEffects{}, 0);
        text->x = 100;
        // The boxes start at 10, 160 and 310 and are 120 high, so they do not overlap and the ink
        // measured below belongs to one text alone.
        text->y = 10 + 150 * i;
        text->w = 400;
        text->h = 120;
        text->depth = i + 1;
        text->name = "text " + QString::number(i);
        page->AddItem(std::move(text));
    }
    auto form = Show(*page, {600, 450});
    ASSERT_TRUE(form);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(sizes[i]);
        const QRect ink = testsupport::LightInk(picture, QRect(100, 10 + 150 * i, 400, 120));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.height(), testsupport::InkHeight("Liberation Sans", sizes[i], "HHHH"), 1);
    }
}

// The page asks for transition 3, and the effect is made, but no old picture is handed over. The
// show therefore has nothing to blend from, and the grabbed picture already holds the background,
// doubled from 200 x 100 to 400 x 200.
TEST_F(PageFormTest, APictureBackgroundFillsThePageUnderItsItems)
{
    auto page = NewPage(200, 100, "two.png");
    page->transin = 3;
    page->transtime = 500;
    auto form = Show(*page, {400, 200});
    ASSERT_TRUE(form);
    EXPECT_NE(form->Transition(), nullptr) << "the page's transition is ready for the show";
    EXPECT_TRUE(Near(picture.pixel(50, 100), Qt::red));
    EXPECT_TRUE(Near(picture.pixel(350, 100), Qt::blue));
    EXPECT_FALSE(form->LoadError());
}

// Runs the same broken page twice. With page errors ignored, the missing file costs its own item
// and the build goes on. Without that, the page counts as broken: it stays black, one 756 line
// reports it, and the ErrorCloseNOW timer is started to end it. The 885 line is the same in both
// cases.
TEST_F(PageFormTest, AMissingMediaFileIsLoggedAndTheFormStillShows)
{
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        // The host serves both runs, so the lines of the first must go before those of the second
        // are compared.
        host.lines.clear();
        auto page = NewPage(200, 100, "colour:65280");
        page->SetPageErrors(ignore);
        page->AddItem(Media("gone.png", 0, 0, 50, 50, 1));
        page->AddItem(Media("two.png", 100, 0, 100, 100, 2));
        auto form = Show(*page, {200, 100});
        ASSERT_TRUE(form);
        EXPECT_EQ(host.Texts(885), QStringList{QString::number(page->id) + "-P1-Welcome - Error showing control gone.png (Graphic - No such file or directory) - File: "
                                               + media.filePath("gone.png")});
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle(), "VORLANE - Welcome");
        if (ignore) {
            EXPECT_FALSE(form->LoadErrorSeenAtShow());
            EXPECT_TRUE(Near(picture.pixel(25, 25), Qt::green)) << "the missing picture leaves the page colour";
            EXPECT_TRUE(Near(picture.pixel(175, 50), Qt::blue)) << "later items are still built";
            EXPECT_FALSE(form->ErrorCloseNOW->isActive());
        } else {
            EXPECT_TRUE(form->LoadErrorSeenAtShow());
            EXPECT_TRUE(Near(picture.pixel(175, 50), Qt::black)) << "a broken page stays black";
            EXPECT_EQ(host.Texts(756).size(), 1);
            EXPECT_TRUE(form->ErrorCloseNOW->isActive());
            // Emptied so that the comparison covers just what the timer's handler posts: 1124, the
            // same message a page posts when its time runs out.
            host.posted.clear();
            form->ErrorCloseNOWTimer();
            EXPECT_EQ(host.posted, std::vector<quint32>{1124});
        }
    }
}

// Media names that lead to a pipe or to a device are refused at once, never read: each is an error
// of its page whose lines name the item and its file. An outline of more points than a shape may
// have is refused the same way, before it is built, and so is a picture whose header claims more
// pixels than may be decoded.
TEST_F(PageFormTest, ItemsThatAreNotFilesOrTooLargeToBuildAreRefusedWithTheirItemAndFileNamed)
{
    // The names the items use are relative to this folder; the expected log lines show the full
    // path that results from joining the two.
    const QString folder = media.path() + u'/';
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "zero.png"));
    // Opening a pipe for reading blocks until someone opens it for writing, and reading the linked
    // device yields bytes without end. A build that tried either would not return by itself, which
    // is why the file's kind has to be checked before it is opened.
    for (const char* pipe : {"pipe.png", "pipe.gif", "pipe.txt"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder + pipe).constData(), 0600), 0);
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // The sizes are claimed in the header, and the expected message follows from them at four
    // bytes a pixel, rounded up to whole megabytes of 1048576 bytes: 30000 x 30000 x 4 is 3433.2,
    // reported as 3434, and 65000 x 65000 x 4 is 16117.1, reported as 16118.
    ASSERT_TRUE(write(folder + "wide.png", testsupport::OversizedPng(QSize(30000, 30000))));
    ASSERT_TRUE(write(folder + "tall.jpg", testsupport::OversizedJpeg(QSize(65000, 65000))));
    // The most a picture may take, as the image readers are set.
    const QString limit = QString::number(QImageReader::allocationLimit());
    // A reader stuck on a pipe is freed by a writer, so that a fault fails the test instead of
    // hanging it.
    std::atomic<bool> done{false};
    // Sleeps in short steps for up to 10 s, or until the test is done. After that it opens the
    // pipes for writing without blocking: this fails at once where nobody reads and succeeds where
    // a reader is stuck, and closing the pipe again gives that reader its end of file. A build
    // stuck early in the test is thus released too late for the 8 s limit and fails it.
    std::thread freer([&] {
        for (int i = 0; i < 200 && !done; ++i)
            QThread::msleep(50);
        while (!done) {
            for (const char* pipe : {"pipe.png", "pipe.gif", "pipe.txt"})
                if (const int fd = ::open(QFile::encodeName(folder + pipe).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close(fd);
            QThread::msleep(20);
        }
    });
    // Ends and joins the thread however the test is left, including the early return of a failed
    // ASSERT. Destroying a thread that is still joinable would terminate the process. It is
    // declared after the flag and the thread, so it is destroyed before them.
    struct tFinish {
        std::atomic<bool>& done;
        std::thread& freer;
        ~tFinish()
        {
            done = true;
            freer.join();
        }
    } finish{done, freer};

    const auto named = [](std::unique_ptr<tDisplayItem> item, const QString& name) {
        item->name = name;
        return item;
    };
    // After the leading "0" the list holds pairs of coordinates. The loop runs up to and including
    // the limit, so the outline has exactly one point too many.
    QStringList beyond{"0"};
    for (int i = 0; i <= tTransparentShape::kMaxCustomPoints; ++i)
        beyond << QString::number(i % 50) << QString::number(i % 37);
    auto shape = named(MediaItem("", 0, 0, 100, 50, 1), "outline");
    shape->SetShapeMode();
    tShapeSettings custom;
    custom.kind = tShapeSettings::Custom;
    shape->SetShape(custom);
    shape->SetCustomShape(beyond);
    // An empty item means that the background is the thing at fault. The item is cloned onto the
    // page, so the case keeps its own.
    const struct {
        const char* background;
        std::shared_ptr<tDisplayItem> item;
        // The start of the line, the page's id, is known only after the page is saved, so it is
        // put in front when the line is compared.
        QString line;  // after the page's id
        // How the 756 line names the culprit: the item's name, or "item 1" by position when it has
        // none, then the file as the item stores it, not the full path. The background is called
        // "page background", and a shape without a file is named alone.
        QString pageLine;
    } cases[] = {
        {"", named(MediaItem("zero.png", 0, 0, 50, 50, 1), "logo"),
         "-P1-Welcome - Error showing control logo (Graphic - not a regular file: a device) - File: " + folder + "zero.png",
         "logo - File: zero.png"},
        {"", named(MediaItem("pipe.png", 0, 0, 50, 50, 1), ""),
         "-P1-Welcome - Error showing control item 1 (Graphic - not a regular file: a pipe) - File: " + folder + "pipe.png",
         "item 1 - File: pipe.png"},
        {"", named(MediaItem("pipe.gif", 0, 0, 50, 50, 1), "anim"),
         "-P1-Welcome - Error showing control anim (GIF - not a regular file: a pipe) - File: " + folder + "pipe.gif",
         "anim - File: pipe.gif"},
        {"", TextFileItem("pipe.txt", {0, 0, 100, 50}, 1),
         "-P1-Welcome - Error showing text file \"pipe.txt\" in headline - not a regular file: a pipe - File: " + folder + "pipe.txt",
         "headline - File: pipe.txt"},
        {"zero.png", nullptr,
         "-P1-Welcome - Error showing control page background (Graphic - not a regular file: a device) - File: " + folder + "zero.png",
         "page background - File: zero.png"},
        {"", named(MediaItem("wide.png", 0, 0, 50, 50, 1), "wide"),
         "-P1-Welcome - Error showing control wide (Graphic - too large to decode: 30000 x 30000 pixels would take 3434 MB, "
         "more than the " + limit + " MB a picture may take) - File: " + folder + "wide.png",
         "wide - File: wide.png"},
        {"", named(MediaItem("tall.jpg", 0, 0, 50, 50, 1), "tall"),
         "-P1-Welcome - Error showing control tall (Graphic - too large to decode: 65000 x 65000 pixels would take 16118 MB, "
         "more than the " + limit + " MB a picture may take) - File: " + folder + "tall.jpg",
         "tall - File: tall.jpg"},
        {"", std::move(shape),
         QStringLiteral("-P1-Welcome - Error showing control outline (Shape - custom shape of %1 points, more than the %2 a shape may have)")
             .arg(tTransparentShape::kMaxCustomPoints + 1)
             .arg(tTransparentShape::kMaxCustomPoints),
         "outline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        host.lines.clear();
        auto page = NewPage(200, 100, QString::fromLatin1(c.background));
        if (c.item)
            page->AddItem(c.item->Clone());
        // Started before Show, so the limit covers saving, loading and building the page, wherever
        // a wait might occur.
        QElapsedTimer took;
        took.start();
        auto form = Show(*page, {200, 100});
        ASSERT_TRUE(form);
        EXPECT_LT(took.elapsed(), 8000) << "nothing waited for a pipe";
        EXPECT_EQ(host.Texts(885), QStringList{QString::number(page->id) + c.line});
        EXPECT_TRUE(form->LoadErrorSeenAtShow());
        // Character 250 separates the page's key from the message, as it separates key and
        // milliseconds in the proof-of-play line.
        EXPECT_EQ(host.Texts(756), QStringList{"P1" + QString(QChar(250)) + "An item on this page had an error: " + c.pageLine});
        EXPECT_TRUE(form->ErrorCloseNOW->isActive()) << "the page ends as a broken page";
    }
}

// A full-screen page of two shapes with the most points an outline may have, each zig-zagging
// across the page so that every row crosses thousands of edges, builds quickly and plays.
TEST_F(PageFormTest, ShapesOfTheMostPointsBuildQuicklyHoweverTheirOutlinesCross)
{
    // Coordinates count from the middle of the 1920 x 1080 shape. x climbs evenly from -960
    // towards 960 while y jumps between -540 and 539, so each edge spans the full height and a row
    // is crossed by almost all edges. That is the costly case for turning an outline into a
    // region.
    QStringList zigzag{"0"};
    for (int i = 0; i < tTransparentShape::kMaxCustomPoints; ++i)
        zigzag << QString::number(i * 1920.0 / tTransparentShape::kMaxCustomPoints - 960)
               << QString::number(i % 2 ? 539 : -540);
    auto page = NewPage(1920, 1080, "");
    for (int depth : {1, 2}) {
        auto shape = MediaItem("", 0, 0, 1920, 1080, depth);
        shape->SetShapeMode();
        tShapeSettings custom;
        custom.kind = tShapeSettings::Custom;
        // The second shape also casts a shadow, so the time limit covers the outline with and
        // without one.
        custom.shadowOn = depth == 2;
        shape->SetShape(custom);
        shape->SetCustomShape(zigzag);
        page->AddItem(std::move(shape));
    }
    QElapsedTimer took;
    took.start();
    auto form = Show(*page, {1920, 1080});
    ASSERT_TRUE(form);
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_FALSE(form->LoadErrorSeenAtShow());
    EXPECT_TRUE(host.Texts(885).isEmpty());
    const auto shapes = form->findChildren<tTransparentShape*>();
    ASSERT_EQ(shapes.size(), 2);
    for (const tTransparentShape* shape : shapes) {
        // A quick build would also result from giving the outline up, so the test checks that each
        // shape really has a region and that it is not empty.
        ASSERT_TRUE(shape->WindowRegion().has_value());
        EXPECT_FALSE(shape->WindowRegion()->isEmpty());
    }
}

// An item whose size or place is out of range is left out with one 885 line, but unlike a missing
// file it is no load error: the page does not break and its next item is built, without asking for
// page errors to be ignored. The numbers in the line are the stored ones, before scaling.
TEST_F(PageFormTest, ItemsOutOfRangeAreLoggedAndTheRestPlays)
{
    const struct {
        int x, y, w, h;
    } cases[] = {
        {0, 0, -50, 50},          // a negative size
        {0, 0, 100000, 50},       // wider than any picture may be
        {2000000000, 0, 50, 50},  // past where window coordinates end
        {-40000, 0, 50, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        host.lines.clear();
        auto page = NewPage(200, 100, "colour:65280");
        page->AddItem(Media("two.png", c.x, c.y, c.w, c.h, 1));
        page->AddItem(Media("two.png", 100, 0, 100, 100, 2));
        auto form = Show(*page, {200, 100});
        ASSERT_TRUE(form);
        EXPECT_EQ(host.Texts(885), QStringList{QString::number(page->id) + "-P1-Welcome - Error showing control two.png "
                                               + QStringLiteral("(size or place out of range: %1,%2 %3 x %4)").arg(c.x).arg(c.y).arg(c.w).arg(c.h)
                                               + " - File: " + media.filePath("two.png")});
        EXPECT_FALSE(form->LoadError());
        EXPECT_TRUE(Near(picture.pixel(25, 25), Qt::green)) << "nothing drawn for the item left out";
        EXPECT_TRUE(Near(picture.pixel(175, 50), Qt::blue)) << "the next item plays";
    }
}

// WebM, Matroska and Ogg video are video items; a file whose extension names no kind of media
// is logged as an item that could not be shown, and the page plays on without it.
TEST_F(PageFormTest, VideoFilesOfEveryContainerPlayAndAFileOfNoKnownKindIsLogged)
{
    const testsupport::TestMediaSpec webm{testsupport::TestMediaKind::WebM, 2, 64, 48, 10, false};
    const testsupport::TestMediaSpec ogg{testsupport::TestMediaKind::Ogg, 2, 64, 48, 10, false};
    ASSERT_FALSE(testsupport::MakeTestMedia(media.path(), "clip.webm", webm).isEmpty());
    // WebM is a profile of Matroska, so a plain copy under the other extension is a valid Matroska
    // file.
    ASSERT_TRUE(QFile::copy(media.filePath("clip.webm"), media.filePath("clip.mkv")));
    ASSERT_FALSE(testsupport::MakeTestMedia(media.path(), "clip.ogv", ogg).isEmpty());
    // The content is a perfectly readable picture; what makes the file unknown is its extension.
    // The kind of an item's media is thus taken from the name and not from the bytes.
    ASSERT_TRUE(QFile::copy(media.filePath("two.png"), media.filePath("notes.docx")));
    auto page = NewPage(200, 100, "colour:65280");
    page->AddItem(Media("clip.webm", 0, 0, 40, 30, 1));
    page->AddItem(Media("clip.mkv", 50, 0, 40, 30, 2));
    page->AddItem(Media("clip.ogv", 100, 0, 40, 30, 3));
    page->AddItem(Media("notes.docx", 0, 50, 50, 50, 4));
    page->AddItem(Media("two.png", 100, 50, 100, 50, 5));
    auto form = Show(*page, {200, 100});
    ASSERT_TRUE(form);
    EXPECT_EQ(host.Texts(885), QStringList{QString::number(page->id) +
                                           "-P1-Welcome - Error showing control notes.docx (unknown file type) - File: " + media.filePath("notes.docx")});
    EXPECT_FALSE(form->LoadError());
    EXPECT_EQ(form->MediaControlCount(), 3) << "each video is a medium of its page";
    for (const char* video : {"clip.webm", "clip.mkv", "clip.ogv"})
        EXPECT_TRUE(form->PlayPauseFileList().contains(video)) << video;
    EXPECT_FALSE(form->PlayPauseFileList().contains("notes.docx"));
    EXPECT_TRUE(Near(picture.pixel(25, 75), Qt::green)) << "nothing is drawn for the unknown file";
    EXPECT_TRUE(Near(picture.pixel(175, 75), Qt::blue)) << "later items are still built";
    form->FreeMedia();
}

// The text file goes the same way as a typed text: its content becomes the label's text and the
// 715 line, and its file name goes into the 906 line. A missing file breaks the page like a
// missing picture, and the label checks are then skipped.
TEST_F(PageFormTest, ATextFileItemShowsTheTextOfItsFile)
{
    QFile news(media.filePath("news.txt"));
    ASSERT_TRUE(news.open(QIODevice::WriteOnly));
    news.write("Fresh news");
    // Closes the file so the text is flushed to disk before the page reads it.
    news.close();
    const struct {
        const char* file;
        bool broken;
    } cases[] = {{"news.txt", false}, {"gone.txt", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        host.lines.clear();
        auto page = NewPage(200, 100, "colour:0");
        page->AddItem(TextFileItem(QString::fromLatin1(c.file), {0, 0, 200, 50}, 1));
        auto form = Show(*page, {200, 100});
        ASSERT_TRUE(form);
        EXPECT_EQ(form->LoadErrorSeenAtShow(), c.broken);
        EXPECT_EQ(host.Texts(756).size(), c.broken ? 1 : 0);
        if (c.broken)
            continue;
        const auto labels = form->findChildren<tTransparentOverlayLabel*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.first()->Text(), "Fresh news");
        EXPECT_EQ(host.Texts(715), QStringList{"Fresh news"});
        EXPECT_EQ(host.Texts(906), QStringList{"news.txt"});
    }
}

// A file a person picked outside the media folder is stored with its full name and shows from
// where it lies, as item, background and text file; a relative name still never leaves the folder.
TEST_F(PageFormTest, FilesNamedByTheirFullNameShowFromWhereTheyLie)
{
    const QString picked = testsupport::MakeTempFolder("picked");
    ASSERT_TRUE(TwoColourPicture(200, 100).save(picked + "/two.png"));
    QImage yellow(50, 50, QImage::Format_RGB32);
    yellow.fill(Qt::yellow);
    ASSERT_TRUE(yellow.save(picked + "/back.png"));
    // The file really exists one level above the media folder. The item naming it is thus refused
    // because it leaves the folder, not because nothing is found there.
    ASSERT_TRUE(yellow.save(media.filePath("../outside.png")));
    QFile news(picked + "/news.txt");
    ASSERT_TRUE(news.open(QIODevice::WriteOnly));
    news.write("Picked news");
    news.close();

    auto page = NewPage(400, 200, picked + "/back.png");
    // The refused item is an error of the page. With page errors ignored the page is still built,
    // so the files named in full can be probed beside it.
    page->SetPageErrors(true);
    page->AddItem(Media(picked + "/two.png", 0, 0, 200, 100, 1));
    page->AddItem(Media("..\\outside.png", 200, 100, 100, 100, 2));
    // The same full name with all its slashes turned into backslashes, which must still be
    // recognised as a full name and lead to the file.
    page->AddItem(TextFileItem(QString(picked + "/news.txt").replace('/', '\\'), {250, 0, 150, 50}, 3));
    auto form = Show(*page, {400, 200});
    ASSERT_TRUE(form);
    EXPECT_TRUE(Near(picture.pixel(50, 50), Qt::red)) << "the picked picture";
    EXPECT_TRUE(Near(picture.pixel(150, 50), Qt::blue));
    EXPECT_TRUE(Near(picture.pixel(50, 150), Qt::yellow)) << "the picked background";
    EXPECT_TRUE(Near(picture.pixel(250, 150), Qt::yellow)) << "the background where the refused item would be";
    EXPECT_EQ(host.Texts(715), QStringList{"Picked news"});
    EXPECT_EQ(host.Texts(885),
              QStringList{QString::number(page->id) +
                          "-P1-Welcome - Error showing control ..\\outside.png (Graphic) - File: ..\\outside.png (outside its folder)"});
}

TEST(PageEvents, LeavingAPageRunsItsExitScriptThenTheTimeOutScriptOfItsEnd)
{
    auto language = std::make_unique<tPlayerVariableLanguage>();
    // The language's sink writes here through a reference, so this list must stay alive as long as
    // that language is installed.
    QStringList tools;
    language->ToolsSink = [&](const QString& line) { tools << line; };
    lang::VariableLanguage::SetInstance(std::move(language));
    // The exit script runs whenever a page is left. The time-out script becomes pending when the
    // page ends by itself, so a page replaced earlier leaves without it.
    const struct {
        const char* what;
        bool ended;
        QStringList lines;
    } cases[] = {
        {"a page whose time ran out", true,
         {"Actions: On Exit - $$left=P1", "Actions: On Timeout/Click - $$timedout=yes"}},
        {"a page replaced before its end", false, {"Actions: On Exit - $$left=P1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tools.clear();
        // User variables belong to the language, which both cases share. Without the reset, "yes"
        // from the first case would still be there in the second.
        lang::VariableLanguage::Instance().UserVariables.SetValue("timedout", "no");
        tSettingsValues settings;
        tRecordingHost host;
        TVorlaneFrm form(host.Host(), settings);
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->time = 1;
        page->pageId = "P1";
        page->exitEvents.SetText("$$left=P1");
        page->timeoutEvents.SetText("$$timedout=yes");
        form.SetProduct(std::move(page));
        form.StartMedia();
        if (c.ended) {
            // Two seconds pass on a page of one second. The handler posts the request for the next
            // page and stores the time-out script as pending; running it is left to
            // RunLeavingScripts.
            host.now += 2000;
            form.PageTimerTimer();
            ASSERT_EQ(host.posted, std::vector<quint32>{1124});
            EXPECT_EQ(form.PendingEventScript().Lines(), QStringList{"$$timedout=yes"});
        }
        EXPECT_TRUE(tools.isEmpty()) << "nothing runs before the page change leaves the page";
        form.RunLeavingScripts();
        EXPECT_EQ(tools, c.lines);
        EXPECT_EQ(lang::VariableLanguage::Instance().UserVariables.GetValue("timedout"), c.ended ? "yes" : "no");
        // The pending script is emptied once it has run, so leaving the page again could not run
        // it a second time.
        EXPECT_TRUE(form.PendingEventScript().Lines().isEmpty());
    }
    // The sink of the installed language refers to a local list of this test, so a plain language
    // replaces it before the list goes out of scope.
    lang::VariableLanguage::SetInstance(std::make_unique<lang::VariableLanguage>());
}

TEST(PagePreview, APagePreviewMakesItsOwnToolboxRunsItsEntryScriptAndClosesWithIt)
{
    // Without a sink of their own, assignments are listed in the Toolbox.
    lang::VariableLanguage::SetInstance(std::make_unique<tPlayerVariableLanguage>());
    // Runs an ordinary preview and a sign-off preview. They differ in the Toolbox's title and the
    // caption of its button; the entry script, the placement and the closing are the same.
    for (bool signOff : {false, true}) {
        SCOPED_TRACE(signOff);
        tSettingsValues settings;
        tRecordingHost host;
        TVorlaneFrm form(host.Host(), settings);
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->time = 1;
        page->entryEvents.SetText("$$greeting=hello");
        form.SetProduct(std::move(page));
        form.SetPreview(true);
        form.SetSignOff(signOff);
        form.ShowPage();
        TTools* toolbox = form.OwnToolbox();
        ASSERT_NE(toolbox, nullptr);
        EXPECT_EQ(TTools::Current(), toolbox);
        EXPECT_TRUE(toolbox->isVisible());
        EXPECT_EQ(toolbox->windowTitle(), signOff ? "Page Sign-off Preview" : "Toolbox");
        EXPECT_EQ(toolbox->Button1->text(), signOff ? "Ok, Close Page" : "Close Preview Window");
        // The Toolbox sits in the form's upper right corner, its right edge 20 pixels inside the
        // form's and its top 20 pixels below the form's.
        EXPECT_EQ(toolbox->x() + toolbox->width(), form.x() + form.width() - 20);
        EXPECT_EQ(toolbox->y(), form.y() + 20);
        EXPECT_EQ(lang::VariableLanguage::Instance().UserVariables.GetValue("greeting"), "hello");
        const QStringList lines = toolbox->Lines();
        ASSERT_EQ(lines.size(), 2);
        // The end of the line is compared because the Toolbox puts something of its own in front
        // of the text. The order matters too: the entry script runs before the page is reported as
        // started.
        EXPECT_TRUE(lines[0].endsWith(" Actions: On Entry - $$greeting=hello")) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].endsWith(" Page Started.")) << lines[1].toStdString();

        // Closing the Toolbox closes the page it belongs to.
        toolbox->close();
        QElapsedTimer waited;
        waited.start();
        // Closing the Toolbox reaches the page through the event loop, so events are served until
        // the page is hidden. The two-second limit turns a page that stays open into a failed
        // check instead of a hang.
        while (form.isVisible() && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(host.posted.empty()) << "a preview asks the player for nothing";
    }
    lang::VariableLanguage::SetInstance(std::make_unique<lang::VariableLanguage>());
}

// The scales are 1920 / 1024 = 1.875 across and 1080 / 768 = 1.40625 down. The shape at 512,384
// lands at 960,540. Its 100 pixels become 187.5, halfway and rounded to the even 188, and 140.625,
// rounded to 141.
TEST(PageScaling, HalvesRoundToEvenAndEachAxisScalesOnItsOwn)
{
    const std::pair<double, int> rounding[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}, {2.6, 3}};
    for (auto [v, want] : rounding)
        EXPECT_EQ(RoundHalfEven(v), want) << v;

    // A 1024 x 768 design on 1920 x 1080.
    tSettingsValues settings;
    tRecordingHost host;
    TVorlaneFrm form(host.Host(), settings);
    form.resize(1920, 1080);
    tVorlaneProduct page(nullptr);
    page.width = 1024;
    page.height = 768;
    auto shape = Media("", 512, 384, 100, 100, 1);
    shape->SetShapeMode();
    page.AddItem(std::move(shape));
    auto flat = Media("", 10, 10, 100, 100, 1);  // design height 0 below: vertical scale 1
    flat->SetShapeMode();
    QWidget* panel = PreparePageItem(page, 0, form, 0, QString(), nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(960, 540, 188, 141)) << "187.5 rounds to 188, 140.625 to 141";
    // A design height of 0 gives no vertical scale to compute, so 1 is used. The second item keeps
    // its y of 10 and its height of 100, while across it is still scaled: 10 x 1.875 = 18.75 gives
    // 19.
    page.height = 0;
    page.AddItem(std::move(flat));
    panel = PreparePageItem(page, 1, form, 0, QString(), nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(19, 10, 188, 100));
}

TEST(PictureScaling, ModesCropAndNearSizes)
{
    const QImage source = TwoColourPicture(200, 100);
    const tCropRecord none;
    // Takes 100 pixels off the left of the 200 pixel wide source, leaving the blue 100 x 100 half.
    // Placed at 100 x 100 it needs no scaling, so its pixels are compared exactly and not within a
    // tolerance.
    const tCropRecord rightHalf{100, 0, 0, 0, 0};
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // A crop to exactly the placed size is a plain copy in every mode.
        const QImage copy = ScalePicture(mode, source, 100, 100, &rightHalf);
        ASSERT_EQ(copy.size(), QSize(100, 100));
        EXPECT_EQ(copy.pixel(0, 0), QColor(Qt::blue).rgb());
        EXPECT_EQ(copy.pixel(99, 99), QColor(Qt::blue).rgb());
        // Doubles the picture. The probes lie 10 pixels from the outer edges, far from the red and
        // blue seam, where a filter mixes the two colours.
        const QImage big = ScalePicture(mode, source, 400, 200, &none);
        ASSERT_EQ(big.size(), QSize(400, 200));
        EXPECT_TRUE(Near(big.pixel(10, 100), Qt::red));
        EXPECT_TRUE(Near(big.pixel(390, 100), Qt::blue));
    }
    EXPECT_TRUE(ScalePicture(3, source, 10, 10, &none).isNull()) << "unknown modes do nothing";
    // Under 16 pixels off in both directions, the filter mode stretches plainly.
    const QImage photo = TwoColourPicture(1920, 1080);
    // The target is 10 and 5 pixels smaller than the source, both under the limit of 16, so mode 2
    // takes the path of mode 0 and the two results are equal pixel for pixel.
    EXPECT_EQ(ScalePicture(2, photo, 1910, 1075, &none), ScalePicture(0, photo, 1910, 1075, &none));
}

// The result is where the whole medium lies inside its panel, so that the part left by the crop
// exactly fills the panel. Each axis is scaled by panel size / visible size. With 120 cropped off
// the top of 480, 360 remain visible in a panel of 300: the medium becomes 480 x 300 / 360 = 400
// high and starts at -120 x 300 / 360 = -100.
TEST(PictureScaling, CropRectanglesOfInnerControls)
{
    struct Case {
        tCropRecord crop;
        QSize media, panel;
        QRect want;
    } cases[] = {
        {{0, 0, 0, 0, 0}, {640, 480}, {320, 240}, QRect(0, 0, 320, 240)},
        {{160, 0, 160, 0, 0}, {640, 480}, {320, 240}, QRect(-160, 0, 640, 240)},
        // A panel smaller than the media: the margin shrinks with it, the visible part fills the panel.
        {{0, 120, 0, 0, 0}, {640, 480}, {300, 300}, QRect(0, -100, 300, 400)},
        {{64, 0, 0, 0, 0}, {640, 480}, {1152, 480}, QRect(-128, 0, 1280, 480)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeCropRect(c.crop, c.media, c.panel), c.want);
}

// A control that records its calls and may fail.
class tFakeMedia : public tPageMedia {
public:
    // The control keeps a reference to the caller's list, so that list has to live until the
    // control is freed.
    tFakeMedia(QStringList& calls, QString name, bool fails) : calls_(calls), name_(std::move(name)), fails_(fails) {}
    void Play() override { Record("play"); }
    void Pause(bool) override { Record("pause"); }
    void Stop(bool, bool) override { Record("stop"); }
    void SetPosition(qint64 ms) override { Record("seek " + QString::number(ms)); }

private:
    void Record(const QString& what)
    {
        // The call is noted before the failure is thrown, so the list shows that a failing control
        // was reached and whether the controls after it were reached too.
        calls_ << name_ + ":" + what;
        if (fails_)
            throw std::runtime_error("control failed");
    }
    QStringList& calls_;
    QString name_;
    bool fails_;
};

// The control in the middle throws from each call. Start, pause and stop go on to the next control
// regardless, which shows in "c" appearing after "b". Otherwise a medium behind a failing one
// would keep playing after its page is gone.
TEST(PageMedia, OneFailingControlNeverLeavesTheOthersPlaying)
{
    tSettingsValues settings;
    tRecordingHost host;
    TVorlaneFrm form(host.Host(), settings);
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->pageId = "P9";
    form.SetProduct(std::move(page));
    QStringList calls;
    form.AddMediaControl(std::make_unique<tFakeMedia>(calls, "a", false));
    form.AddMediaControl(std::make_unique<tFakeMedia>(calls, "b", true));
    form.AddMediaControl(std::make_unique<tFakeMedia>(calls, "c", false));
    form.AddPlayedFile("clip.mp4");
    form.StartMedia();
    EXPECT_EQ(calls, (QStringList{"a:play", "b:play", "c:play"}));
    form.PauseTheMedia(true);
    EXPECT_TRUE(form.MediaPaused());
    // The calls of the start and the pause are dropped, so the next comparison covers the stop
    // alone.
    calls.clear();
    form.StopMedia(true, true);
    EXPECT_EQ(calls, (QStringList{"a:stop", "b:stop", "c:stop"}));
    EXPECT_TRUE(form.MediaStopped());
    EXPECT_EQ(host.Texts(907), QStringList{"clip.mp4"}) << "a paused page still logs its stop";
    // Frees the controls and empties the list they were kept in, so the second call finds nothing
    // to do. It also releases the references the controls hold to the call list, which is declared
    // after the form and destroyed before it.
    form.FreeMedia();
    EXPECT_EQ(form.MediaControlCount(), 0);
    calls.clear();
    form.FreeMedia();
    EXPECT_TRUE(calls.isEmpty()) << "the second FreeMedia frees nothing";
}

// The page starts at 100000, pauses at 103000 and resumes at 108000. Resuming moves the start time
// forward by the 5000 ms of the pause, to 105000, so the time shown is still 3000 ms and the page
// neither ends early nor reports the pause as play time.
TEST(PageMedia, PausingKeepsTheShownTimeOutOfThePause)
{
    tSettingsValues settings;
    tRecordingHost host;
    TVorlaneFrm form(host.Host(), settings);
    form.SetProduct(std::make_unique<tVorlaneProduct>(nullptr));
    form.StartMedia();
    const qint64 start = form.PageStartTime();
    host.now += 3000;
    form.PauseTheMedia(false);
    host.now += 5000;
    form.StartMedia();
    EXPECT_EQ(form.PageStartTime(), start + 5000);
}

// Each case starts a page, moves the clock and calls the page timer's handler once. The result is
// read from the messages posted, the pages queued, the ending flag and the hold timer. Where the
// time-out action has nothing it can do, the page keeps running.
TEST(EndOfPage, TimeMediaEndTimeOutActionsHoldAndErrors)
{
    struct Case {
        const char* what;
        // The time must be exceeded, not just reached: with 10 seconds, 10000 ms is not over and
        // 10001 is. 0 ends the page as soon as no counted medium plays, and -1 never ends it by
        // time.
        qint32 time;          // display time in seconds
        int counted;          // counted media still playing
        qint64 elapsed;       // ms since StartMedia
        // The first character picks the action, the rest is its argument: "2P7" jumps to page P7,
        // "3" goes back, "4" quits, and "15" holds for 5 seconds. A hold of zero or without a
        // readable number does nothing. A load error or one of the built-in page keys sets the
        // stored action aside.
        QString ontimeout;    // action digit + target
        QString key;
        bool loadError;
        bool interactive;
        std::vector<quint32> posted;
        QStringList queued;
        bool ending;
        bool holding;
    } cases[] = {
        {"fixed time not yet over", 10, 0, 10000, "", "P1", false, false, {}, {}, false, false},
        {"fixed time over", 10, 0, 10001, "", "P1", false, false, {1124}, {}, true, false},
        {"media end with nothing counted", 0, 0, 0, "", "P1", false, false, {1124}, {}, true, false},
        {"media still playing", 0, 1, 99000, "", "P1", false, false, {}, {}, false, false},
        {"unlimited time", -1, 0, 999999, "", "P1", false, false, {}, {}, false, false},
        {"interactive page asks if someone is there", 1, 0, 2000, "", "P1", false, true, {1125}, {}, true, false},
        {"jump", 1, 0, 2000, "2P7", "P1", false, false, {}, {"P7"}, true, false},
        {"back without a previous page keeps running", 1, 0, 2000, "3", "P1", false, false, {}, {}, false, false},
        {"quit", 1, 0, 2000, "4", "P1", false, false, {1124}, {}, true, false},
        {"hold", 1, 0, 2000, "15", "P1", false, false, {}, {}, false, true},
        {"hold zero keeps running", 1, 0, 2000, "10", "P1", false, false, {}, {}, false, false},
        {"hold without a number keeps running", 1, 0, 2000, "1x", "P1", false, false, {}, {}, false, false},
        {"error close", 1, 0, 2000, "2P7", "P1", true, false, {1124}, {}, true, false},
        {"re-show page", 1, 0, 2000, "2P7", kReshowPageKey, false, false, {1126}, {}, true, false},
        {"title page", 1, 0, 2000, "2P7", kTitlePageKey, false, false, {1124}, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tSettingsValues settings;
        tRecordingHost host;
        TVorlaneFrm form(host.Host(), settings);
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->time = c.time;
        page->pageId = c.key;
        page->ontimeout = c.ontimeout;
        form.SetProduct(std::move(page));
        form.SetInteractive(c.interactive);
        // Stands in for media the item builders would have registered as playing.
        for (int i = 0; i < c.counted; ++i)
            form.AddCountedMedia();
        form.StartMedia();
        // Set after the start and read when the page ends: the same "2P7" that would queue P7 is
        // dropped and the page asks for the next one with 1124.
        form.SetLoadError(c.loadError);
        host.now += c.elapsed;
        form.PageTimerTimer();
        EXPECT_EQ(host.posted, c.posted);
        EXPECT_EQ(host.queued, c.queued);
        EXPECT_EQ(form.PageEnding(), c.ending);
        EXPECT_EQ(form.HoldPageTimer->isActive(), c.holding);
        if (c.holding) {
            EXPECT_EQ(form.HoldPageTimer->interval(), 5000);
            // Called by hand in place of waiting five seconds. The hold itself posted nothing, so
            // 1124 is the only message in the list.
            form.HoldPageTimerTimer();
            EXPECT_EQ(host.posted, std::vector<quint32>{1124}) << "the hold ends the page";
        }
    }
}

// An end request stops the page timer and switches the marker on. If the page change does not
// follow, nothing would run the page any more; the watchdog counts its ticks and at the eleventh
// releases the page, which then ends once more by the same action.
TEST(EndOfPage, AnEndRequestNotFollowedIsReleasedByTheWatchdog)
{
    tSettingsValues settings;
    tRecordingHost host;
    std::vector<bool> marker;
    QStringList pageTime;
    // A copy of the recording host's callbacks, extended by the two of the debug window that the
    // recorder does not supply.
    tPageFormHost h = host.Host();
    h.CancelEventsMarker = [&](bool on) { marker.push_back(on); };
    h.DebugPageTime = [&](const QString& text) { pageTime << text; };
    TVorlaneFrm form(h, settings);
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->time = 1;
    page->ontimeout = "2P7";
    form.SetProduct(std::move(page));
    form.StartMedia();
    host.now += 1500;
    form.PageTimerTimer();
    ASSERT_TRUE(form.PageEnding());
    EXPECT_EQ(pageTime, QStringList{"1/1"}) << "whole seconds shown of the display time";
    EXPECT_EQ(marker, (std::vector<bool>{false, true})) << "hidden at creation, shown by the end request";
    ASSERT_FALSE(form.PageTimer->isActive());
    // Ten ticks leave the page as it is; the call after the loop is the eleventh and fires. The
    // ticks are called by hand, so the test does not wait for the real timer.
    for (int tick = 0; tick < 10; ++tick)
        form.CancelEventsWatchdogTimer();
    EXPECT_TRUE(form.PageEnding()) << "ten seconds are not yet enough";
    form.CancelEventsWatchdogTimer();
    EXPECT_EQ(host.Texts(699), QStringList{"CancelEventsWatchdog() Fired"});
    EXPECT_EQ(marker.at(2), false) << "the watchdog releases the page";
    // P7 was queued once by the original request and once more by the end that follows the
    // release.
    EXPECT_EQ(host.queued, (QStringList{"P7", "P7"})) << "the page ends again by itself";
}

// Two reports are made when a page goes. The 751 line is for ordinary pages that were started
// outside a preview. The page time also counts built-in pages, so these appear in the uptime but
// not in the log.
TEST(EndOfPage, ProofOfPlayLeavesOutBuiltInPagesPreviewsAndBrokenPages)
{
    struct Case {
        QString key;
        bool preview;
        bool started;
        bool logged;
    } cases[] = {
        {"P1", false, true, true},
        {"P1", true, true, false},
        {"P1", false, false, false},
        {kTitlePageKey, false, true, false},
        {kStillHerePageKey, false, true, false},
        {kReshowPageKey, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        tSettingsValues settings;
        tRecordingHost host;
        {
            // The form lives in a block of its own because its destructor writes the reports. They
            // are checked after the block, when the form is gone and the host still stands.
            TVorlaneFrm form(host.Host(), settings);
            auto page = std::make_unique<tVorlaneProduct>(nullptr);
            page->pageId = c.key;
            form.SetProduct(std::move(page));
            form.SetPreview(c.preview);
            if (c.started)
                form.StartMedia();
            // The clock moves after the start, so the reported time is exactly 4321 ms. For a form
            // that was not started there is no start time to count from, and nothing is reported.
            host.now += 4321;
        }
        EXPECT_EQ(host.Texts(751), c.logged ? QStringList{c.key + QChar(250) + "4321"} : QStringList{});
        // Built-in pages count towards the daily page time; previews and pages never started do not.
        EXPECT_EQ(host.uptime, c.preview || !c.started ? std::vector<qint64>{} : std::vector<qint64>{4321});
    }
}

TEST(EndOfPage, APageEndedWithoutInteractionStillLeavesItsProofOfPlay)
{
    // Ending a non-interactive page marks the stored key so the control form moves on; the
    // page's own key is what the proof-of-play line names.
    tSettingsValues settings;
    tRecordingHost host;
    {
        TVorlaneFrm form(host.Host(), settings);
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->pageId = "P9";
        page->time = 1;
        form.SetProduct(std::move(page));
        form.SetInteractive(false);
        form.StartMedia();
        host.now += 1500;
        // The page ends after 1500 ms, and the block closes at the same moment of the test's
        // clock, so the line names P9 with 1500.
        form.PageTimerTimer();
        ASSERT_TRUE(form.PageEnding());
    }
    EXPECT_EQ(host.Texts(751), QStringList{QStringLiteral("P9") + QChar(250) + "1500"});
}

// A loop count of 2 means two passes in all. The first end uses one up and lets the item play
// again. The second returns false, takes the medium off the count of those still playing and
// leaves -1, which marks the item as finished. A count of 0 is not used up.
TEST(EndOfPage, LoopCountsGiveBackTheCountedMedium)
{
    tSettingsValues settings;
    tRecordingHost host;
    TVorlaneFrm form(host.Host(), settings);
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->AddItem(Media("a.gif", 0, 0, 1, 1, 1));
    page->GetItem(0)->loopCount = 2;
    page->AddItem(Media("b.gif", 0, 0, 1, 1, 2));
    page->GetItem(1)->loopCount = 0;
    form.SetProduct(std::move(page));
    // Registers one playing medium, for item 0. The end of its last pass gives this one back,
    // which is what lets a page with display time 0 end.
    form.AddCountedMedia();
    EXPECT_TRUE(form.ConsumeItemLoop(0)) << "first of two passes";
    EXPECT_EQ(form.CountedMediaPlaying(), 1);
    EXPECT_FALSE(form.ConsumeItemLoop(0)) << "second pass ends it";
    EXPECT_EQ(form.CountedMediaPlaying(), 0);
    EXPECT_EQ(form.Product()->GetItem(0)->loopCount, -1);
    EXPECT_TRUE(form.ConsumeItemLoop(1)) << "loop count 0 plays for ever";
    EXPECT_TRUE(form.ConsumeItemLoop(1));
}

// A form of its own page without items, as the lifecycle tests need.
std::unique_ptr<TVorlaneFrm> PlainForm(tRecordingHost& host, const tSettingsValues& settings, const QString& key)
{
    auto form = std::make_unique<TVorlaneFrm>(host.Host(), settings);
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->pageId = key;
    page->time = 10;
    page->background = "colour:0";
    form->SetProduct(std::move(page));
    return form;
}

// Goes through the change twice: first with the timer's handler called by hand, which separates
// the two steps, then on the real clock, which checks when they happen. The old page is kept for a
// while so that its media play on until the new page has started.
TEST(PageLifecycle, ThePreviousPageIsStoppedThenFreedAfterTheNewPageStarts)
{
    tSettingsValues settings;
    tRecordingHost host;
    QStringList calls;
    auto old = PlainForm(host, settings, "OLD");
    old->AddMediaControl(std::make_unique<tFakeMedia>(calls, "old", false));
    old->AddPlayedFile("old.mp4");
    old->ShowPage();
    ASSERT_TRUE(old->MediaStarted());
    bool oldFreed = false;
    // The signal comes from the QObject destructor, so the flag tells that the old form was really
    // freed and not just released from the new form's pointer.
    QObject::connect(old.get(), &QObject::destroyed, [&] { oldFreed = true; });

    auto form = PlainForm(host, settings, "NEW");
    form->SetPreviousPage(std::move(old));
    form->ShowPage();
    EXPECT_TRUE(form->KillOldPageTimer->isActive()) << "the show starts the timer";
    EXPECT_EQ(form->KillOldPageTimer->interval(), 500);
    EXPECT_TRUE(calls.filter(":stop").isEmpty()) << "the old page plays on under the new one's start";

    // The first tick stops the old page's media and leaves the timer running; the second frees the
    // form and stops the timer. With the 500 ms interval this makes the stop at 500 ms and the
    // release at 1000 ms.
    form->KillOldPageTimerTimer();
    EXPECT_EQ(calls.filter(":stop"), QStringList{"old:stop"}) << "first tick: stopped";
    EXPECT_EQ(host.Texts(907), QStringList{"old.mp4"});
    EXPECT_NE(form->PreviousPage(), nullptr) << "but not yet freed";
    EXPECT_FALSE(oldFreed);
    EXPECT_TRUE(form->KillOldPageTimer->isActive()) << "the timer runs once more";

    form->KillOldPageTimerTimer();
    EXPECT_EQ(form->PreviousPage(), nullptr);
    EXPECT_TRUE(oldFreed) << "second tick: freed";
    EXPECT_FALSE(form->KillOldPageTimer->isActive());
    EXPECT_EQ(host.closeControl, 0) << "freeing the old page never closes the control form";
    EXPECT_EQ(host.Texts(751).size(), 1) << "the old page's proof of play";

    // And on the real clock: stopped at about 500 ms, freed at about 1000 ms.
    auto second = PlainForm(host, settings, "OLD2");
    second->ShowPage();
    bool secondFreed = false;
    QObject::connect(second.get(), &QObject::destroyed, [&] { secondFreed = true; });
    // A plain pointer, because the new form takes over the ownership. The form is destroyed while
    // events are served, so the loop looks at it only as long as the flag says it still exists.
    TVorlaneFrm* secondForm = second.get();
    auto third = PlainForm(host, settings, "NEW2");
    third->SetPreviousPage(std::move(second));
    QElapsedTimer clock;
    clock.start();
    third->ShowPage();
    qint64 stoppedAt = -1;
    while (!secondFreed && clock.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (stoppedAt < 0 && !secondFreed && secondForm->MediaStopped())
            stoppedAt = clock.elapsed();
    }
    ASSERT_TRUE(secondFreed);
    // Coarse timers may fire up to 5 % early.
    EXPECT_GE(stoppedAt, 450);
    EXPECT_LT(stoppedAt, 900);
    // The loop ends as soon as the old form is freed, so the time now on the clock is the moment
    // of the release: two intervals of 500 ms, less the early firing allowed for.
    EXPECT_GE(clock.elapsed(), 900);
}

// The limit is 2 pages in a row and has to be exceeded: the third bad page logs code 300, posts
// 1036 and sets the count back to 0. The sequence runs once with a count supplied through the host
// and once with the one shared by the process.
TEST(PageLifecycle, PagesWithErrorsInARowPutThePlayerOutOfOrder)
{
    for (bool ownCount : {true, false}) {
        SCOPED_TRACE(ownCount);
        tSettingsValues settings;
        settings.MaxPageErrorsInARow = 2;
        tRecordingHost host;
        int count = 0;
        // Makes a form, marks it as failed or good, and hands it to the check as the page change
        // would. The check frees the form and empties the pointer, so a page is counted once.
        auto next = [&](bool error) {
            tPageFormHost h = host.Host();
            if (ownCount)
                h.ErrorPagesInARow = &count;
            auto form = std::make_unique<TVorlaneFrm>(h, settings);
            form->SetProduct(std::make_unique<tVorlaneProduct>(nullptr));
            form->SetLoadError(error);
            TVorlaneFrm::CheckForOldPageErrors(form);
            EXPECT_EQ(form, nullptr);
        };
        // error, good (resets), error, error (2 = the limit), error (3: out of order), error (counts from 0).
        next(true);
        // A good page sets the count back to 0. The two bad pages after it therefore reach the
        // limit of 2 without exceeding it, although three of the four so far were bad.
        next(false);
        next(true);
        next(true);
        EXPECT_TRUE(host.posted.empty()) << "the limit itself is still allowed";
        if (ownCount) {
            EXPECT_EQ(count, 2);
        }
        next(true);
        EXPECT_EQ(host.posted, std::vector<quint32>{1036});
        EXPECT_EQ(host.Texts(300), QStringList{"Too many pages in a row caused errors."});
        if (ownCount) {
            EXPECT_EQ(count, 0);
        }
        next(true);
        next(true);
        EXPECT_EQ(host.posted.size(), 1u) << "counting starts again";
        EXPECT_EQ(host.closeControl, 0);
        std::unique_ptr<TVorlaneFrm> none;
        TVorlaneFrm::CheckForOldPageErrors(none);  // nothing to free
    }
}

// Each way of ending hides the page and stops its media and its timer. They differ in two points:
// closing a running page by hand also closes the control form, and killing is the one that frees
// the media at once.
TEST(PageLifecycle, ClosingAPageByHandEndsThePlayerButKillingOrAPreviewDoesNot)
{
    struct Case {
        const char* what;
        bool preview;
        bool killed;
        int closes;
    } cases[] = {
        {"a running page closed by hand", false, false, 1},
        {"a preview", true, false, 0},
        {"a killed page", false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tSettingsValues settings;
        tRecordingHost host;
        QStringList calls;
        auto form = PlainForm(host, settings, "P1");
        form->SetPreview(c.preview);
        form->AddMediaControl(std::make_unique<tFakeMedia>(calls, "m", false));
        form->ShowPage();
        ASSERT_TRUE(form->isVisible());
        // KillPage marks the form as killed, and that keeps the closing from reaching
        // CloseControl. close() takes the way of a window closed by its user.
        if (c.killed)
            form->KillPage();
        else
            form->close();
        EXPECT_EQ(host.closeControl, c.closes);
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(form->MediaStopped());
        EXPECT_FALSE(form->PageTimer->isActive());
        EXPECT_EQ(form->MediaFreed(), c.killed);
        EXPECT_FALSE(calls.filter(":stop").isEmpty());
    }
}

QImage Solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Follows a blend of 400 ms on the test's clock. At 200 ms red and green mix to about 128,128,0,
// and red and blue, where the shape lies, to 128,0,128. At 400 ms the run is over and the page's
// own controls show.
TEST_F(PageFormTest, APageShowsWithItsTransitionOverTheOldPageThenItsRealControls)
{
    auto page = NewPage(200, 100, "colour:65280");  // green
    page->transin = 1;                                // blend
    page->transtime = 400;
    auto shape = Media("", 0, 0, 100, 100, 1);
    shape->SetShapeMode();
    tShapeSettings s;
    s.kind = tShapeSettings::Rectangle;
    s.fillColour1 = s.fillColour2 = 0xFF0000;  // blue
    s.borderOn = false;
    s.shadowOn = false;
    shape->SetShape(s);
    page->AddItem(std::move(shape));
    // The old picture must be there before the show; without it no transition would run.
    auto form = Show(*page, {200, 100}, false, [](TVorlaneFrm& f) { f.SetOldPicture(Solid({200, 100}, Qt::red)); });
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->TransitionRunning());
    EXPECT_TRUE(form->MediaStarted()) << "the media start with the show, not after the transition";
    EXPECT_TRUE(form->PageTimer->isActive());
    // The first frame is drawn for the moment it reaches the screen, one display frame in.
    EXPECT_TRUE(Near(picture.pixel(50, 50), Qt::red, 16)) << "at first the old page";
    EXPECT_TRUE(Near(picture.pixel(150, 50), Qt::red, 16));

    host.now += 200;
    // Step draws the frame for the present time of the host's clock, so the test picks the moment
    // of the blend by moving the clock and does not depend on real timing.
    form->TransitionCover()->Step();
    QImage half = form->grab().toImage();
    EXPECT_TRUE(Near(half.pixel(150, 50), QColor(128, 128, 0), 20)) << std::hex << half.pixel(150, 50);
    EXPECT_TRUE(Near(half.pixel(50, 50), QColor(128, 0, 128), 20)) << std::hex << half.pixel(50, 50);

    host.now += 200;
    form->TransitionCover()->Step();
    EXPECT_FALSE(form->TransitionRunning());
    QImage done = form->grab().toImage();
    EXPECT_TRUE(Near(done.pixel(50, 50), Qt::blue)) << "the shape, drawn by its own control";
    EXPECT_TRUE(Near(done.pixel(150, 50), Qt::green));
    // The finished cover is released by a deferred delete, which normally waits for the event
    // loop. Sending these events by hand carries it out now, and the form's guarded pointer turns
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->TransitionCover(), nullptr) << "the cover removes itself";
}

// With the old page's window on screen the frames are drawn in it: the new form stays off screen
// until the run ends, and the old window keeps the last frame (the new page) under it. Should the
// old window go first, the new form shows at once.
TEST_F(PageFormTest, ATransitionInTheOldPagesWindowShowsTheNewFormWhenItEnds)
{
    for (const bool oldWindowGoesFirst : {false, true}) {
        SCOPED_TRACE(oldWindowGoesFirst ? "old window goes first" : "run ends");
        auto old = std::make_unique<QWidget>();
        // The palette colour set below is painted only if the widget fills its background, so this
        // is needed for the old window to be red when grabbed.
        old->setAutoFillBackground(true);
        QPalette red = old->palette();
        red.setColor(QPalette::Window, Qt::red);
        old->setPalette(red);
        old->resize(200, 100);
        old->show();
        auto page = NewPage(200, 100, "colour:65280");  // green
        page->transin = 1;                                // blend
        page->transtime = 400;
        auto form = Show(*page, {200, 100}, false, [&](TVorlaneFrm& f) {
            // The picture and the host come from the same window: the blend starts from what that
            // window shows and is drawn in it.
            f.SetOldPicture(old->grab().toImage());
            f.SetTransitionHost(old.get());
        });
        ASSERT_TRUE(form);
        ASSERT_TRUE(form->TransitionRunning());
        EXPECT_EQ(form->TransitionCover()->window(), old.get());
        EXPECT_FALSE(form->isVisible()) << "off screen while the old window shows the frames";
        EXPECT_TRUE(form->MediaStarted());
        if (oldWindowGoesFirst) {
            // The cover is a child of the old window and is destroyed with it. The form must
            // notice this and show itself, otherwise no step would ever come to end the run and
            // the screen would stay without a page.
            old.reset();
            EXPECT_FALSE(form->TransitionRunning());
            EXPECT_TRUE(form->isVisible());
            continue;
        }
        host.now += 200;
        form->TransitionCover()->Step();
        EXPECT_TRUE(Near(old->grab().toImage().pixel(100, 50), QColor(128, 128, 0), 20));
        EXPECT_FALSE(form->isVisible());
        host.now += 200;
        form->TransitionCover()->Step();
        EXPECT_FALSE(form->TransitionRunning());
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(Near(old->grab().toImage().pixel(100, 50), Qt::green)) << "the old window keeps the last frame";
        EXPECT_TRUE(Near(form->grab().toImage().pixel(100, 50), Qt::green));
        // The form goes before the old window: the cover it lent goes with it.
        form.reset();
        EXPECT_TRUE(Near(old->grab().toImage().pixel(100, 50), Qt::red));
    }
}

// A transition needs an effect, an old picture and a time. The first block leaves out the picture
// and the second the time, and both show the finished page at once. The third hands in an old
// picture of 50 x 20: the far corner at 199,99 is red, so the picture was stretched over the whole
// form.
TEST_F(PageFormTest, WithoutAnOldPictureOrATimeThePageShowsAtOnce)
{
    {
        auto page = NewPage(200, 100, "colour:65280");
        page->transin = 1;
        page->transtime = 400;
        auto form = Show(*page, {200, 100});
        ASSERT_TRUE(form);
        EXPECT_FALSE(form->TransitionRunning()) << "no old picture";
        EXPECT_TRUE(Near(picture.pixel(100, 50), Qt::green));
    }
    {
        // A stored page always has a time; one made on the spot may have none.
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->transin = 1;
        page->transtime = 0;
        page->background = "colour:65280";
        TVorlaneFrm form(host.Host(), settings);
        form.resize(200, 100);
        form.SetProduct(std::move(page));
        form.SetOldPicture(Solid({200, 100}, Qt::red));
        form.ShowPage();
        EXPECT_FALSE(form.TransitionRunning()) << "no time";
        EXPECT_TRUE(Near(form.grab().toImage().pixel(100, 50), Qt::green));
    }
    // An old picture of another size is brought to the form's size.
    auto page = NewPage(200, 100, "colour:65280");
    page->transin = 1;
    page->transtime = 400;
    auto form = Show(*page, {200, 100}, false, [](TVorlaneFrm& f) { f.SetOldPicture(Solid({50, 20}, Qt::red)); });
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->TransitionRunning());
    EXPECT_TRUE(Near(picture.pixel(199, 99), Qt::red, 16));
}

// A clock the variable language reads, moved by the test.
class tTickEnvironment : public lang::LanguageEnvironment {
public:
    explicit tTickEnvironment(quint32& tick) : tick_(tick) {}
    quint32 TickCount() const override { return tick_; }

private:
    quint32& tick_;
};

// The leaving scripts serve waiting events while the texts are brought up to date; one of them
// may take the page down (the engineer screen asked for as a scan changes the page). The page is
// not touched after that: a sanitizer build sees any use of the freed form.
TEST_F(PageFormTest, APageTakenDownWhileItsLeavingScriptsServeEventsIsNotTouchedAfterIt)
{
    auto page = NewPage(200, 100, "colour:0");
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itText);
    // A text that uses the clock, so the page has a label to bring up to date when it is left.
    item->SetText(QStringLiteral("Now $$_tick"));
    item->w = 100;
    item->h = 50;
    item->depth = 1;
    page->AddItem(std::move(item));
    auto form = Show(*page, {200, 100});
    ASSERT_TRUE(form);
    // The call goes through this guarded pointer because the owning pointer is emptied while the
    // call is still running. After it returns, only the guard is looked at.
    const QPointer<TVorlaneFrm> watched(form.get());
    // A zero timer fires as soon as events are served. The forced refresh within RunLeavingScripts
    // serves them, so the form is destroyed inside its own method.
    QTimer::singleShot(0, [&] { form.reset(); });
    watched->RunLeavingScripts();
    EXPECT_TRUE(watched.isNull()) << "the event that takes the page down was served";
}

// Three labels with different rules: a user variable, re-read when the language reports a change;
// a clock text, re-read at every page tick; and a plain text, which is not registered for
// refreshing. The page's time does not run out here because the host's clock stands still.
TEST_F(PageFormTest, StillTextsWithVariablesAreExpandedAgainWhenVariablesChangeOrTimePasses)
{
    quint32 tick = 1000;
    lang::VariableLanguage::SetInstance(std::make_unique<lang::VariableLanguage>(std::make_unique<tTickEnvironment>(tick)));
    ASSERT_TRUE(lang::SetUserVariable("who", "Ann", {}));
    auto page = NewPage(400, 100, "colour:0");
    auto text = [&](const QString& body, int x, int depth) {
        auto item = std::make_unique<tDisplayItem>();
        item->SetItemType(itText);
        item->SetText(body);
        item->x = x;
        item->y = 0;
        item->w = 100;
        item->h = 50;
        item->depth = depth;
        item->name = body;
        page->AddItem(std::move(item));
    };
    text("Hello $$who", 0, 1);
    text("Tick $$_tick", 100, 2);
    text("Plain", 200, 3);
    auto form = Show(*page, {400, 100});
    ASSERT_TRUE(form);
    // Finds a label by its left edge. Page and form have the same size, so the item's x is also
    // the label's x.
    auto labelAt = [&](int x) {
        for (auto* label : form->findChildren<tTransparentOverlayLabel*>())
            if (label->x() == x)
                return label;
        return static_cast<tTransparentOverlayLabel*>(nullptr);
    };
    ASSERT_TRUE(labelAt(0) && labelAt(100) && labelAt(200));
    EXPECT_EQ(labelAt(0)->Text(), "Hello Ann");
    EXPECT_EQ(labelAt(100)->Text(), "Tick 1000");
    EXPECT_EQ(host.Texts(715), (QStringList{"Hello $$who", "Tick $$_tick", "Plain"})) << "the raw texts are logged";

    // Time passes, no variable changes: only the clock text moves.
    tick = 2000;
    // Written into the variable store directly, so the language's changed flag is not raised. The
    // stale "Hello Ann" below proves that the tick looked at the flag and not at the value.
    lang::VariableLanguage::Instance().UserVariables.SetValue("who", "Eve");  // behind the language's back
    form->PageTimerTimer();
    EXPECT_EQ(labelAt(100)->Text(), "Tick 2000");
    EXPECT_EQ(labelAt(0)->Text(), "Hello Ann") << "without a change of variables a user variable is not re-read";

    // A variable changes: every variable text follows at the next tick.
    ASSERT_TRUE(lang::SetUserVariable("who", "Bob", {}));
    form->PageTimerTimer();
    EXPECT_EQ(labelAt(0)->Text(), "Hello Bob");
    EXPECT_FALSE(lang::VariableLanguage::Instance().VariablesChanged) << "the refresh takes the change";
    EXPECT_EQ(labelAt(200)->Text(), "Plain");

    // The forced refresh of the page change re-expands everything at once.
    lang::VariableLanguage::Instance().UserVariables.SetValue("who", "Cy");
    // Switched on first, because the forced refresh turns input off while it serves waiting
    // messages and has to put it back as it was.
    form->SetInputEnabled(true);
    form->RefreshVariableTexts();
    EXPECT_EQ(labelAt(0)->Text(), "Hello Cy");
    EXPECT_TRUE(form->InputEnabled()) << "input comes back after the forced refresh";

    // With the setting off nothing is registered and nothing moves.
    settings.AutoUpdateVariableText = false;
    auto still = Show(*page, {400, 100});
    tick = 3000;
    still->PageTimerTimer();
    for (auto* label : still->findChildren<tTransparentOverlayLabel*>())
        EXPECT_NE(label->Text(), "Tick 3000");
}

// What remains is cut down to whole seconds: 34.6 s shows as 34. Under 30 seconds the text is
// empty while the fraction is a half or more, so 24.6 s gives nothing and 24.4 s gives "00:00:24".
// Past the end it stays at zero. 3725 seconds are 1 hour, 2 minutes and 5 seconds.
TEST(EndOfPage, TheCountdownSetsTimeRemainingAndBlinksInItsLastThirtySeconds)
{
    struct Case {
        qint32 time;
        qint64 elapsed;
        QString text;
    } cases[] = {
        {40, 0, "00:00:40"},
        {40, 15000, "00:00:25"},
        {40, 15400, ""},           // 24.6 s left: second half of a second
        {40, 15600, "00:00:24"},   // 24.4 s left
        {40, 5400, "00:00:34"},    // no blinking above 30 s
        {3725, 0, "01:02:05"},
        {40, 50000, "00:00:00"},   // over
    };
    lang::VariableLanguage::SetInstance(std::make_unique<lang::VariableLanguage>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        tSettingsValues settings;
        settings.ShowCountdown = true;
        tRecordingHost host;
        TVorlaneFrm form(host.Host(), settings);
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->time = c.time;
        form.SetProduct(std::move(page));
        // A value the form would not write, so a form that left the variable alone could not pass,
        // not even in the case that expects an empty text.
        lang::VariableLanguage::Instance().UserVariables.SetValue("TIMEREMAINING", "x");
        form.StartMedia();
        host.now += c.elapsed;
        form.PageTimerTimer();
        EXPECT_EQ(lang::VariableLanguage::Instance().UserVariables.GetValue("TIMEREMAINING"), c.text);
    }
    // Without the setting the variable is left alone.
    tSettingsValues settings;
    tRecordingHost host;
    TVorlaneFrm form(host.Host(), settings);
    form.SetProduct(std::make_unique<tVorlaneProduct>(nullptr));
    form.StartMedia();
    form.PageTimerTimer();
    // Still the value the last case wrote: this form runs without the countdown setting and does
    // not touch it.
    EXPECT_EQ(lang::VariableLanguage::Instance().UserVariables.GetValue("TIMEREMAINING"), "00:00:00");
}

// Counts how often the controls are applied and keeps the last ones as text, so they can be
// compared with the text the page was given.
class tCountingFeeds : public tPageFeedSource {
public:
    void ApplyFeedControls(const TFeedControList& controls) override
    {
        ++calls;
        entries = FeedControlsToText(controls);
    }
    int calls = 0;
    QString entries;
};

// A feed of three short stories, with a switch for the helper.
class tTickerFeeds : public tPageFeedSource {
public:
    void ApplyFeedControls(const TFeedControList&) override {}
    bool HelperRunning() const override { return running; }
    int StoryCount(int) override { return running ? 3 : 0; }
    // Notes what was asked before it answers, so a test can check the feed and the direction even
    // when the helper is off. Stories start at the noted offsets: the text opens with one blank,
    // and a story is "S0 - D" with ten blanks after it, 16 characters, which gives 1, 17 and 33.
    QString FeedText(int feedId, TInt64List* offsets, bool vertical, bool reverse) override
    {
        lastFeed = feedId;
        askedVertical = vertical;
        askedReverse = reverse;
        // The two kinds of source answer differently when the helper is off. The cache gives a
        // single blank, so the page still has a text to show; a client gives nothing at all, which
        // the page takes as a load error.
        if (!running)
            return client ? QString() : QStringLiteral(" ");
        offsets->Clear();
        QString text = " ";
        for (int i = 0; i < 3; ++i) {
            offsets->Add(text.size());
            text += QStringLiteral("S%1 - D").arg(i) + QString(10, ' ');
        }
        return text;
    }
    QString FieldText(int, int story, int field) override { return QStringLiteral("F%1-%2").arg(story).arg(field); }
    // Keeps each advance in order, so a test can count the stories that came into view and see
    // which feed they belong to.
    void AdvanceOne(int feedId) override { advanced.push_back(feedId); }
    bool IsCache() const override { return !client; }

    bool running = true;
    bool client = false;
    int lastFeed = -1;
    bool askedVertical = false, askedReverse = false;
    std::vector<int> advanced;
};

// A ticker box 400 wide and 40 high at y 150, fed by feed 7. Direction 0 moves across; direction 3
// asks the feed for its vertical text in reverse order. A test that wants a still text replaces
// the movement afterwards.
std::unique_ptr<tDisplayItem> TickerItem(int type, int direction)
{
    auto text = std::make_unique<tDisplayItem>();
    text->SetItemType(tItemType(type));
    text->SetText("Moving along");
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    text->SetTextFormat(font, 0xFFFFFF, 0, false, tTextEffects{}, 0);
    tTextMovement movement;
    movement.crawlOn = true;
    movement.direction = quint8(direction);
    movement.speed = 2000; // 200 px a second
    movement.wrap = true;
    text->SetTextMovement(movement);
    tExternalSource source;
    source.feedId = 7;
    text->SetExternalSource(source);
    text->x = 0;
    text->y = 150;
    text->w = 400;
    text->h = 40;
    text->depth = 1;
    text->name = "ticker";
    return text;
}

// The ticker is driven by the form's own timer on the real clock, so the test serves events until
// two stories have come into view. At 200 pixels a second a story enters soon after the start,
// well within the 15 second limit.
TEST_F(PageFormTest, MovingTextsScrollWithTheMediaAndTickersAdvanceTheirFeed)
{
    auto page = NewPage(400, 200, "colour:0");
    page->AddItem(TickerItem(itTextSource, 0));
    // Declared before the form, which only borrows it: the form applies its feed controls when its
    // media are freed and may do so as late as its destructor.
    tTickerFeeds feeds;
    auto form = Show(*page, {400, 200}, false, [&](TVorlaneFrm& f) { f.SetFeedSource(&feeds); });
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->LoadError());
    EXPECT_EQ(feeds.lastFeed, 7);
    EXPECT_FALSE(feeds.askedVertical);
    ASSERT_NE(form->ScrollUpdater(), nullptr);
    ASSERT_EQ(form->ScrollUpdater()->LabelCount(), 1);
    tScrollingTransparentLabel* label = form->ScrollUpdater()->Label(0);
    EXPECT_EQ(label->Width(), 400);
    form->show();
    form->StartMedia();
    // The text moves in from the right on the page's own timer, and every story that comes
    // into view moves the feed on by one.
    QElapsedTimer clock;
    clock.start();
    while (feeds.advanced.size() < 2 && clock.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GT(label->LastPosition(), 0);
    ASSERT_GE(feeds.advanced.size(), 2u);
    EXPECT_EQ(feeds.advanced[0], 7);
    const QImage shown = form->grab().toImage();
    int white = 0;
    for (int y = 150; y < 190; ++y)
        for (int x = 0; x < 400; ++x)
            white += Near(shown.pixel(x, y), Qt::white, 40);
    EXPECT_GT(white, 20) << "the ticker's letters show on the page";
    // Stopping the media also stops the scrolling; otherwise the updater would go on moving labels
    // of a page that is being taken down.
    form->StopMedia(true, false);
    EXPECT_FALSE(form->ScrollUpdater()->Running());
}

// The player's copy of the feeds is held for a page's whole build: a refresh that comes in the
// middle of it (another thread taking the cache's lock, as a refresh does to swap its copy in)
// waits until every item has read, so two items of one page never show two refreshes.
TEST_F(PageFormTest, ARefreshOfTheFeedCacheWaitsForThePagesWholeBuild)
{
    tRSSCacheSystem cache({600000, 600000, 600000});
    tCacheFeedSource source(cache);
    auto page = NewPage(400, 200, "colour:0");
    page->AddItem(TickerItem(itTextSource, 0));
    auto second = TickerItem(itTextSource, 0);
    second->y = 20;
    page->AddItem(std::move(second));
    // Each ticker tells that the helper does not run while it is built: after the first, the
    // refresh comes and is given its time; the second sees whether it got in.
    std::atomic<bool> swapped{false};
    std::thread refresh;
    int tickers = 0;
    bool swappedBetweenItems = false;
    // Called from within the build, each time a ticker logs that the helper is not running. The
    // first call starts the refresh in another thread and gives it time; the second call, made
    // while the next item is built, notes whether the refresh got through in between.
    host.onLine = [&](int code, const QString&) {
        if (code != 885)
            return;
        if (++tickers == 1) {
            refresh = std::thread([&] {
                if (cache.LockCache(true)) {
                    swapped = true;
                    cache.LockCache(false);
                }
            });
            QElapsedTimer waited;
            waited.start();
            // The wait has to have a limit. The build holds the cache's lock while this runs, so
            // the other thread cannot get in until the build goes on; waiting for it without end
            // would block both.
            while (!swapped && waited.elapsed() < 1000)
                QThread::msleep(5);
        } else if (tickers == 2) {
            swappedBetweenItems = swapped;
        }
    };
    auto form = Show(*page, {400, 200}, false, [&](TVorlaneFrm& f) { f.SetFeedSource(&source); });
    // The callback refers to locals of this test and is meant for the build alone, so lines logged
    // from here on no longer reach it.
    host.onLine = nullptr;
    // Fails the test if the first ticker logged nothing and no thread was started. The join comes
    // before the check of the form, because returning early with a joinable thread would terminate
    // the process.
    ASSERT_TRUE(refresh.joinable());
    refresh.join();
    ASSERT_TRUE(form);
    EXPECT_EQ(tickers, 2);
    EXPECT_FALSE(swappedBetweenItems);
    // Once the page is built the refresh gets its turn.
    EXPECT_TRUE(swapped);
}

// What the page makes of a missing helper depends on the source. The cache costs one log line and
// the page counts as good; a client without text logs two lines and the page has a load error. The
// last block has a helper and shows the other way a feed text is read.
TEST_F(PageFormTest, FeedTickersWithoutTheirHelper)
{
    {
        SCOPED_TRACE("the cache: a line, the page still shows");
        auto page = NewPage(400, 200, "colour:0");
        page->AddItem(TickerItem(itTextSource, 3));
        tTickerFeeds feeds;
        feeds.running = false;
        auto form = Show(*page, {400, 200}, false, [&](TVorlaneFrm& f) { f.SetFeedSource(&feeds); });
        ASSERT_TRUE(form);
        EXPECT_TRUE(feeds.askedVertical && feeds.askedReverse);
        EXPECT_FALSE(form->LoadError());
        ASSERT_EQ(host.Texts(885).size(), 1);
        EXPECT_TRUE(host.Texts(885)[0].endsWith(" - Error showing rss feed data in ticker - Feedorn not running"));
    }
    {
        SCOPED_TRACE("a feed client with no text: the page has a load error");
        host.lines.clear();
        auto page = NewPage(400, 200, "colour:0");
        page->AddItem(TickerItem(itTextSource, 0));
        tTickerFeeds feeds;
        feeds.running = false;
        feeds.client = true;
        auto form = Show(*page, {400, 200}, true, [&](TVorlaneFrm& f) { f.SetFeedSource(&feeds); });
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->LoadError());
        EXPECT_EQ(host.Texts(885).size(), 2);
    }
    {
        SCOPED_TRACE("a still feed text reads its field");
        host.lines.clear();
        auto page = NewPage(400, 200, "colour:0");
        auto item = TickerItem(itTextSource, 0);
        // A movement with its defaults does not move. The text is then a still label filled from
        // one field of one story, here story 0 and field 0, and no scroll updater is made, since
        // that comes with the first moving text.
        item->SetTextMovement(tTextMovement{});
        page->AddItem(std::move(item));
        tTickerFeeds feeds;
        auto form = Show(*page, {400, 200}, false, [&](TVorlaneFrm& f) { f.SetFeedSource(&feeds); });
        ASSERT_TRUE(form);
        EXPECT_EQ(host.Texts(715), QStringList{"F0-0"});
        EXPECT_EQ(form->ScrollUpdater(), nullptr);
    }
}

// One feed (7) of one story whose media file the test sets, or no story at all.
class tMediaStoryFeeds : public tPageFeedSource {
public:
    void ApplyFeedControls(const TFeedControList&) override {}
    bool HelperRunning() const override { return true; }
    int StoryCount(int feedId) override { return feedId == 7 && stories ? 1 : 0; }
    QString FieldText(int feedId, int story, int field) override
    {
        asked.push_back(field);
        return feedId == 7 && story == 0 && field == 3 ? media : QString();
    }
    QString media;
    bool stories = true;
    std::vector<int> asked;
};

// A feed media item shows its story's picture, from the media folder or the helper's cache and
// from nowhere else; a story without a picture ends the build like any item that cannot show.
TEST_F(PageFormTest, AFeedMediaItemShowsItsStorysPictureFromTheMediaFolderOrTheHelpersCache)
{
    // Set before the first Show, because the recording host hands out the helpers folder only if
    // it is known when the form is made.
    host.helpers = testsupport::MakeTempFolder(QStringLiteral("helpers"));
    const QString programCache = platform::ExeFolder() + QStringLiteral("RSSdata/");
    const QString helperCache = host.helpers + QStringLiteral("/RSSdata/");
    ASSERT_TRUE(QDir().mkpath(programCache) && QDir().mkpath(helperCache));
    // The format is named explicitly because one of the files below gets an extension from which
    // the image writer could not tell it.
    auto solid = [](QColor colour, const QString& path) {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(colour);
        return image.save(path, "PNG");
    };
    ASSERT_TRUE(solid(Qt::green, programCache + QStringLiteral("green.png")));
    ASSERT_TRUE(solid(Qt::yellow, helperCache + QStringLiteral("yellow.png")));
    const QString elsewhere = testsupport::MakeTempFolder(QStringLiteral("elsewhere")) + QStringLiteral("/cyan.png");
    ASSERT_TRUE(solid(Qt::cyan, elsewhere));
    // A readable picture under a plug-in's extension, inside a permitted folder. That it is
    // refused shows that the extension counts as well as the place.
    ASSERT_TRUE(solid(Qt::cyan, programCache + QStringLiteral("code.vln")));

    struct Case {
        const char* what;
        QString media;
        bool stories;
        QColor shown;       // at the item's left quarter; black: nothing shown
        QString error;      // in the 885 lines; none when empty
    } cases[] = {
        {"a name of the media folder", "two.png", true, Qt::red, ""},
        {"a file of the program folder's cache", programCache + "green.png", true, Qt::green, ""},
        {"a file of the helpers folder's cache", helperCache + "yellow.png", true, Qt::yellow, ""},
        {"a story without media", "", true, Qt::black, "(Feed Media - no media in the story)"},
        {"a feed without stories", "two.png", false, Qt::black, " No Stories"},
        {"a file elsewhere", elsewhere, true, Qt::black, "(Feed Media - refused: " + elsewhere + ")"},
        {"a name leaving the media folder", "../two.png", true, Qt::black, "(Feed Media - refused: ../two.png)"},
        {"a cached plug-in", programCache + "code.vln", true, Qt::black, "(Feed Media - refused: " + programCache + "code.vln)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.lines.clear();
        auto page = NewPage(200, 100, "colour:0");
        auto item = Media("feed.png", 0, 0, 100, 100, 1);
        // No file named "feed.png" exists in the media folder, so whatever appears must come from
        // the story. The name itself has to survive: the page's item is not changed by what the
        // feed supplied.
        item->SetRSSMedia(true);
        item->SetExternalSource(tExternalSource{2, 7, 0, 3});
        page->AddItem(std::move(item));
        // Shows whether the build went on: at 175,25 the picture would be blue, so black there
        // means that the build stopped at the item before.
        page->AddItem(Media("two.png", 150, 0, 50, 50, 2));  // built only when the build goes on
        tMediaStoryFeeds feeds;
        feeds.media = c.media;
        feeds.stories = c.stories;
        auto form = Show(*page, {200, 100}, false, [&](TVorlaneFrm& f) { f.SetFeedSource(&feeds); });
        ASSERT_TRUE(form);
        const bool failed = !QString(c.error).isEmpty();
        EXPECT_EQ(form->LoadError(), failed);
        EXPECT_TRUE(Near(picture.pixel(25, 50), c.shown)) << QColor(picture.pixel(25, 50)).name().toStdString();
        const QStringList errors = host.Texts(885);
        if (failed) {
            ASSERT_FALSE(errors.isEmpty());
            EXPECT_TRUE(errors.join('|').contains(c.error)) << errors.join('|').toStdString();
            EXPECT_TRUE(Near(picture.pixel(175, 25), Qt::black)) << "the build ended at the failing item";
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
            // A feed's picture is listed as "RSS Media\" with the bare file name, without the
            // folder it was found in.
            EXPECT_TRUE(form->PlayPauseFileList().contains(
                QStringLiteral("RSS Media\\") + QFileInfo(QString(c.media)).fileName()));
            EXPECT_EQ(feeds.asked, std::vector<int>{3}) << "the story's media file";
        }
        EXPECT_EQ(form->Product()->GetItem(0)->GetMediaFileName(), "feed.png") << "the item keeps its own name";
    }
}

// Freeing the media also applies the feed controls, so the calls before and after it must not add
// to the count: the form remembers that its feeds have moved on. A page that advanced its feeds
// twice would skip a story.
TEST(PageFeeds, TheFeedsAdvanceOncePerPageWhenItsMediaAreFreed)
{
    tSettingsValues settings;
    tRecordingHost host;
    tCountingFeeds feeds;
    TVorlaneFrm form(host.Host(), settings);
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    FeedControlsFromText(page->feedControls, "3=2-10");
    form.SetProduct(std::move(page));
    form.SetFeedSource(&feeds);
    form.SignalRSSFeedAdvance();
    form.FreeMedia();
    form.SignalRSSFeedAdvance();
    EXPECT_EQ(feeds.calls, 1);
    EXPECT_EQ(feeds.entries, "3=2-10");

    // Without a feed source there is nothing to advance, and a later source is still served.
    TVorlaneFrm other(host.Host(), settings);
    other.SetProduct(std::make_unique<tVorlaneProduct>(nullptr));
    other.SignalRSSFeedAdvance();
    // With no source the attempt leaves the flag down. The source handed in afterwards therefore
    // still gets its controls when the media are freed.
    EXPECT_FALSE(other.FeedsAdvanced());
    // An owned source goes with the form.
    auto owned = std::make_unique<tCountingFeeds>();
    // The form owns the source from the next line on. This pointer stays good as long as the form
    // lives, which is to the end of the test.
    tCountingFeeds* ownedFeeds = owned.get();
    other.SetFeedSource(std::move(owned));
    other.FreeMedia();
    EXPECT_EQ(ownedFeeds->calls, 1);
}

// The page is two bitmaps wide and one high, and the form has the same size. The background is
// stretched to twice its width, so column x of the bitmap is found at 2x; the item lies unscaled
// over the right half, so there it is found at x plus one bitmap width. The prefix is accepted in
// small and in capital letters.
TEST_F(PageFormTest, PicturesAndBackgroundsFromTheProgramsOwnBitmaps)
{
    const QImage topbar = LoadBitmapResource("MENU_TOPBAR");
    ASSERT_FALSE(topbar.isNull());
    auto page = NewPage(topbar.width() * 2, topbar.height(), "resource:MENU_TOPBAR");
    page->AddItem(Media("RESOURCE:MENU_TOPBAR", topbar.width(), 0, topbar.width(), topbar.height(), 1));
    auto form = Show(*page, {topbar.width() * 2, topbar.height()});
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->LoadError()) << host.Texts(885).join('|').toStdString();
    const QPoint at(topbar.width() / 3, topbar.height() / 2);
    const QRgb want = topbar.pixel(at);
    EXPECT_TRUE(Near(picture.pixel(at.x() * 2, at.y()), QColor(want))) << "background, stretched over the page";
    EXPECT_TRUE(Near(picture.pixel(at + QPoint(topbar.width(), 0)), QColor(want))) << "item";

    host.lines.clear();
    auto broken = NewPage(200, 100, "colour:0");
    // A name that no bitmap carries is an error like a missing file, with the name as written in
    // place of a path.
    broken->AddItem(Media("RESOURCE:NO_SUCH_BITMAP", 0, 0, 50, 50, 1));
    auto failed = Show(*broken, {200, 100});
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->LoadErrorSeenAtShow());
    EXPECT_EQ(host.Texts(885).size(), 1);
    EXPECT_TRUE(host.Texts(885).value(0).endsWith("(Graphic) - File: RESOURCE:NO_SUCH_BITMAP")) << host.Texts(885).value(0).toStdString();
}

// A preview follows the same life as a page on the screen but reports to its Toolbox line and to
// PreviewStarted, and posts or queues nothing for the player, not even when its time runs out.
TEST(PagePreview, APreviewFillsItsMonitorReportsItsStartAndNeverAsksForAnotherPage)
{
    tSettingsValues settings;
    settings.screen = 7;  // taken modulo the number of monitors
    tRecordingHost host;
    QStringList tools;
    int started = 0;
    tPageFormHost h = host.Host();
    h.ToolsLine = [&](const QString& line) { tools << line; };
    h.PreviewStarted = [&] { ++started; };
    TVorlaneFrm form(h, settings);
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->time = 1;
    form.SetProduct(std::move(page));
    form.SetPreview(true);
    // A size the preview must not keep: the geometry checked below can only come from the monitor.
    // With two monitors, screen 7 means 7 % 2 = 1, the second one.
    form.resize(10, 10);
    form.ShowPage();
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty());
    EXPECT_EQ(form.geometry(), screens.at(7 % screens.size())->geometry());
    EXPECT_EQ(started, 1);
    host.now += 2000;
    form.PageTimerTimer();
    EXPECT_EQ(tools, (QStringList{"Page Started.", "Page Stopped."}));
    EXPECT_TRUE(host.posted.empty());
    EXPECT_TRUE(host.queued.isEmpty());

    // A preview with a broken item shows what it could build, with its media stopped and freed.
    TVorlaneFrm broken(h, settings);
    auto bad = std::make_unique<tVorlaneProduct>(nullptr);
    bad->AddItem(Media("gone.png", 0, 0, 10, 10, 1));
    auto shape = Media("", 10, 0, 10, 10, 2);
    shape->SetShapeMode();
    bad->AddItem(std::move(shape));
    broken.SetProduct(std::move(bad));
    broken.SetPreview(true);
    broken.ShowPage();
    // On an ordinary page this error would end the build and start the timer that ends the page. A
    // preview notes the error, builds the items after it, stops and frees its media, and stays on
    // the screen.
    EXPECT_TRUE(broken.LoadErrorSeenAtShow());
    EXPECT_EQ(host.Texts(756).size(), 1);
    EXPECT_TRUE(broken.MediaFreed());
    EXPECT_FALSE(broken.ErrorCloseRunning()) << "a preview is never ended by its error";
    EXPECT_TRUE(broken.isVisible());
    EXPECT_EQ(broken.findChildren<tTransparentShape*>().size(), 1) << "the build went on after the error";
}

// Calls the end-of-medium handler as a control would. With two loops the first end seeks to the
// cue start and plays again, the second pauses on the last picture and gives the counted medium
// back. The lines passed in say which of the two happened.
TEST(EndOfPage, AFinishedMediumPlaysAgainFromItsCueStartUntilItsLoopsRunOut)
{
    tSettingsValues settings;
    tRecordingHost host;
    QStringList tools;
    tPageFormHost h = host.Host();
    h.ToolsLine = [&](const QString& line) { tools << line; };
    TVorlaneFrm form(h, settings);
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->time = 0;
    page->AddItem(Media("clip.mp4", 0, 0, 1, 1, 1));
    page->GetItem(0)->loopCount = 2;
    tMediaSettings cue;
    cue.cuePointsOn = true;
    cue.cueStart = 1500;
    page->GetItem(0)->SetMediaSettings(cue);
    page->AddItem(Media("forever.mp4", 0, 0, 1, 1, 2));
    page->GetItem(1)->loopCount = 0;
    form.SetProduct(std::move(page));
    form.AddCountedMedia();
    QStringList calls;
    // These controls are passed to the handler directly and are not registered with the form, so
    // starting the page's media adds nothing to the call list.
    tFakeMedia clip(calls, "clip", false);
    tFakeMedia endless(calls, "endless", false);
    form.StartMedia();

    EXPECT_TRUE(form.MediaFinished(clip, 0, "Done", "Again", "Stopped"));
    EXPECT_EQ(calls, (QStringList{"clip:seek 1500", "clip:play"}));
    calls.clear();
    EXPECT_TRUE(form.MediaFinished(endless, 1, "Done", "Again", "Stopped"));
    EXPECT_EQ(calls, (QStringList{"endless:seek 0", "endless:play"})) << "without cue points from the start";
    calls.clear();
    // A whole minute passes, but a display time of 0 means that the page waits for its counted
    // media, and one is still playing.
    host.now += 60000;
    form.PageTimerTimer();
    EXPECT_TRUE(host.posted.empty()) << "a counted medium still plays";

    EXPECT_FALSE(form.MediaFinished(clip, 0, "Done", "Again", "Stopped"));
    EXPECT_EQ(calls, QStringList{"clip:pause"}) << "the last picture stays";
    EXPECT_EQ(form.CountedMediaPlaying(), 0);
    EXPECT_EQ(tools, (QStringList{"Again", "Again", "Done"}));
    form.PageTimerTimer();
    EXPECT_EQ(host.posted, std::vector<quint32>{1124}) << "display time 0 ends with its media";
    calls.clear();
    // The item's loop count is -1 by now. A late second report of the same end is therefore
    // ignored, with no call, no line and no second decrease of the count.
    EXPECT_FALSE(form.MediaFinished(clip, 0, "Done", "Again", "Stopped"));
    EXPECT_TRUE(calls.isEmpty()) << "an end that arrives once the item holds at its end is spent";
    EXPECT_EQ(tools, (QStringList{"Again", "Again", "Done"}));

    tFakeMedia broken(calls, "broken", true);
    // The control throws when it is told to seek. The error stays inside the handler, which
    // answers false as if the medium held its last picture.
    EXPECT_FALSE(form.MediaFinished(broken, 1, "Done", "Again", "Stopped")) << "a failing control ends nothing";
    // This form was given no page, so there is no item to look up; the handler has to answer false
    // before it asks for one.
    TVorlaneFrm empty(host.Host(), settings);
    EXPECT_FALSE(empty.MediaFinished(clip, 0, "Done", "Again", "Stopped"));
}

}  // namespace
