#include "platform/gui/Stacking.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

QWindow* OwnerOf(QWidget& window)
{
    return window.windowHandle() ? window.windowHandle()->transientParent() : nullptr;
}

std::unique_ptr<QWidget> Page()
{
    auto page = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    platform::SetStackLayer(page.get(), platform::tStackLayer::Page);
    page->setGeometry(0, 0, 320, 240);
    return page;
}

}  // namespace

// The windows that stand on the pages follow the page raised last: shown on it, moved to each new
// page raised, and back to the one under it when that page goes.
TEST(StackingTest, TheUpperLayersStandOnThePageRaisedLast)
{
    auto first = Page();
    first->show();
    platform::RaisePage(first.get());
    EXPECT_EQ(platform::CurrentPage(), first.get());

    QWidget toolbox(nullptr, Qt::Tool);
    platform::SetStackLayer(&toolbox, platform::tStackLayer::PageControls);
    QWidget debug(nullptr, Qt::Window);
    platform::SetStackLayer(&debug, platform::tStackLayer::DebugWindow);
    // They stay on top; the debug window gives the page its keys back.
    EXPECT_TRUE(toolbox.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(toolbox.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(debug.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    toolbox.show();
    debug.show();
    EXPECT_EQ(OwnerOf(toolbox), first->windowHandle());
    EXPECT_EQ(OwnerOf(debug), first->windowHandle());

    auto second = Page();
    second->show();
    platform::RaisePage(second.get());
    EXPECT_EQ(platform::CurrentPage(), second.get());
    EXPECT_EQ(OwnerOf(toolbox), second->windowHandle());
    EXPECT_EQ(OwnerOf(debug), second->windowHandle());

    // The new page goes (an engineer's cover taken down, say): the page under it is current again.
    second->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(platform::CurrentPage(), first.get());
    EXPECT_EQ(OwnerOf(toolbox), first->windowHandle());

    // A page raised anew is current again, whichever was raised in between.
    second->show();
    platform::RaisePage(second.get());
    platform::RaisePage(first.get());
    EXPECT_EQ(platform::CurrentPage(), first.get());
    first.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(platform::CurrentPage(), second.get());
}

// A dialog over a page is left out of the window manager's hands (it takes the keys from the
// program, and the page keeps the manager's focus); with no page up it is an ordinary dialog. A
// dialog of the program with no owner shown over a page is given the page as its owner.
TEST(StackingTest, DialogsOverAPageAreUnmanagedAndOwnedByIt)
{
    {
        QDialog alone;
        platform::SetStackLayer(&alone, platform::tStackLayer::PageDialog);
        EXPECT_FALSE(alone.windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    }
    auto cover = Page();
    cover->show();
    platform::RaisePage(cover.get());
    QDialog form;
    platform::SetStackLayer(&form, platform::tStackLayer::PageDialog);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    QDialog box;
    box.show();
    EXPECT_EQ(OwnerOf(box), cover->windowHandle());
    box.hide();
    cover->hide();
}
