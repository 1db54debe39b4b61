// Mouse monitoring: which input counts as someone at the screen, and only while it is on.
#include "player/machine/MouseMonitor.h"

#include "player/machine/PlayerCursor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct tMonitorRig {
    int activity = 0;
    QPoint pointer{10, 10};
    tMouseMonitor monitor{[this] { ++activity; }, [this] { return pointer; }};
    QWidget window;
    QWidget* child = new QWidget(&window);
    quint64 stamp = 0;

    // Each event with a time of its own, as the window system stamps them.
    void Send(QWidget* to, QEvent::Type type)
    {
        ++stamp;
        if (type == QEvent::KeyRelease) {
            QKeyEvent key(type, Qt::Key_A, Qt::NoModifier);
            key.setTimestamp(stamp);
            QCoreApplication::sendEvent(to, &key);
        } else {
            QMouseEvent mouse(type, QPointF(1, 1), QPointF(pointer), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            mouse.setTimestamp(stamp);
            QCoreApplication::sendEvent(to, &mouse);
        }
    }
};

TEST(MouseMonitor, KeysClicksAndRealMovesCountOnlyWhileMonitoringIsOn)
{
    tMonitorRig rig;
    const QEvent::Type kinds[] = {QEvent::KeyRelease, QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
    for (QEvent::Type type : kinds)
        rig.Send(&rig.window, type);
    rig.pointer = {20, 20};
    rig.Send(&rig.window, QEvent::MouseMove);
    rig.monitor.Activity(true);
    EXPECT_EQ(rig.activity, 0) << "monitoring is off";

    rig.monitor.SetMonitoring(true);
    EXPECT_TRUE(rig.monitor.Monitoring());
    for (QEvent::Type type : kinds) {
        const int before = rig.activity;
        rig.Send(&rig.window, type);
        EXPECT_EQ(rig.activity, before + 1) << int(type);
    }
    // A key that the focused child leaves to its parents is one key.
    int before = rig.activity;
    rig.Send(rig.child, QEvent::KeyRelease);
    EXPECT_EQ(rig.activity, before + 1);
    // Moves count only when the pointer left where it was when monitoring began or last moved;
    // a plug-in's report of mouse activity is measured the same way.
    before = rig.activity;
    rig.Send(&rig.window, QEvent::MouseMove);
    rig.monitor.Activity(true);
    EXPECT_EQ(rig.activity, before) << "the pointer is still at 20,20";
    rig.pointer = {21, 20};
    rig.Send(&rig.window, QEvent::MouseMove);
    EXPECT_EQ(rig.activity, before + 1);
    rig.pointer = {22, 20};
    rig.monitor.Activity(true);
    EXPECT_EQ(rig.activity, before + 2);
    // Other events never count.
    before = rig.activity;
    QEvent paint(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&rig.window, &paint);
    EXPECT_EQ(rig.activity, before);

    rig.monitor.SetMonitoring(false);
    rig.Send(&rig.window, QEvent::KeyRelease);
    EXPECT_EQ(rig.activity, before);
}

TEST(MouseMonitor, ARightClickCountsThoughThePointerKeeperSwallowsIt)
{
    // The player makes its pointer keeper after the monitor; the keeper takes every right press.
    tMonitorRig rig;
    tPlayerCursor keeper(false);
    rig.monitor.SetMonitoring(true);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(rig.pointer), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    right.setTimestamp(++rig.stamp);
    QCoreApplication::sendEvent(&rig.window, &right);
    EXPECT_EQ(rig.activity, 1);
}

}  // namespace
