// The editor's tooltip window: it replaces Qt's tooltip and sizes itself to its text.
#include "editor/library/CustomHintWindow.h"

#include "testsupport/screen/DialogDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QTest>

// Sends the tooltip events itself instead of waiting for a mouse to hover, so the result depends
// on the filter alone and not on Qt's delay.
TEST(CustomHintWindow, ReplacesTooltipsAndFitsTheText)
{
    InstallCustomHintWindow();
    QLabel widget(QStringLiteral("hover me"));
    widget.resize(200, 40);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    struct Case {
        QString tip;
        bool wraps;
    };
    // The second tip has two runs of 200 letters, meant to be too wide together for one line of
    // the screen.
    const Case cases[] = {
        {QStringLiteral("Grid size"), false},
        {QString(200, u'w') + QStringLiteral(" words words words ") + QString(200, u'w'), true},
    };
    for (const Case& c : cases) {
        widget.setToolTip(c.tip);
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), widget.mapToGlobal(QPoint(5, 5)));
        // The filter runs inside sendEvent, so the window is already filled in when the call
        // returns.
        QApplication::sendEvent(&widget, &help);
        TCustomHintWindow* hint = CurrentHintWindow();
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->Hint(), c.tip);
        const QRect text = hint->fontMetrics().boundingRect(QRect(0, 0, hint->screen()->availableGeometry().width(), 0),
                                                            Qt::TextWordWrap, c.tip);
        EXPECT_EQ(hint->size(), QSize(text.width() + 10, text.height() + 4));
        // One line plus the 4 pixels of padding is the limit: a taller window means the text
        // wrapped.
        EXPECT_EQ(hint->height() > hint->fontMetrics().height() + 4, c.wraps);
        if (!c.wraps) {
            // Black around white text.
            const QImage shot = hint->grab().toImage();
            // This pixel lies inside the masked edge and left of the text, which starts about 5
            // pixels in.
            EXPECT_EQ(QColor(shot.pixel(2, 1)), QColor(Qt::black));
            bool white = false;
            for (int x = 0; x < shot.width() && !white; ++x)
                for (int y = 0; y < shot.height() && !white; ++y)
                    white = QColor(shot.pixel(x, y)).lightness() > 200;
            EXPECT_TRUE(white);
            testsupport::SaveScreenshot(hint, QStringLiteral("editor_tooltip"));
        }
    }
    // Leaving the widget takes the tip away.
    QEvent leave(QEvent::Leave);
    // It must go to the widget that got the tip, as the filter ignores a Leave of others.
    QApplication::sendEvent(&widget, &leave);
    EXPECT_FALSE(CurrentHintWindow()->isVisible());
}
