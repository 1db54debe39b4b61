/*
 * Sends made-up presses to a shown widget and compares what reaches it with the application's
 * override cursor. The scopes run in turn, each destroying its tPlayerCursor before the next
 * begins, because the override cursor and the event filter belong to the whole application.
 */
#include "player/machine/PlayerCursor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts the presses that reach it.
class tPressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

bool PointerHidden()
{
    // Null when no override is set, which counts as not hidden.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BlankCursor;
}

void Press(QWidget& target, Qt::MouseButton button)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), target.mapToGlobal(QPointF(5, 5)), button, button,
                      Qt::NoModifier);
    // Delivered synchronously: the filter and the widget's handler have run when this returns, so
    // the counts can be checked at once.
    QApplication::sendEvent(&target, &press);
}

}  // namespace

TEST(PlayerCursor, HiddenWhilePagesPlayUntilARightClickWhichGoesNoFurther)
{
    tPressCounter page;
    page.resize(20, 20);
    page.show();
    {
        tPlayerCursor cursor(true);
        EXPECT_TRUE(cursor.Hidden());
        EXPECT_TRUE(PointerHidden());
        Press(page, Qt::LeftButton);
        EXPECT_EQ(page.presses, 1);
        EXPECT_TRUE(PointerHidden()) << "a left click is the page's";
        Press(page, Qt::RightButton);
        EXPECT_EQ(page.presses, 1) << "the right click is swallowed";
        EXPECT_FALSE(cursor.Hidden());
        EXPECT_FALSE(PointerHidden());
        // The filter still swallows this press, so presses stays 1, while Show returns early
        // because hidden_ is already false.
        Press(page, Qt::RightButton);
        EXPECT_EQ(page.presses, 1);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "shown once, not twice";
    }
    {
        // Kept by the settings: nothing is hidden, and the end shows nothing that was not hidden.
        tPlayerCursor cursor(false);
        EXPECT_FALSE(cursor.Hidden());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    {
        tPlayerCursor cursor(true);
        EXPECT_TRUE(PointerHidden());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the end of play shows the pointer again";
}
