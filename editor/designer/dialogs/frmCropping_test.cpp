// The crop editor: dragging edges, corners and the whole rectangle, zoom, the shading, GIF pictures
// and the delayed redraw after typing.
#include "editor/designer/dialogs/frmCropping.h"

#include "core/controls/items/TransparentImagePanel.h"
#include "core/model/items/DisplayItem.h"
#include "platform/imaging/GifWriter.h"
#include "platform/process/ProcessMemory.h"
#include "testsupport/fixtures/GifWriter.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Every test gets a fresh fixture object, so folder is set up again per test and the pictures one
// test writes are not taken from another. Apart from the Execute tests, the tests call the form's
// own steps directly and need no modal loop.
class CropEditor : public ::testing::Test {
protected:
    // The suffix of the name picks the file format. RGB32 has no alpha, so the pixels can be
    // compared by colour. A failed save is reported here, yet the path is still returned and the
    // test goes on.
    QString Picture(const QString& name, QSize size, QColor colour = QColor(255, 0, 0))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Opens the editor on a picture without running it modally.
    void Open(TfrmCropping& form, const QString& file, tCrop crop = {})
    {
        // A failed ASSERT leaves just this helper, not the calling test. LoadPicture has to come
        // first, because Prepare works out the first zoom from the loaded picture.
        ASSERT_TRUE(form.LoadPicture(file));
        form.Prepare(crop);
    }
    // Finds the point where a grip sits, in the coordinates of CropRect, which take no account of
    // scrolling; scrolled tests subtract the bars themselves. The far edges are computed as left +
    // width, since QRect::right() is one less: a crop 70 wide starting at l has its right grip at
    // l + 70, not l + 69.
    static QPoint Anchor(const TfrmCropping& form, int grip)
    {
        const QRect r = form.CropRect();
        const int l = r.left(), t = r.top(), rr = r.left() + r.width(), b = r.top() + r.height();
        const int xs[3] = {l, l + ((rr - l) >> 1), rr};
        const int ys[3] = {t, t + ((b - t) >> 1), b};
        // Grips are numbered row by row with the centre left out: 0 to 2 along the top, 3 and 4 at
        // the left and right, 5 to 7 along the bottom. Grip 4 gives column 2 and row 1, the middle
        // of the right edge.
        static constexpr int kCol[8] = {0, 1, 2, 0, 2, 0, 1, 2};
        static constexpr int kRow[8] = {0, 0, 0, 1, 1, 2, 2, 2};
        if (grip == TfrmCropping::kGripWhole)
            return r.center();
        return QPoint(xs[kCol[grip]], ys[kRow[grip]]);
    }
    // The order left, top, right, bottom is the one used to initialise tCrop and to write the
    // arrays in the cases below.
    static std::array<int, 4> Margins(const TfrmCropping& form)
    {
        return {form.spLeft()->value(), form.spTop()->value(), form.spRight()->value(), form.spBottom()->value()};
    }
    QString folder = testsupport::MakeTempFolder(QStringLiteral("crop"));
};

TEST_F(CropEditor, DraggingAGripKeepsTheMarginsApartAndInsideThePicture)
{
    // A 100 x 80 picture at 100 %: one view pixel is one picture pixel.
    const QString file = Picture(QStringLiteral("red.png"), QSize(100, 80));
    // The limits follow from the picture's size. Left may reach 100 - 20 - 1 = 79 and top 80 - 15
    // - 1 = 64, while right stops at 100 - 10 - 2 = 88 and bottom at 80 - 10 - 2 = 68. A whole
    // rectangle pushed into a corner hands one margin to the other: 10 + 20 becomes 30 and 0.
    const struct {
        const char* what;
        int grip;
        QPoint by;
        std::array<int, 4> start, after;
    } cases[] = {
        {"left edge far right stops one pixel before the right margin", 3, {500, 0}, {10, 10, 20, 10}, {79, 10, 20, 10}},
        {"right edge far left stops two pixels before the left margin", 4, {-500, 0}, {10, 10, 20, 10}, {10, 10, 88, 10}},
        {"top edge far down", 1, {0, 500}, {10, 10, 20, 15}, {10, 64, 20, 15}},
        {"bottom edge far up", 6, {0, -500}, {10, 10, 20, 15}, {10, 10, 20, 68}},
        {"left edge past the picture's left", 3, {-500, 0}, {10, 10, 20, 10}, {0, 10, 20, 10}},
        {"bottom-right corner past the picture", 7, {500, 500}, {10, 10, 20, 10}, {10, 10, 0, 0}},
        {"top-left corner by a few pixels", 0, {5, 7}, {10, 10, 20, 10}, {15, 17, 20, 10}},
        {"whole rectangle past the right and bottom edges", 8, {500, 500}, {10, 10, 20, 15}, {30, 25, 0, 0}},
        {"whole rectangle past the left and top edges", 8, {-500, -500}, {10, 10, 20, 15}, {0, 0, 30, 25}},
        {"whole rectangle a little", 8, {3, -4}, {10, 10, 20, 15}, {13, 6, 17, 19}},
    };
    for (const auto& c : cases) {
        TfrmCropping form;
        Open(form, file, tCrop{c.start[0], c.start[1], c.start[2], c.start[3]});
        // The expected margins hold at 100 % alone, where the distances in the table equal picture
        // pixels.
        ASSERT_DOUBLE_EQ(form.Zoom(), 1.0);
        const QPoint from = Anchor(form, c.grip);
        ASSERT_EQ(form.GripAt(from), c.grip) << c.what;
        form.ViewMouseDown(from);
        EXPECT_EQ(form.DragGrip(), c.grip) << c.what;
        // The move stops about halfway and the release goes the full way. Distances must count
        // from the press; adding the second one to margins already moved would count the first
        // half twice.
        form.ViewMouseMove(from + c.by / 2);
        form.ViewMouseUp(from + c.by);
        EXPECT_EQ(Margins(form), c.after) << c.what;
        EXPECT_EQ(form.DragGrip(), TfrmCropping::kGripNone) << c.what;
        // This compares the table with itself; together with the margin check above it shows that
        // the form kept the width, as in 10 + 20 = 13 + 17.
        if (c.grip == TfrmCropping::kGripWhole) {  // the crop keeps its size
            EXPECT_EQ(c.after[0] + c.after[2], c.start[0] + c.start[2]) << c.what;
        }
    }
}

TEST_F(CropEditor, APressOutsideEveryGripStartsNoDrag)
{
    TfrmCropping form;
    Open(form, Picture(QStringLiteral("red.png"), QSize(100, 80)), tCrop{20, 20, 20, 20});
    // At 100 % the crop begins 20 pixels in, so this point lies inside the picture but 18 pixels
    // away from the crop both ways.
    const QPoint outside = form.PictureRect().topLeft() + QPoint(2, 2);
    EXPECT_EQ(form.GripAt(outside), TfrmCropping::kGripNone);
    form.ViewMouseDown(outside);
    // The release lands 32 pixels in, within the crop, which must not count as a drag because the
    // press took no grip.
    form.ViewMouseUp(outside + QPoint(30, 30));
    EXPECT_EQ(Margins(form), (std::array<int, 4>{20, 20, 20, 20}));
}

TEST_F(CropEditor, DragDistancesCountInPicturePixelsAtAnyZoom)
{
    TfrmCropping form;
    Open(form, Picture(QStringLiteral("red.png"), QSize(100, 80)), tCrop{10, 10, 10, 10});
    form.ZoomIn();
    form.ZoomIn();  // 400 %
    ASSERT_DOUBLE_EQ(form.Zoom(), 4.0);
    // CropRect ignores scrolling while the mouse functions take view coordinates, so the bar
    // positions come off before the press.
    const QPoint from = Anchor(form, 3) - QPoint(form.HBar()->value(), form.VBar()->value());
    ASSERT_EQ(form.GripAt(from), 3);
    form.ViewMouseDown(from);
    form.ViewMouseUp(from + QPoint(20, 0));  // 20 view pixels are 5 picture pixels
    EXPECT_EQ(form.spLeft()->value(), 15);
}

TEST_F(CropEditor, FirstZoomFitsTheWholePictureIntoTheView)
{
    // Wide and tall pictures make different sides the limiting one; 100 x 80 is the case that
    // needs no shrinking.
    const struct {
        QSize picture;
    } cases[] = {{{3000, 200}}, {{200, 3000}}, {{2000, 1800}}, {{100, 80}}, {{1200, 4000}}};
    for (const auto& c : cases) {
        TfrmCropping form;
        Open(form, Picture(QStringLiteral("p.bmp"), c.picture));
        const QSize view = form.View()->size();
        // The small picture can only take the 100 % branch below if the view is larger than it, so
        // the view's size is checked first.
        ASSERT_GT(view.width(), 100);
        ASSERT_GT(view.height(), 100);
        // The shown size is in whole pixels, so the limiting side may fall one pixel short of the
        // view, but neither side may exceed it.
        const QRect shown = form.PictureRect();
        EXPECT_LE(shown.width(), view.width()) << c.picture.width() << "x" << c.picture.height();
        EXPECT_LE(shown.height(), view.height()) << c.picture.width() << "x" << c.picture.height();
        // A picture that fits at 100 % stays at 100 %; a larger one touches the view on one side.
        if (c.picture.width() < view.width() && c.picture.height() < view.height())
            EXPECT_DOUBLE_EQ(form.Zoom(), 1.0);
        else
            EXPECT_TRUE(shown.width() >= view.width() - 1 || shown.height() >= view.height() - 1)
                << c.picture.width() << "x" << c.picture.height();
    }
}

TEST_F(CropEditor, ZoomButtonsDoubleHalveAndReset)
{
    TfrmCropping form;
    Open(form, Picture(QStringLiteral("red.png"), QSize(100, 80)));
    form.btnZoomIn()->click();
    EXPECT_DOUBLE_EQ(form.Zoom(), 2.0);
    // From 200 %, nine halvings reach 1/256; the other eleven clicks must leave the zoom there.
    for (int i = 0; i < 20; ++i)
        form.btnZoomOut()->click();
    EXPECT_DOUBLE_EQ(form.Zoom(), TfrmCropping::kMinZoom);
    form.btnZoomOut()->click();
    // The number is written out here so that a changed constant does not pass unnoticed.
    EXPECT_DOUBLE_EQ(form.Zoom(), 1.0 / 256);
    form.btnZoom100()->click();
    EXPECT_DOUBLE_EQ(form.Zoom(), 1.0);
}

TEST_F(CropEditor, ScrollBarsServeAPictureLargerThanTheView)
{
    TfrmCropping form;
    Open(form, Picture(QStringLiteral("red.png"), QSize(100, 80)));
    EXPECT_FALSE(form.HBar()->isEnabled());
    for (int i = 0; i < 5; ++i)
        form.ZoomIn();  // 3200 x 2560
    const QSize view = form.View()->size();
    EXPECT_TRUE(form.HBar()->isEnabled());
    EXPECT_TRUE(form.VBar()->isEnabled());
    // The largest scroll position puts the picture's right edge at the view's right edge, hence
    // the picture's width less the view's.
    EXPECT_EQ(form.HBar()->maximum(), 3200 - view.width());
    EXPECT_EQ(form.VBar()->maximum(), 2560 - view.height());
    // Scrolled, the grips move with the picture.
    form.HBar()->setValue(100);
    // The horizontal position was just set to 100; the vertical one is read from its bar, since
    // zooming may have moved it.
    const QPoint leftMiddle = Anchor(form, 3) - QPoint(100, form.VBar()->value());
    EXPECT_EQ(form.GripAt(leftMiddle), 3);
}

TEST_F(CropEditor, OnlyWhatIsCroppedAwayIsLightened)
{
    TfrmCropping form;
    Open(form, Picture(QStringLiteral("shade.png"), QSize(40, 30), QColor(200, 0, 100)), tCrop{5, 4, 10, 6});
    const QImage& work = form.WorkCopy();
    const QRgb kept = qRgb(200, 0, 100);
    // Lightening averages each channel with white in integer division: 200, 0, 100 becomes 227,
    // 127, 177.
    const QRgb lightened = qRgb((200 + 255) / 2, 255 / 2, (100 + 255) / 2);
    // The kept area spans columns 5 to 29 (40 - 10 = 30 is already out) and rows 4 to 23 (30 - 6 =
    // 24 is out). Apart from the two picture corners, the points sit right at these borders, so a
    // shift by one pixel fails.
    const struct {
        QPoint at;
        QRgb colour;
    } cases[] = {
        {{5, 4}, kept},       {{29, 23}, kept},      {{4, 10}, lightened}, {{30, 10}, lightened},
        {{10, 3}, lightened}, {{10, 24}, lightened}, {{0, 0}, lightened},  {{39, 29}, lightened},
    };
    for (const auto& c : cases)
        EXPECT_EQ(work.pixel(c.at) & 0xFFFFFF, c.colour & 0xFFFFFF) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(form.Picture().pixel(0, 0) & 0xFFFFFF, kept & 0xFFFFFF);  // the picture itself stays
}

TEST_F(CropEditor, AGifShowsItsFirstFrameWithoutTransparency)
{
    // Frame 1 is red and marks red transparent; frame 2 is green.
    const QByteArray gif = platform::MakeGif(
        QSize(8, 6), {qRgb(255, 0, 0), qRgb(0, 255, 0)},
        {platform::SolidGifFrame(QRect(0, 0, 8, 6), 0, 10, 0, 0), platform::SolidGifFrame(QRect(0, 0, 8, 6), 1, 10)});
    const QString file = folder + QStringLiteral("/anim.gif");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(gif);
    // Closing writes out the buffered bytes before the form opens the same file.
    out.close();
    TfrmCropping form;
    Open(form, file);
    ASSERT_EQ(form.Picture().size(), QSize(8, 6));
    // Green here would mean the second frame had been shown, and the alpha check below fails if
    // the transparent index were honoured.
    EXPECT_EQ(form.Picture().pixel(3, 3) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(qAlpha(form.Picture().pixel(3, 3)), 255);
}

// Only the first frame of an animation is decoded: 200 frames of 1000 x 1000 would take 800 MB.
TEST_F(CropEditor, AGifOfManyLargeFramesTakesTheMemoryOfItsFirst)
{
    const QString file = folder + QStringLiteral("/long.gif");
    {
        // The inner block destroys the file object, which flushes and closes it before loading.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(testsupport::LongGif(QSize(1000, 1000), 200));
    }
    // The baseline is read and the peak watch started before the form exists, so what loading
    // allocates counts in the difference.
    const qint64 before = platform::PrivateMemoryBytes();
    ASSERT_GT(before, 0);
    platform::PrivateMemoryPeak peak(5);
    TfrmCropping form;
    Open(form, file);
    // One frame of 1000 x 1000 at four bytes a pixel takes 4 MB, so the limit leaves room for
    // several working copies and still fails long before 200 frames are held.
    EXPECT_LT(peak.Peak() - before, 100 * 1024 * 1024) << "bytes more at the most";
    ASSERT_EQ(form.Picture().size(), QSize(1000, 1000));
    EXPECT_EQ(form.Picture().pixel(500, 500) & 0xFFFFFF, 0xFF0000u) << "the first frame is red";
}

TEST_F(CropEditor, TypingAMarginRedrawsTheShadingAfterTheDelay)
{
    TfrmCropping form;
    Open(form, Picture(QStringLiteral("red.png"), QSize(100, 80)));
    ASSERT_EQ(form.WorkCopy().pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    // The clock starts before the change, so the measured time cannot be shorter than the timer's
    // own wait.
    QElapsedTimer clock;
    clock.start();
    form.spLeft()->setValue(10);
    EXPECT_TRUE(form.timUpdate()->isActive());
    EXPECT_EQ(form.timUpdate()->interval(), 200);
    // Not redrawn yet: the shading waits for the typing to stop.
    EXPECT_EQ(form.WorkCopy().pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    ASSERT_TRUE(testsupport::WaitUnderLoad([&] { return !form.timUpdate()->isActive(); }, 1000));
    // Qt's ordinary timers may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 190);
    // White averaged into red keeps 255 and lifts the zeros to 255 / 2 = 127. Column 10 is the
    // first one kept by a left margin of 10.
    EXPECT_EQ(form.WorkCopy().pixel(0, 0) & 0xFFFFFF, qRgb(255, 127, 127) & 0xFFFFFF);
    EXPECT_EQ(form.WorkCopy().pixel(10, 0) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(CropEditor, ExecuteWritesTheMarginsOnlyOnOk)
{
    // Four quadrants, so that the shading shows on each colour.
    QImage quadrants(480, 320, QImage::Format_RGB32);
    QPainter paint(&quadrants);
    paint.fillRect(0, 0, 240, 160, QColor(200, 30, 30));
    paint.fillRect(240, 0, 240, 160, QColor(30, 160, 30));
    paint.fillRect(0, 160, 240, 160, QColor(30, 30, 200));
    paint.fillRect(240, 160, 240, 160, QColor(40, 40, 40));
    // Painting must be finished before the image is saved.
    paint.end();
    const QString file = folder + QStringLiteral("/quadrants.png");
    ASSERT_TRUE(quadrants.save(file));
    for (const bool ok : {true, false}) {
        TfrmCropping form;
        // The mask flag starts as true, so a write-back that reset it would show.
        tCrop crop{1, 2, 3, 4, true};
        // Execute blocks until the form closes, so the edits and the click are arranged beforehand
        // and run from inside its modal loop. Left and bottom are changed while top keeps its
        // value, which covers edited and untouched margins.
        testsupport::WhenModalOpens([&](QWidget*) {
            form.spLeft()->setValue(11);
            form.spBottom()->setValue(44);
            // The delayed redraw has to finish first, or the screenshot would show the old
            // shading.
            EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return !form.timUpdate()->isActive(); }, 1000));
            if (ok)
                testsupport::SaveScreenshot(&form, QStringLiteral("crop_editor"));
            (ok ? form.btnOk() : form.btnCancel())->click();
        });
        EXPECT_EQ(form.Execute(file, crop), ok);
        const tCrop expected = ok ? tCrop{11, 2, 3, 44, true} : tCrop{1, 2, 3, 4, true};
        EXPECT_EQ(crop.left, expected.left);
        EXPECT_EQ(crop.bottom, expected.bottom);
        EXPECT_EQ(crop.top, expected.top);
        EXPECT_TRUE(crop.applyToMask);
    }
}

TEST_F(CropEditor, APictureThatDoesNotLoadShowsNothing)
{
    const QString broken = folder + QStringLiteral("/broken.png");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    // One file exists without being a picture and the other does not exist.
    for (const QString& file : {broken, folder + QStringLiteral("/missing.jpg")}) {
        TfrmCropping form;
        tCrop crop{1, 2, 3, 4};
        // Nothing here would close a modal form, so the call has to come back by itself.
        EXPECT_FALSE(form.Execute(file, crop));
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(crop.left, 1);
    }
}

}  // namespace
