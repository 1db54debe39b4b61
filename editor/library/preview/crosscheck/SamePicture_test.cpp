// What the editor shows is what the player plays: one page built by the player's page form and by
// the editor's preview form at the same size, grabbed and compared pixel by pixel.
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "editor/library/preview/PreviewDisplayItem.h"
#include "editor/library/preview/VorlaneFrm.h"
#include "player/page/form/VorlaneDisplay.h"
#include "player/page/form/VorlaneForm.h"
#include "testsupport/fixtures/GifWriter.h"
#include "testsupport/fixtures/SwfWriter.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/env/WaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

const QSize kSamePageSize(480, 270);
const QSize kSameFormSize(640, 360);

struct tSamePictureMedia {
    QString root = testsupport::MakeTempFolder(QStringLiteral("same")) + u'/';

    tSamePictureMedia()
    {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QPainter p(&picture);
        p.fillRect(0, 0, 150, 100, Qt::yellow);
        p.fillRect(150, 100, 150, 100, Qt::magenta);
        p.setPen(Qt::white);
        p.drawLine(0, 0, 299, 199);
        p.end();
        picture.save(root + "pic.png");
        QImage mask(60, 60, QImage::Format_RGB32);
        mask.fill(Qt::white);
        QPainter m(&mask);
        m.setBrush(Qt::black);
        m.drawEllipse(5, 5, 50, 50);
        m.end();
        mask.save(root + "mask.bmp");
        using testsupport::SolidFrame;
        QFile gif(root + "anim.gif");
        gif.open(QIODevice::WriteOnly);
        gif.write(testsupport::MakeGif(QSize(20, 10), {qRgb(0, 0, 255), qRgb(255, 128, 0)},
                                       {SolidFrame(QRect(0, 0, 20, 10), 0, 50), SolidFrame(QRect(5, 2, 10, 6), 1, 50)}));
        gif.close();
        // A movie whose root (the red block) is narrower than 320: both place it as 320 x 200.
        testsupport::SwfWriter movie(QSize(320, 240), 25);
        movie.Background(Qt::blue).RectangleShape(1, QSize(160, 120), Qt::red).Place(1, 1, QPoint(0, 0)).ShowFrame();
        movie.Save(root + "movie.swf");
        QFile page(root + "page.html");
        page.open(QIODevice::WriteOnly);
        page.write("<html><body style='margin:0;background:#ff00ff'>"
                   "<div style='width:120px;height:60px;background:#ffff00'></div></body></html>");
    }
};

// Log, post and clock for a player form that runs nothing.
tPageFormHost SamePictureHost()
{
    tPageFormHost h;
    h.Log = [](int, const QString&) {};
    h.LogVerbose = h.Log;
    h.LogDebug = h.Log;
    h.PostToControl = [](quint32) {};
    h.QueueBarcode = [](const QString&) {};
    h.Clock = [] { return qint64(0); };
    h.AddUptime = [](qint64) {};
    h.CloseControl = [] {};
    return h;
}

std::unique_ptr<tVorlaneProduct> SamePicturePage(std::unique_ptr<tDisplayItem> item)
{
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->width = kSamePageSize.width();
    page->height = kSamePageSize.height();
    page->AddItem(std::move(item));
    return page;
}

// Share of the pixels whose colour differs by more than the tolerance in any channel.
double SamePictureDifference(const QImage& a, const QImage& b, int tolerance = 48)
{
    if (a.size() != b.size())
        return 1.0;
    qint64 off = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++off;
        }
    return double(off) / (a.width() * a.height());
}

struct tSamePictureCase {
    const char* name;
    std::function<std::unique_ptr<tDisplayItem>()> item;
    // For media, which decode on their own threads: a point of the form (form pixels) that is no
    // longer black once the first picture has arrived; (-1, -1) for items drawn at build time.
    QPoint probe{-1, -1};
    // For movies and pages, which draw in a browser: the colour the probe shows once drawn.
    QColor drawn{};
};

std::unique_ptr<tDisplayItem> SameMediaItem(const QString& file, QRect at)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itMedia);
    item->SetMediaFileName(file);
    item->x = at.x();
    item->y = at.y();
    item->w = at.width();
    item->h = at.height();
    item->name = file;
    return item;
}

// A clip of the kind, made once per program, named in full.
std::unique_ptr<tDisplayItem> SameClipItem(testsupport::TestMediaKind kind, const QString& name)
{
    static std::map<QString, QString> made;
    if (!made.count(name)) {
        testsupport::TestMediaSpec spec;
        spec.kind = kind;
        spec.seconds = 2;
        made[name] = testsupport::MakeTestMedia(testsupport::MakeTempFolder("sameclip"), name, spec);
    }
    return SameMediaItem(made[name], {40, 20, 320, 240});
}

bool SamePictureNear(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

QImage SamePictureGrab(QWidget& form, QPoint probe)
{
    if (probe.x() >= 0)
        testsupport::WaitUnderLoad([&] { return QColor(form.grab().toImage().pixel(probe)) != QColor(Qt::black); }, 10000);
    return form.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Movies and pages draw in a browser process of their own, at its own pace, and their first
// pictures may still follow a change of size. Both forms are grabbed until the probe shows the
// drawn colour on each and then until a round of grabs agrees with the one a moment before, on
// each side and between the sides; on a loaded machine the browser may skip a round, so a
// single quiet moment proves nothing. Bounded by the load allowance; the test then compares
// the last grabs.
void SamePictureSettled(QWidget& player, QWidget& preview, QPoint probe, QColor drawn, QImage& a, QImage& b)
{
    auto grab = [](QWidget& form) { return form.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    EXPECT_TRUE(testsupport::WaitUnderLoad(
        [&] { return SamePictureNear(grab(player).pixel(probe), drawn) && SamePictureNear(grab(preview).pixel(probe), drawn); },
        30000));
    a = grab(player);
    b = grab(preview);
    testsupport::WaitUnderLoad(
        [&] {
            QTest::qWait(250);
            const QImage nowA = grab(player), nowB = grab(preview);
            const bool quiet = nowA == a && nowB == b;
            a = nowA;
            b = nowB;
            return quiet && SamePictureDifference(a, b) < 0.01;
        },
        10000);
}

class SamePicture : public ::testing::TestWithParam<int> {};

const std::vector<tSamePictureCase>& SamePictureCases()
{
    static const std::vector<tSamePictureCase> cases = {
        {"picture", [] { return SameMediaItem("pic.png", {40, 30, 300, 200}); }},
        {"picture_scaled_and_cropped",
         [] {
             auto item = SameMediaItem("pic.png", {10, 10, 201, 99});
             item->SetCrop(tCrop{30, 20, 10, 40, false});
             return item;
         }},
        {"picture_masked",
         [] {
             auto item = SameMediaItem("pic.png", {100, 50, 150, 150});
             item->params = "CLIP:" + QString::number(0xFFFFFF) + ":mask.bmp";
             return item;
         }},
        {"resource_picture", [] { return SameMediaItem("RESOURCE:BTN_BLANK", {20, 20, 120, 40}); }},
        {"text",
         [] {
             auto item = SameMediaItem(QString(), {20, 40, 400, 80});
             item->SetItemType(itText);
             item->SetText("Same words 123");
             return item;
         }},
        {"shape",
         [] {
             auto item = SameMediaItem(QString(), {60, 40, 200, 120});
             item->SetShapeMode();
             tShapeSettings s;
             s.kind = tShapeSettings::RoundedRectangle;
             s.fillColour1 = 0x2040C0;
             s.fillColour2 = 0x2040C0;
             s.borderOn = true;
             s.borderColour = 0x00FFFF;
             item->SetShape(s);
             return item;
         }},
        {"gif", [] { return SameMediaItem("anim.gif", {50, 50, 200, 100}); }},
        {"video_first_picture", [] { return SameClipItem(testsupport::TestMediaKind::WebM, "clip.avi"); }, QPoint(266, 186)},
        {"movie_first_picture", [] { return SameClipItem(testsupport::TestMediaKind::QuickTime, "clip.mov"); }, QPoint(266, 186)},
        {"flv_first_picture", [] { return SameClipItem(testsupport::TestMediaKind::Flv, "clip.flv"); }, QPoint(266, 186)},
        // Drawn by the same movie player and browser on both sides, placed the same way.
        {"flash",
         [] {
             auto item = SameMediaItem("movie.swf", {40, 20, 320, 240});
             item->SetCrop(tCrop{16, 12, 0, 0, false});
             return item;
         },
         QPoint(400, 300), QColor(Qt::blue)},
        // The page's block is drawn after its background: the probe waits for the block.
        {"web_page", [] { return SameMediaItem("page.html", {40, 20, 320, 240}); }, QPoint(100, 50), QColor(Qt::yellow)},
    };
    return cases;
}

}  // namespace

TEST_P(SamePicture, PlayerAndPreviewDrawTheSamePage)
{
    const tSamePictureCase& c = SamePictureCases()[size_t(GetParam())];
    SCOPED_TRACE(c.name);
    tSamePictureMedia media;
    // A video item names its file in full: both sides take it from the same place.
    const bool fullPath = QString(c.name).endsWith("first_picture");
    const QString root = fullPath ? QString() : media.root;

    tSettingsValues settings;
    TVorlaneFrm player(SamePictureHost(), settings);
    player.resize(kSameFormSize);
    player.SetProduct(SamePicturePage(c.item()));
    if (fullPath) {
        // The player resolves every name under its media folder.
        const QString clip = player.Product()->GetItem(0)->GetMediaFileName();
        player.Product()->GetItem(0)->SetMediaFileName(QFileInfo(clip).fileName());
        PreparePage(*player.Product(), player, 0, QFileInfo(clip).absolutePath(), true);
    } else {
        PreparePage(*player.Product(), player, 0, media.root, true);
    }

    tVorlaneFrm preview;
    preview.resize(kSameFormSize);
    preview.setAutoFillBackground(true);
    QPalette black = preview.palette();
    black.setColor(QPalette::Window, Qt::black);
    preview.setPalette(black);
    auto page = SamePicturePage(c.item());
    ASSERT_NE(LoadPreviewDisplayItem(*page, 0, preview, 0, root, false, nullptr, nullptr), nullptr);
    EXPECT_FALSE(preview.HasItemError);

    QImage a, b;
    if (c.drawn.isValid()) {
        // A browser draws only while its window is shown (offscreen here).
        player.show();
        preview.show();
        SamePictureSettled(player, preview, c.probe, c.drawn, a, b);
    } else {
        a = SamePictureGrab(player, c.probe);
        b = SamePictureGrab(preview, c.probe);
    }
    const QString folder = testsupport::MakeTempFolder("samegrab");
    a.save(folder + "/player_" + c.name + ".png");
    b.save(folder + "/preview_" + c.name + ".png");
    QImage blank(a.size(), QImage::Format_RGB32);
    blank.fill(Qt::black);
    EXPECT_GT(SamePictureDifference(a, blank), 0.005) << "the item shows on the player's page";
    EXPECT_LT(SamePictureDifference(a, b), 0.01) << folder.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SamePicture, ::testing::Range(0, 12),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(SamePictureCases()[size_t(info.param)].name);
                         });
