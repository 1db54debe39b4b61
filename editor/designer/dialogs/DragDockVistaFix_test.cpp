// The dock outline.
#include "editor/designer/dialogs/DragDockVistaFix.h"

#include "platform/gui/WindowOpacity.h"
#include "testsupport/screen/DialogDriver.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

namespace {

TEST(DockOutline, ATranslucentRectangleThatLetsTheMouseThrough)
{
    // Declared outside the block so that it outlives the drag object; a QPointer turns null when
    // its widget is destroyed, which the last check reads.
    QPointer<QWidget> outline;
    {
        TDragDockObjectEx_AlphaBlend dock;
        outline = dock.Outline();
        ASSERT_TRUE(outline);
        EXPECT_FALSE(outline->isVisible());
        EXPECT_TRUE(outline->windowFlags() & Qt::WindowTransparentForInput);
        EXPECT_TRUE(outline->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(outline->windowFlags() & Qt::FramelessWindowHint);
        // 11240288 is 0xAB8360 with red in the low byte: 0x60, 0x83 and 0xAB are 96, 131 and 171.
        EXPECT_EQ(outline->palette().color(QPalette::Window), QColor(96, 131, 171));
        if (platform::WindowOpacitySupported()) {
            // The tolerance leaves room for rounding of about 0.549.
            EXPECT_NEAR(outline->windowOpacity(), 140 / 255.0, 0.01);
        }
        dock.DrawDragDockImage(QRect(100, 80, 240, 400));
        EXPECT_TRUE(outline->isVisible());
        EXPECT_EQ(outline->geometry(), QRect(100, 80, 240, 400));
        dock.EraseDragDockImage();
        EXPECT_TRUE(outline->isVisible()) << "never erased by drawing";
        // Another place and size while the window is already visible checks that the same outline
        // moves.
        dock.DrawDragDockImage(QRect(0, 0, 300, 120));
        EXPECT_EQ(outline->geometry(), QRect(0, 0, 300, 120));
        EXPECT_FALSE(testsupport::SaveScreenshot(outline, "dock_outline").isEmpty());
    }
    EXPECT_TRUE(outline.isNull()) << "freed with the drag object";
}

}  // namespace
