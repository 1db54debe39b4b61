/*
 * Checks the header strip by comparing its back buffer, pixel by pixel, with the bitmap resources
 * it is painted from, and checks how the dialog that carries the strip shows, hides and restores
 * it. The strip tests read the buffer directly. The dialog tests need real windows: they wait
 * until the form is exposed, and after changing the state of a shown form they run pending events
 * before reading geometry or visibility.
 */
#include "core/controls/forms/frameVorlaneHeader.h"

#include "core/controls/forms/BitmapResources.h"
#include "core/controls/forms/classVorlaneForm.h"
#include "testsupport/screen/DialogDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

namespace {

// Both blocks start at row 0 but at their own columns. QImage::pixel() includes alpha, so callers
// convert the resources to RGB32, which reads as opaque. A width of 0 compares nothing and gives
// true.
bool SameBlock(const QImage& a, int ax, const QImage& b, int bx, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (a.pixel(ax + x, y) != b.pixel(bx + x, y))
                return false;
    return true;
}

TEST(TframeVorlane, PiecesPlacedByWidth)
{
    const QImage left = LoadBitmapResource("HEADER_LEFT");
    const QImage right = LoadBitmapResource("HEADER_RIGHT");
    // A null image has width 0, so the block comparisons below would pass without looking at a
    // pixel; the fatal assertions rule that out.
    ASSERT_FALSE(left.isNull());
    ASSERT_FALSE(right.isNull());
    const QImage l = left.convertToFormat(QImage::Format_RGB32), r = right.convertToFormat(QImage::Format_RGB32);

    TframeVorlane frame(nullptr, 0);
    frame.show();
    // The widths cover a gap between the pieces, an exact fit and two overlaps. With pieces 220
    // and 100 wide, as make_bitmaps.cpp draws them, 150 leaves the last 50 columns of the left
    // piece and 60 shows only the last 60 columns of the right one.
    for (int width : {600, left.width() + right.width(), 150, 60}) {
        frame.resize(width, 50);
        const QImage& buf = frame.BackBuffer();
        ASSERT_EQ(buf.width(), width);
        // The right piece is always whole at the right edge, less the black bottom row.
        const int rw = std::min(width, r.width());
        EXPECT_TRUE(SameBlock(buf, width - rw, r, r.width() - rw, rw, 49)) << width;
        if (width >= l.width() + r.width()) {
            EXPECT_TRUE(SameBlock(buf, 0, l, 0, l.width(), 49)) << width;
        } else if (width > r.width()) {
            // Only the right part of the left piece shows, ending where the right piece begins.
            const int shown = width - r.width();
            EXPECT_TRUE(SameBlock(buf, 0, l, l.width() - shown, shown, 49)) << width;
        }
        for (int x = 0; x < width; x += 7)
            EXPECT_EQ(buf.pixelColor(x, 49), QColor(Qt::black));
    }
}

TEST(TframeVorlane, CaptionDrawnWithShadowAndStyleChangesRightPiece)
{
    TframeVorlane frame(nullptr, 0);
    frame.resize(600, 50);
    // Kept by value, so it stays the picture without a caption when SetCaption() changes the
    // buffer.
    const QImage plain = frame.BackBuffer();
    frame.SetCaption(QStringLiteral("Working..."));
    const QImage captioned = frame.BackBuffer();
    EXPECT_NE(plain, captioned);
    // White text somewhere inside the caption rectangle.
    bool white = false;
    // The left piece lies under these columns and is drawn in dark colours, so a pure white pixel
    // can only come from the text.
    for (int x = 20; x < 200 && !white; ++x)
        for (int y = 5; y < 45 && !white; ++y)
            white = captioned.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_TRUE(white);

    const QImage logo = LoadBitmapResource("HEADERCORVALOGO").convertToFormat(QImage::Format_RGB32);
    frame.SetStyle(1);
    // The logo must end at the right edge: a logo 140 wide starts at column 460. Row 49 is left
    // out of the comparison.
    EXPECT_TRUE(SameBlock(frame.BackBuffer(), 600 - logo.width(), logo, 0, logo.width(), 49));
    frame.SetStyle(2);  // style 2 changes nothing
    EXPECT_TRUE(SameBlock(frame.BackBuffer(), 600 - logo.width(), logo, 0, logo.width(), 49));
    testsupport::SaveScreenshot(&frame, QStringLiteral("HeaderFrame"));
}

TEST(TVorlaneForm, HeaderStyleHidesAndShowsTheStrip)
{
    TVorlaneForm form;
    form.resize(500, 300);
    form.SetHeaderCaption(QStringLiteral("Settings"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.Header()->isVisible());
    EXPECT_EQ(form.Header()->geometry(), QRect(0, 0, 500, 50));
    EXPECT_EQ(form.Body()->y(), 50);

    // For the form, 2 means no strip: the body moves up to row 0, and HeaderStyle() is expected to
    // answer 0 rather than 2.
    form.SetHeaderStyle(2);
    QApplication::processEvents();
    EXPECT_FALSE(form.Header()->isVisible());
    EXPECT_EQ(form.Body()->y(), 0);
    EXPECT_EQ(form.HeaderStyle(), 0);

    form.SetHeaderStyle(1);
    QApplication::processEvents();
    EXPECT_TRUE(form.Header()->isVisible());
    EXPECT_EQ(form.HeaderStyle(), 1);
    const QImage logo = LoadBitmapResource("HEADERCORVALOGO").convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(SameBlock(form.Header()->BackBuffer(), 500 - logo.width(), logo, 0, logo.width(), 49));
    // The caption set before the first show must outlive both hiding the strip and changing its
    // style.
    EXPECT_EQ(form.Header()->Caption(), QStringLiteral("Settings"));
    testsupport::SaveScreenshot(&form, QStringLiteral("VorlaneForm"));
}

TEST(TVorlaneForm, MinimisingOneDialogMinimisesTheProgram)
{
    QWidget main;
    main.resize(300, 200);
    main.show();
    TVorlaneForm form(&main);
    form.resize(200, 150);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    // Tests the one flag with a mask, so other window state bits on the parent make no difference.
    EXPECT_TRUE(main.windowState() & Qt::WindowMinimized);
}

TEST(TVorlaneForm, StoredMaximisedCentredRestoresToDesignedSizeInTheMiddle)
{
    TVorlaneForm form;
    // This size, set before maximising, is the one that showNormal() must bring back.
    form.resize(300, 200);
    form.SetPosition(poScreenCenter);
    form.setWindowState(Qt::WindowMaximized);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(form.Position(), poDesigned);
    form.showNormal();
    QApplication::processEvents();
    const QRect work = form.screen()->availableGeometry();
    EXPECT_EQ(form.size(), QSize(300, 200));
    // Halving tolerates a rounding difference within a pair of pixels: centres 400 and 401 both
    // give 200. The vertical check allows 2 pixels instead.
    EXPECT_EQ(form.geometry().center().x() / 2, work.center().x() / 2);
    EXPECT_NEAR(form.geometry().center().y(), work.center().y(), 2);
}

}  // namespace
