#include "editor/library/preview/PreviewDisplayItem.h"

#include "core/controls/media/DisplayMedia.h"
#include "core/controls/media/FLVPlayer.h"
#include "core/controls/media/QTMovie.h"
#include "core/controls/media/TransparentAnimatedGIF.h"
#include "core/controls/items/TransparentImagePanel.h"
#include "core/controls/items/TransparentLabel.h"
#include "core/controls/items/TransparentShapes.h"
#include "core/controls/flashweb/FlashWebControls.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/testdata/ModelDatabase.h"
#include "core/plugins/PluginParams.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/library/preview/EditorLog.h"
#include "editor/library/preview/VorlaneFrm.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/MediaSelector.h"
#include "editor/library/select/PluginRequests.h"
#include "platform/files/Paths.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/web/WebView.h"
#include "platform/win/MessageWindow.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/fixtures/GifWriter.h"
#include "testsupport/fixtures/SwfWriter.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/fixtures/TestPlugins.h"
#include "testsupport/env/WaitUntil.h"
#include "testsupport/servers/HttpServer.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QtEndian>
#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

namespace {

// The media folder of one test: pictures, texts, masks, movies and media made on the spot.
struct tPreviewMediaFolder {
    QString root = testsupport::MakeTempFolder(QStringLiteral("preview")) + u'/';

    QString Write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(root + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return root + name;
    }
    // Red left half, blue right half.
    QString Picture(const QString& name, int w = 200, int h = 100) const
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::red);
        QPainter(&img).fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
        img.save(root + name);
        return root + name;
    }
    // White outside a black disc on a key colour of white.
    QString Mask(const QString& name) const
    {
        QImage img(100, 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawRect(0, 0, 50, 100);
        p.end();
        img.save(root + name);
        return root + name;
    }
    // A movie of one frame with a stage of width x height pixels and nothing on it.
    QString FlashMovie(const QString& name, int width, int height) const
    {
        testsupport::SwfWriter movie(QSize(width, height), 25);
        movie.Background(Qt::darkCyan).ShowFrame();
        return Write(name, movie.Bytes());
    }
    QString Gif(const QString& name) const
    {
        using testsupport::SolidFrame;
        return Write(name, testsupport::MakeGif(QSize(8, 8), {qRgb(255, 0, 0), qRgb(0, 255, 0)},
                                                {SolidFrame(QRect(0, 0, 8, 8), 0, 10), SolidFrame(QRect(0, 0, 8, 8), 1, 10)}));
    }
};

std::unique_ptr<tDisplayItem> PreviewMediaItem(const QString& file, QRect at, int loops = 1)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itMedia);
    item->SetMediaFileName(file);
    item->x = at.x();
    item->y = at.y();
    item->w = at.width();
    item->h = at.height();
    item->loopCount = loops;
    item->name = file;
    return item;
}

std::unique_ptr<tDisplayItem> PreviewTextItem(int type, const QString& content, QRect at)
{
    auto item = PreviewMediaItem(QString(), at);
    item->SetItemType(type);
    if (type == itText)
        item->SetText(content);
    else
        item->SetMediaFileName(content);
    return item;
}

// A display form that notes what the builders hand to its hooks.
class tPreviewRecordingForm final : public tVorlaneFrm {
public:
    int registered = 0;
    int gifs = 0;
    std::vector<std::pair<int, qint16>> settings;  // item index, volume

    void RegisterMediaControl(tPageMedia*) override { ++registered; }
    void RegisterAnimatedGif(tTransparentAnimatedGIF*) override { ++gifs; }
    void ApplyItemMediaSettings(tPageMedia*, int index, const tMediaSettings& s) override
    {
        settings.emplace_back(index, s.volume);
    }
};

// A page of the given design size with its items, built one by one on a form of formSize.
struct tPreviewBench {
    tVorlaneProduct page{nullptr};
    tPreviewRecordingForm form;
    QString root;

    tPreviewBench(QSize design, QSize formSize, QString mediaRoot) : root(std::move(mediaRoot))
    {
        page.width = design.width();
        page.height = design.height();
        form.resize(formSize);
    }
    int Add(std::unique_ptr<tDisplayItem> item)
    {
        page.AddItem(std::move(item));
        return page.ItemCount() - 1;
    }
    QWidget* Build(int index, tPreviewFeedClient* feeds = nullptr)
    {
        return LoadPreviewDisplayItem(page, index, form, 0, root, false, feeds, nullptr);
    }
    QWidget* AddAndBuild(std::unique_ptr<tDisplayItem> item, tPreviewFeedClient* feeds = nullptr)
    {
        return Build(Add(std::move(item)), feeds);
    }
};

// A feed client with stories made by the test.
class tPreviewFakeFeeds final : public tPreviewFeedClient {
public:
    bool running = true;
    QString cache;
    std::map<int, std::vector<tFeedStory>> feeds;
    std::vector<int> askedIndexes;

    bool HelperRunning() override { return running; }
    int GetStoryCount(int feedId) override { return feeds.count(feedId) ? int(feeds[feedId].size()) : 0; }
    bool GetStory(int feedId, quint16 index, tFeedStory& story) override
    {
        askedIndexes.push_back(index);
        if (!feeds.count(feedId) || index >= feeds[feedId].size())
            return false;
        story = feeds[feedId][index];
        return true;
    }
    QString CacheFolder() override { return cache; }
};

QString PreviewLogText()
{
    QFile f(EditorLogFile());
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

}  // namespace

TEST(PreviewDisplayItem, PlacementScalesEachAxisAndKeepsTheItemsTexts)
{
    tPreviewMediaFolder media;
    media.Picture("pic.png");
    struct Case {
        QSize design, form;
        QRect item, want;
    } cases[] = {
        // 187.5 rounds to 188 and 140.625 to 141; 2.5 to 2.
        {{1024, 768}, {1920, 1080}, {512, 384, 100, 100}, {960, 540, 188, 141}},
        {{4, 4}, {10, 10}, {1, 1, 1, 1}, {2, 2, 2, 2}},
        // A design size of 0 scales by 1.0.
        {{0, 0}, {640, 480}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {{800, 0}, {400, 300}, {100, 20, 200, 40}, {50, 20, 100, 40}},
    };
    for (const auto& c : cases) {
        tPreviewBench bench(c.design, c.form, media.root);
        auto item = PreviewMediaItem("pic.png", c.item);
        item->params = "CLIP:255:nomask.png";
        const int i = bench.Add(std::move(item));
        QWidget* control = bench.Build(i);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), c.want) << c.design.width() << "x" << c.design.height();
        EXPECT_TRUE(bench.page.GetItem(i)->selected);
        EXPECT_EQ(bench.page.GetItem(i)->filename, "pic.png");
        EXPECT_EQ(bench.page.GetItem(i)->params, "CLIP:255:nomask.png");
        EXPECT_FALSE(bench.form.HasItemError);
    }
}

TEST(PreviewDisplayItem, PicturesAreFittedCroppedAndCutOut)
{
    tPreviewMediaFolder media;
    media.Picture("pic.png");
    media.Mask("mask.bmp");
    tPreviewBench bench({200, 100}, {400, 200}, media.root);

    auto* panel = dynamic_cast<tTransparentImagePanel*>(bench.AddAndBuild(PreviewMediaItem("pic.png", {0, 0, 200, 100})));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Picture().size(), QSize(400, 200)) << "fitted once, at the placed size";
    EXPECT_EQ(QColor(panel->Picture().pixel(10, 100)), QColor(Qt::red));
    EXPECT_EQ(QColor(panel->Picture().pixel(390, 100)), QColor(Qt::blue));

    // A crop of the left half leaves only blue.
    auto cropped = PreviewMediaItem("pic.png", {0, 0, 100, 100});
    cropped->SetCrop(tCrop{100, 0, 0, 0, false});
    panel = dynamic_cast<tTransparentImagePanel*>(bench.AddAndBuild(std::move(cropped)));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(QColor(panel->Picture().pixel(0, 0)), QColor(Qt::blue));
    EXPECT_EQ(QColor(panel->Picture().pixel(199, 199)), QColor(Qt::blue));

    // A mask keeps the pixels that differ from its key colour; a mask that cannot load leaves the
    // panel rectangular.
    for (QString mask : {QString("mask.bmp"), QString("missing.bmp"), QString("../mask.bmp")}) {
        auto item = PreviewMediaItem("pic.png", {0, 0, 100, 100});
        item->params = "CLIP:" + QString::number(0xFFFFFF) + ":" + mask;
        QWidget* control = bench.AddAndBuild(std::move(item));
        ASSERT_NE(control, nullptr);
        if (mask == "mask.bmp") {
            EXPECT_TRUE(control->mask().contains(QPoint(10, 100)) && !control->mask().contains(QPoint(190, 100)))
                << "the left half of 200 x 200";
        } else {
            EXPECT_TRUE(control->mask().isEmpty()) << mask.toStdString();
        }
    }
    EXPECT_FALSE(bench.form.HasItemError);

    const int missing = bench.Add(PreviewMediaItem("gone.png", {0, 0, 10, 10}));
    EXPECT_EQ(bench.Build(missing), nullptr);
    EXPECT_TRUE(bench.form.HasItemError);
    EXPECT_FALSE(bench.page.GetItem(missing)->selected);
}

TEST(PreviewDisplayItem, ResourcesTextsAndShapes)
{
    tPreviewMediaFolder media;
    media.Write("words.txt", QByteArray("\xEF\xBB\xBF") + "from a file");
    tPreviewBench bench({100, 100}, {100, 100}, media.root);

    auto* resource = dynamic_cast<tTransparentImagePanel*>(bench.AddAndBuild(PreviewMediaItem("resource:BTN_BLANK", {0, 0, 40, 20})));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->Picture().size(), QSize(40, 20));
    const int unknown = bench.Add(PreviewMediaItem("RESOURCE:NO_SUCH_BITMAP", {0, 0, 40, 20}));
    EXPECT_EQ(bench.Build(unknown), nullptr);
    EXPECT_EQ(bench.page.GetItem(unknown)->filename, "RESOURCE:NO_SUCH_BITMAP");
    EXPECT_FALSE(bench.form.HasItemError) << "an unknown resource is no item error";

    struct Case {
        int type;
        QString content;
        QString text;
        bool error;
    } cases[] = {
        {itText, "typed", "typed", false},
        {itTextFile, "words.txt", "from a file", false},
        {itTextFile, "nothing.txt", "", true},
    };
    for (const auto& c : cases) {
        bench.form.HasItemError = false;
        const int i = bench.Add(PreviewTextItem(c.type, c.content, {5, 5, 80, 30}));
        const QString stored = bench.page.GetItem(i)->filename;
        auto* label = dynamic_cast<tTransparentOverlayLabel*>(bench.Build(i));
        ASSERT_NE(label, nullptr) << c.content.toStdString();
        EXPECT_EQ(label->Text(), c.text);
        EXPECT_EQ(bench.form.HasItemError, c.error) << c.content.toStdString();
        EXPECT_TRUE(label->isVisibleTo(&bench.form)) << "a missing file still shows its (empty) label";
        EXPECT_EQ(bench.page.GetItem(i)->filename, stored);
    }

    // A custom outline kind without an outline is built from its settings alone.
    auto shapeItem = PreviewMediaItem(QString(), {10, 10, 50, 40});
    shapeItem->SetShapeMode();
    tShapeSettings settings;
    settings.kind = tShapeSettings::Custom;
    settings.fillColour1 = 0x0000FF;
    shapeItem->SetShape(settings);
    bench.form.HasItemError = false;
    auto* shape = dynamic_cast<tTransparentShape*>(bench.AddAndBuild(std::move(shapeItem)));
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->Drawn());
    EXPECT_EQ(shape->geometry(), QRect(10, 10, 50, 40));
    EXPECT_FALSE(bench.form.HasItemError);
}

TEST(PreviewDisplayItem, FeedFieldsAndFeedMedia)
{
    tPreviewMediaFolder media;
    tPreviewFakeFeeds feeds;
    feeds.cache = testsupport::MakeTempFolder(QStringLiteral("feedcache"));
    QImage(8, 8, QImage::Format_RGB32).save(feeds.cache + "/story.png");
    tFeedStory story{"Title", "Words", "story.png", "About it", "http://x/1", QDateTime(QDate(2026, 3, 4), QTime(5, 6))};
    feeds.feeds[7] = {story, story};
    feeds.feeds[7][1].title = "Second";
    feeds.feeds[8] = {};
    tPreviewBench bench({100, 100}, {100, 100}, media.root);

    struct Case {
        int feed;
        int story;
        int field;
        bool running;
        QString want;
        bool error;
    } cases[] = {
        {7, 0, 0, true, "Title", false},
        {7, 0, 1, true, "Words", false},
        {7, 0, 4, true, "http://x/1", false},
        {7, 0, 6, true, "05:06", false},
        {7, 0, 9, true, "", false},
        {7, 65537, 0, true, "Second", false},  // the index is taken modulo 65536
        {8, 0, 0, true, "", true},             // a feed without stories
        {7, 0, 0, false, "", true},            // the helper is not running
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        bench.form.HasItemError = false;
        feeds.running = c.running;
        auto item = PreviewTextItem(itTextSource, QString(), {0, 0, 90, 20});
        item->SetExternalSource(tExternalSource{1, quint16(c.feed), c.story, quint8(c.field)});
        auto* label = dynamic_cast<tTransparentOverlayLabel*>(bench.AddAndBuild(std::move(item), &feeds));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Text(), c.want);
        EXPECT_EQ(bench.form.HasItemError, c.error);
    }
    feeds.running = true;

    // Feed media come from the helper's cache or, named without a folder, from the media folder,
    // as the player plays them; the item keeps its own name.
    media.Picture("inmedia.png");
    const QString elsewhere = testsupport::MakeTempFolder(QStringLiteral("elsewhere")) + "/story.png";
    QImage(8, 8, QImage::Format_RGB32).save(elsewhere);
    struct MediaCase {
        QString file;
        bool shown;
    } mediaCases[] = {
        {feeds.cache + "/story.png", true},
        {"inmedia.png", true},
        {media.Picture("full.png"), true},
        {"story.png", false},  // not in the media folder
        {"../elsewhere.png", false},
        {elsewhere, false},
    };
    for (const MediaCase& c : mediaCases) {
        SCOPED_TRACE(c.file.toStdString());
        bench.form.HasItemError = false;
        feeds.feeds[7][0].media = c.file;
        auto item = PreviewMediaItem("feed.png", {0, 0, 8, 8});
        item->SetRSSMedia(true);
        item->SetExternalSource(tExternalSource{2, 7, 0, 3});
        const int i = bench.Add(std::move(item));
        bench.Build(i, &feeds);
        EXPECT_EQ(bench.page.GetItem(i)->selected, c.shown);
        EXPECT_EQ(bench.form.HasItemError, !c.shown);
        EXPECT_EQ(bench.page.GetItem(i)->GetMediaFileName(), "feed.png");
    }
}

TEST(PreviewDisplayItem, FlashAndWebItemsTakeTheirPlace)
{
    tPreviewMediaFolder media;
    media.FlashMovie("narrow.swf", 200, 100);
    media.FlashMovie("wide.swf", 640, 400);
    media.Write("page.htm", "<html></html>");
    media.Write("broken.swf", "not a movie");
    tPreviewBench bench({640, 400}, {640, 400}, media.root);

    struct Case {
        QString file;
        tCrop crop;
        QRect placed;
        bool error;
    } cases[] = {
        {"wide.swf", {0, 0, 0, 0, false}, {0, 0, 640, 400}, false},
        // Until its first frame has run the root counts as 320 x 200 (the smallest a movie is
        // placed as): the crop of 32 pixels scales by 640 / 288.
        {"narrow.swf", {32, 0, 0, 0, false}, {-71, 0, 711, 400}, false},
        {"page.htm", {0, 0, 0, 0, false}, {0, 0, 640, 400}, false},
        {"page.htm", {0, 0, 64, 40, false}, {0, 0, 711, 444}, false},
        {"broken.swf", {0, 0, 0, 0, false}, {}, true},
        {"missing.swf", {0, 0, 0, 0, false}, {}, true},
        {"missing.htm", {0, 0, 0, 0, false}, {}, true},
    };
    int movies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        bench.form.HasItemError = false;
        auto item = PreviewMediaItem(c.file, {0, 0, 640, 400});
        item->SetCrop(c.crop);
        const int i = bench.Add(std::move(item));
        QWidget* panel = bench.Build(i);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(bench.form.HasItemError, c.error);
        EXPECT_EQ(panel->isVisibleTo(&bench.form), !c.error);
        EXPECT_EQ(bench.page.GetItem(i)->selected, !c.error);
        if (c.error)
            continue;
        if (c.file.endsWith(".swf")) {
            vln::flash::TShockwaveFlash* flash = FlashOfPanel(panel);
            ASSERT_NE(flash, nullptr);
            EXPECT_EQ(flash->geometry(), c.placed);
            EXPECT_FALSE(flash->Menu);
            EXPECT_FALSE(flash->Loop);
            EXPECT_FALSE(flash->Playing());
            EXPECT_EQ(flash->ScaleMode, 2);
            EXPECT_EQ(flash->Quality, 1) << "the editor keeps the control's own quality";
            EXPECT_EQ(flash->AllowScriptAccess, "always");
            EXPECT_EQ(flash->property("tag").toInt(), i);
            // A movie is one of the form's media: started, paused and stopped with the others.
            EXPECT_EQ(bench.form.registered, ++movies);
        } else {
            auto* browser = panel->findChild<vln::web::WebView*>();
            ASSERT_NE(browser, nullptr);
            EXPECT_EQ(browser->geometry(), c.placed);
            EXPECT_EQ(bench.form.registered, movies) << "a web page is no medium";
        }
    }
}

// A previewed web page shows what it names on the web, as the player's pages do: the picture of a
// web server (another port of this machine) is what the item's browser draws.
TEST(PreviewDisplayItem, AWebPageShowsAPictureOfTheWeb)
{
    const QColor remote(0, 200, 200);
    testsupport::HttpServer web;
    web.Serve("/picture.png", testsupport::PngOfColour(remote, QSize(32, 32)), "image/png");
    tPreviewMediaFolder media;
    media.Write("remote.htm", "<html><body style='margin:0;background:#ff00ff'><img src='" + web.Url("/picture.png").toUtf8() +
                                  "' style='position:absolute;left:0;top:0;width:100%;height:100%'></body></html>");
    tPreviewBench bench({400, 300}, {400, 300}, media.root);
    QWidget* panel = bench.AddAndBuild(PreviewMediaItem("remote.htm", {0, 0, 200, 150}));
    ASSERT_NE(panel, nullptr);
    // The form comes on once its items are built, as the editor shows it.
    bench.form.setAttribute(Qt::WA_DontShowOnScreen);
    bench.form.show();
    auto* browser = panel->findChild<vln::web::WebView*>();
    ASSERT_NE(browser, nullptr);
    QColor middle;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            middle = testsupport::CentreColour(browser->Grab());
            return testsupport::CloseColour(middle, remote, 16);
        },
        60000))
        << middle.name().toStdString();
    EXPECT_GE(web.Requests("/picture.png"), 1);
}

TEST(PreviewDisplayItem, FlashCommandsGetAndCallReachThePluginRequestDispatcher)
{
    // The dispatcher's feed helper request tells the page designer's window, which shows what arrived.
    QList<win::WPARAM> sent;
    win::MessageWindow designer(QStringLiteral("TProductEditor"), QString(), true,
                                [&](win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM) -> win::LRESULT {
                                    if (msg == kShowFeedHelperMessage)
                                        sent << wParam;
                                    return 1;
                                });
    PageDesignerHandle = designer.Handle();
    tVorlaneFrm form;
    form.FlashCommand(&form, "get", "x=INVOKERSSCONFIG(1)");
    form.FlashCommand(&form, "CALL", "y=InvokeRSSConfig");
    form.FlashCommand(&form, "SET", "z=INVOKERSSCONFIG(1)");
    form.FlashCommand(&form, "quit", "INVOKERSSCONFIG(1)");
    EXPECT_EQ(sent, (QList<win::WPARAM>{1, 0}));

    // The same from a movie on a preview page: its FSCommands reach the dispatcher.
    sent.clear();
    tPreviewMediaFolder media;
    testsupport::SwfWriter movie(QSize(200, 150), 25);
    movie.Background(Qt::green);
    movie.Actions(testsupport::SwfWriter::FSCommand("SET", "z=INVOKERSSCONFIG(1)"));
    movie.Actions(testsupport::SwfWriter::FSCommand("GET", "x=INVOKERSSCONFIG(1)"));
    movie.Actions(testsupport::SwfWriter::FSCommand("call", "y=INVOKERSSCONFIG"));
    movie.ShowFrame();
    media.Write("commands.swf", movie.Bytes());
    tPreviewBench bench({400, 300}, {400, 300}, media.root);
    ASSERT_NE(bench.AddAndBuild(PreviewMediaItem("commands.swf", {0, 0, 200, 150})), nullptr);
    ASSERT_FALSE(bench.form.HasItemError);
    // The movie player runs only while shown (offscreen here).
    bench.form.show();
    for (const auto& control : bench.form.MediaControls())
        PlayDisplayMedia(control.get());
    // Starting the movie player takes long on a loaded machine.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return sent.size() >= 2; }, 90000));
    EXPECT_EQ(sent, (QList<win::WPARAM>{1, 0}));
    PageDesignerHandle = 0;
}

TEST(PreviewDisplayItem, PlugInsChooseMediaThroughTheSelectorOnTheProjectsMediaFolder)
{
    tPreviewMediaFolder media;
    media.Picture("a.png");
    media.Picture("b.png");
    media.Write("c.txt", "x");
    CurrentMediaFolder = media.root;
    struct Case {
        bool ok;
        int capacity;
        QString expected;  // the buffer afterwards
        int answer;
    } cases[] = {
        {true, 64, "b.png", 1},
        {true, 3, "b.", 1},  // the name is cut to the buffer, terminator included
        {false, 64, "old.png", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        QString caption;
        QStringList listed;
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* selector = qobject_cast<TMediaSelector*>(modal);
                ASSERT_NE(selector, nullptr);
                caption = selector->windowTitle();
                listed = selector->ListedFiles();
                if (!c.ok) {
                    selector->reject();
                    return;
                }
                selector->SelectFiles({"b.png"});
                selector->OkButton()->click();
            },
            10000, "TMediaSelector");
        std::u16string buffer = u"old.png";
        buffer.resize(64, u'\0');
        EXPECT_EQ(PluginChooseMedia(u"Pick one", buffer.data(), u".png", c.capacity), c.answer);
        EXPECT_EQ(QString::fromUtf16(buffer.c_str()), c.expected);
        EXPECT_EQ(caption, "Pick one");
        EXPECT_EQ(listed, (QStringList{"a.png", "b.png"}));
    }
    ClearEditingContext();
}

TEST(PreviewDisplayItem, PlugInsLoadOnlyFromTheProgramsVlnFolder)
{
    testsupport::TestPlugin plugin("Full");
    ASSERT_TRUE(plugin.Ok());
    tPreviewMediaFolder media;
    // A copy under the media root is never loaded.
    QFile::copy(plugin.Path(), media.root + "Stray.vln");
    QFile::copy(plugin.Path(), platform::ExeFolder() + "vln/DOZEMARK.VLN");
    tPreviewBench bench({400, 300}, {400, 300}, media.root);
    // The test plug-in asks for a media file as it loads: the selector opens; Cancel answers it.
    int selectors = 0;
    auto cancelSelector = [&selectors] {
        testsupport::WhenModalOpens([&selectors](QWidget* modal) { ++selectors, static_cast<QDialog*>(modal)->reject(); },
                                    10000, "TMediaSelector");
    };

    const int own = bench.Add(PreviewMediaItem("Media\\" + plugin.FileName(), {0, 0, 100, 80}));
    cancelSelector();
    auto* panel = dynamic_cast<tVorlaneMediaFile*>(bench.Build(own));
    EXPECT_EQ(selectors, 1);
    EXPECT_TRUE(plugin.Calls().contains("chooseMedia=0 buffer=old"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(bench.page.GetItem(own)->selected);
    EXPECT_EQ(bench.page.GetItem(own)->panel, panel);
    EXPECT_EQ(bench.form.MediaControls().size(), 1u);
    EXPECT_FALSE(bench.form.IsBlankingPage);
    EXPECT_EQ(bench.form.FiniteMediaCount, 0) << "a plug-in never ends by itself";

    const int stray = bench.Add(PreviewMediaItem("Stray.vln", {0, 0, 100, 80}));
    bench.Build(stray);
    EXPECT_TRUE(bench.form.HasItemError);
    EXPECT_FALSE(bench.page.GetItem(stray)->selected);
    EXPECT_TRUE(PreviewLogText().contains("Stray.vln")) << "the misplaced copy is reported";

    cancelSelector();
    bench.Build(bench.Add(PreviewMediaItem("dozemark.vln", {0, 0, 100, 80})));
    EXPECT_TRUE(bench.form.IsBlankingPage);
}

static std::int32_t ChooseNothing(const char16_t*, char16_t*, const char16_t*, std::int32_t)
{
    return 0;
}

// Several display forms are open at once (the designer, a media preview over it, other previews):
// a plug-in's request reaches the one that holds it, whichever the application lists first, and
// its answer comes back to the plug-in.
TEST(PreviewDisplayItem, APlugInsRequestReachesTheFormThatHoldsItAmongSeveral)
{
    testsupport::TestPlugin plugin("Full");
    ASSERT_TRUE(plugin.Ok());
    CurrentHelpersFolder = platform::ExeFolder() + QStringLiteral("several/helpers");
    std::vector<std::unique_ptr<tVorlaneFrm>> others;
    for (int i = 0; i < 6; ++i) {
        others.push_back(std::make_unique<tVorlaneFrm>());
        others.back()->show();
    }
    tVorlaneFrm holder;
    holder.show();
    auto* panel = new tVorlaneMediaFile(&holder, false);
    panel->resize(50, 50);
    ASSERT_TRUE(panel->LoadPlugin(true, plugin.Path(), EncodePluginParams(QByteArray("SEND:get|g=GETHELPERFOLDER")),
                                  &PluginAnsiCommand, &PluginWideCommand, &ChooseNothing, QString(), true, false));
    plugin.ClearCalls();
    panel->Play();
    const QString answer = QStringLiteral("VlnSetVariableW ") + QString::number(panel->MediaHandle()) + QStringLiteral(" g=");
    auto answered = [&] {
        for (const QString& line : plugin.Calls())
            if (line.startsWith(answer))
                return line.mid(answer.size());
        return QString();
    };
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !answered().isEmpty(); }, 5000)) << plugin.Calls().join(u'\n').toStdString();
    EXPECT_EQ(answered(), platform::ExeFolder() + QStringLiteral("several/helpers/"));
    panel->ClosePlugin();
    CurrentHelpersFolder.clear();
}

TEST(PreviewDisplayItem, MediaItemsRegisterTheirControls)
{
    tPreviewMediaFolder media;
    auto make = [&](testsupport::TestMediaKind kind, const QString& name) {
        testsupport::TestMediaSpec spec;
        spec.kind = kind;
        spec.seconds = 2;
        return testsupport::MakeTestMedia(media.root, name, spec);
    };
    ASSERT_FALSE(make(testsupport::TestMediaKind::WebM, "clip.avi").isEmpty());
    ASSERT_FALSE(make(testsupport::TestMediaKind::Wav, "tone.wav").isEmpty());
    ASSERT_FALSE(make(testsupport::TestMediaKind::QuickTime, "movie.mov").isEmpty());
    ASSERT_FALSE(make(testsupport::TestMediaKind::Flv, "clip.flv").isEmpty());
    media.Write("garbage.avi", QByteArray(4096, 'x'));
    media.Gif("anim.gif");
    tPreviewBench bench({320, 240}, {320, 240}, media.root);

    struct Case {
        QString file;
        int loops;
        bool visible;
        int finite;  // added to the form's count
        int registered;
        bool error;
    } cases[] = {
        {"clip.avi", 1, true, 1, 1, false},
        {"tone.wav", 1, false, 1, 1, false},  // a sound's panel stays hidden
        {"tone.wav", 0, false, 0, 1, false},  // a looping sound never ends
        {"movie.mov", 2, true, 1, 1, false},
        {"clip.flv", 1, true, 1, 1, false},
        {"anim.gif", 0, true, 0, 1, false},
        // A video that cannot be rendered leaves its panel hidden and is no item error.
        {"garbage.avi", 1, false, 0, 0, false},
        {"gone.gif", 1, false, 0, 0, true},
        {"gone.flv", 1, false, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        bench.form.HasItemError = false;
        const int finite = bench.form.FiniteMediaCount;
        const size_t registered = bench.form.MediaControls().size();
        auto item = PreviewMediaItem(c.file, {10, 10, 160, 120}, c.loops);
        tMediaSettings settings;
        settings.volume = qint16(100 + c.loops);
        item->SetMediaSettings(settings);
        const int i = bench.Add(std::move(item));
        QWidget* control = bench.Build(i);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->isVisibleTo(&bench.form), c.visible);
        EXPECT_EQ(bench.form.FiniteMediaCount - finite, c.finite);
        EXPECT_EQ(int(bench.form.MediaControls().size() - registered), c.registered);
        EXPECT_EQ(bench.form.HasItemError, c.error);
    }
    // Every playable control went to the hook; the playable kinds' settings too (not the GIF's).
    EXPECT_EQ(bench.form.registered, 6);
    EXPECT_EQ(bench.form.gifs, 1);
    const std::vector<std::pair<int, qint16>> applied = {{0, 101}, {1, 101}, {2, 100}, {3, 102}, {4, 101}};
    EXPECT_EQ(bench.form.settings, applied);
    // The controls play and stop through the family, and the form frees them.
    std::vector<QPointer<QObject>> controls;
    for (const auto& m : bench.form.MediaControls()) {
        PlayDisplayMedia(m.get());
        if (m->Control())
            controls.emplace_back(m->Control());
    }
    EXPECT_EQ(controls.size(), 5u) << "the two sounds, the movie, the FLV and the GIF";
    for (const auto& m : bench.form.MediaControls())
        StopDisplayMedia(m.get(), true, true);
    bench.form.FreeMediaControls(true);
    EXPECT_TRUE(bench.form.MediaControls().empty());
    for (const auto& c : controls)
        EXPECT_TRUE(c.isNull());
}

TEST(PreviewDisplayItem, AnUnknownKindIsAHiddenBlackPanel)
{
    tPreviewMediaFolder media;
    media.Write("data.xyz", "x");
    tPreviewBench bench({100, 100}, {100, 100}, media.root);
    const int i = bench.Add(PreviewMediaItem("data.xyz", {1, 2, 3, 4}));
    QWidget* panel = bench.Build(i);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisibleTo(&bench.form));
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(panel->geometry(), QRect(1, 2, 3, 4));
    EXPECT_FALSE(bench.page.GetItem(i)->selected);
    EXPECT_FALSE(bench.form.HasItemError);
}

class PreviewFromDatabase : public ModelDatabaseTest {};

TEST_F(PreviewFromDatabase, AStoredPageBuildsEveryItemKind)
{
    tPreviewMediaFolder media;
    media.Picture("pic.png");
    media.Gif("anim.gif");
    media.FlashMovie("movie.swf", 320, 200);
    media.Write("notes.txt", "noted");
    auto* page = new tVorlaneProduct(session.get());  // the session owns it
    page->title = "Preview";
    page->pageId = "PV1";
    page->width = 400;
    page->height = 300;
    page->AddItem(PreviewMediaItem("pic.png", {0, 0, 200, 100}));
    page->AddItem(PreviewMediaItem("anim.gif", {200, 0, 80, 80}));
    page->AddItem(PreviewMediaItem("movie.swf", {0, 100, 200, 100}));
    page->AddItem(PreviewTextItem(itText, "Hello", {0, 200, 200, 50}));
    page->AddItem(PreviewTextItem(itTextFile, "notes.txt", {200, 200, 200, 50}));
    auto shape = PreviewMediaItem(QString(), {300, 100, 50, 50});
    shape->SetShapeMode();
    page->AddItem(std::move(shape));
    page->AddItem(PreviewMediaItem("RESOURCE:BTN_BLANK", {350, 0, 50, 20}));
    ASSERT_TRUE(page->Save());

    auto other = NewSession();
    tVorlaneProduct* loaded = other->LoadProduct(page->id);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->ItemCount(), 7);
    tVorlaneFrm form;
    form.resize(800, 600);
    const char* wanted[] = {"tTransparentImagePanel", "tTransparentAnimatedGIF", "QWidget", "tTransparentOverlayLabel",
                            "tTransparentOverlayLabel", "tTransparentShape", "tTransparentImagePanel"};
    std::map<QString, QWidget*> byName;
    for (int i = 0; i < loaded->ItemCount(); ++i) {
        const QString name = loaded->GetItem(i)->GetMediaFileName();
        QWidget* control = LoadPreviewDisplayItem(*loaded, i, form, 0, media.root, false, nullptr, nullptr);
        ASSERT_NE(control, nullptr) << i;
        const char* cls = typeid(*control).name();
        EXPECT_TRUE(QString(cls).contains(wanted[i])) << i << " " << cls;
        EXPECT_TRUE(loaded->GetItem(i)->selected) << i;
        EXPECT_EQ(control->size(), QSize(loaded->GetItem(i)->w * 2, loaded->GetItem(i)->h * 2)) << i;
    }
    EXPECT_FALSE(form.HasItemError);
    EXPECT_EQ(form.MediaControls().size(), 2u) << "the GIF and the movie";

    // The form as it would show: grabbed offscreen, the picture's colours where the items are.
    const QImage shot = form.grab().toImage();
    shot.save(testsupport::MakeTempFolder("previewshot") + "/page.png");
    EXPECT_EQ(QColor(shot.pixel(20, 100)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(380, 100)), QColor(Qt::blue));
}
