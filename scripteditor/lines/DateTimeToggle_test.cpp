#include "scripteditor/lines/DateTimeToggle.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "testsupport/env/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Saves a picture where VLN_SHOT_DIR points, for a person to look at.
void SaveShot(const QImage& image, const char* name)
{
    const QByteArray dir = qgetenv("VLN_SHOT_DIR");
    if (!dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

void SendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w.mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}

TEST(DateTimeToggleTest, TextReadAndWrite)
{
    const struct {
        TDateTimeToggleMode mode;
        const char* written;  // null: the grid as created
        const char* read;
    } cases[] = {
        {dttm5Minutes, nullptr, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {dttm15Minutes, nullptr, "FFFFFFFFFFFFFFFFFFFFFFFF"},
        {dttmHours, nullptr, "FFFFFF"},
        {dttmMonths, nullptr, "FFF"},
        {dttmWeekDays, nullptr, "FE"},
        {dttmWeeks, nullptr, "FFFFFFFFFFFFF8"},
        // Thursday to Saturday lie beyond the one digit and go on.
        {dttmWeekDays, "F", "FE"},
        {dttmWeekDays, "0", "0E"},
        {dttmWeekDays, "80", "80"},
        {dttmWeekDays, "02", "02"},
        // "G" is no digit: "00", the first eight hours off.
        {dttmHours, "0G0", "00FFFF"},
        {dttmHours, "a5 x3c", "A53CFF"},
        {dttmMonths, "0123456789", "012"},
        {dttmWeeks, "00000000000000", "00000000000000"},
        {dttmWeeks, "", "FFFFFFFFFFFFF8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.written ? c.written : "(new)") + " mode " + std::to_string(c.mode));
        TDateTimeToggle grid;
        QSignalSpy changes(&grid, &TDateTimeToggle::Change);
        grid.SetMode(c.mode);
        if (c.written)
            grid.SetText(QString::fromLatin1(c.written));
        EXPECT_EQ(grid.Text(), QString::fromLatin1(c.read));
        EXPECT_EQ(changes.count(), 0);
    }
}

TEST(DateTimeToggleTest, CellAccessorsActOnTheirStores)
{
    TDateTimeToggle grid;
    grid.SetMode(dttmHours);
    QSignalSpy changes(&grid, &TDateTimeToggle::Change);
    grid.UntickAll();
    grid.SetWeekDay(1, true);
    grid.SetMode(dttmWeekDays);
    EXPECT_EQ(grid.Text(), QStringLiteral("80"));  // only Sunday
    grid.SetWeekDay(1, false);
    grid.SetWeekDay(7, true);
    EXPECT_EQ(grid.Text(), QStringLiteral("02"));  // only Saturday
    grid.SetWeek(52, true);
    grid.SetQuarter(23, 3, true);
    grid.SetQuarter(0, 1, true);
    EXPECT_TRUE(grid.Week(52));
    EXPECT_FALSE(grid.Week(0));
    EXPECT_TRUE(grid.Quarter(23, 3));
    EXPECT_TRUE(grid.Quarter(0, 1));
    EXPECT_FALSE(grid.Quarter(0, 0));
    grid.SetMode(dttm15Minutes);
    EXPECT_EQ(grid.Text(), QStringLiteral("400000000000000000000001"));
    EXPECT_EQ(changes.count(), 7);
}

// "Invert Ticks" from the pop-up menu inverts the hidden stores too.
TEST(DateTimeToggleTest, MenuCommandsActOnAllStores)
{
    TDateTimeToggle grid;
    grid.SetMode(dttm15Minutes);
    grid.SetWeekDay(2, false);
    QSignalSpy changes(&grid, &TDateTimeToggle::Change);
    const QList<QAction*> actions = grid.PopupMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[2]->text(), QStringLiteral("&Invert Ticks"));
    EXPECT_EQ(actions[2]->data().toInt(), 2);
    actions[2]->trigger();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(grid.Text(), QStringLiteral("000000000000000000000000"));
    const struct {
        TDateTimeToggleMode mode;
        const char* text;
    } after[] = {{dttm5Minutes, "000000000000000000000000000000000000000000000000000000000000000000000000"},
                 {dttmHours, "000000"}, {dttmMonths, "000"}, {dttmWeekDays, "40"}, {dttmWeeks, "00000000000000"}};
    for (const auto& a : after) {
        grid.SetMode(a.mode);
        EXPECT_EQ(grid.Text(), QString::fromLatin1(a.text)) << a.mode;
    }
    actions[0]->trigger();
    EXPECT_EQ(grid.Text(), QStringLiteral("FFFFFFFFFFFFF8"));
    actions[1]->trigger();
    grid.SetMode(dttmMonths);
    EXPECT_EQ(grid.Text(), QStringLiteral("000"));
}

TEST(DateTimeToggleTest, ScrollBarAndCellGeometry)
{
    const struct {
        TDateTimeToggleMode mode;
        int width;
        bool bar;
        int cellWidth;
    } cases[] = {
        {dttmWeeks, 200, true, 18}, {dttmWeeks, 1000, false, 18}, {dttmWeeks, 2000, false, 37},
        {dttmWeekDays, 200, false, 28}, {dttmWeekDays, 120, true, 18}, {dttm5Minutes, 1000, true, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.width));
        TDateTimeToggle grid;
        grid.SetMode(c.mode);
        grid.resize(c.width, 80);
        grid.show();
        EXPECT_EQ(grid.ScrollBarShown(), c.bar);
        EXPECT_EQ(grid.ScrollBar()->isVisibleTo(&grid), c.bar);
        EXPECT_EQ(grid.CellWidth(), c.cellWidth);
        if (c.bar) {
            EXPECT_EQ(grid.ScrollBar()->height(), 18);
            EXPECT_EQ(grid.ScrollBar()->maximum(), TDateTimeToggle::CellCount(c.mode) * 18 - (c.width - 2));
            EXPECT_EQ(grid.ScrollBar()->value(), 0);
        }
    }
    TDateTimeToggle grid;
    grid.SetMode(dttmWeeks);
    grid.resize(200, 80);
    grid.show();
    EXPECT_EQ(grid.CellAt(0), 0);
    EXPECT_EQ(grid.CellAt(37), 2);
    grid.ScrollBar()->setValue(100);
    EXPECT_EQ(grid.CellAt(0), 5);
    EXPECT_EQ(grid.CellAt(5000), 52);
    EXPECT_EQ(grid.CellAt(-500), 0);
}

// A drag from cell 10 to cell 5 inverts cells 5 to 10 when released over the control, nothing
// when released outside it.
TEST(DateTimeToggleTest, DragInvertsTheRange)
{
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "released inside" : "released outside");
        TDateTimeToggle grid;
        grid.SetMode(dttmWeeks);
        grid.resize(1000, 80);  // cells 18 wide, no scroll bar
        grid.show();
        QSignalSpy changes(&grid, &TDateTimeToggle::Change);
        const QPoint from(10 * 18 + 9, 40);
        const QPoint to(5 * 18 + 9, 40);
        SendMouse(grid, QEvent::MouseButtonPress, from, Qt::LeftButton);
        SendMouse(grid, QEvent::MouseMove, to, Qt::LeftButton);
        if (inside) {
            SaveShot(grid.grab().toImage(), "datetimetoggle-drag.png");
            SendMouse(grid, QEvent::MouseButtonRelease, to, Qt::NoButton);
            EXPECT_EQ(grid.Text(), QStringLiteral("F81FFFFFFFFFF8"));
            EXPECT_EQ(changes.count(), 1);
        } else {
            SendMouse(grid, QEvent::MouseButtonRelease, QPoint(5 * 18 + 9, 200), Qt::NoButton);
            EXPECT_EQ(grid.Text(), QStringLiteral("FFFFFFFFFFFFF8"));
            EXPECT_EQ(changes.count(), 0);
        }
        EXPECT_EQ(grid.FocusCell(), 5);
    }
}

TEST(DateTimeToggleTest, KeyboardMovesWrapsAndToggles)
{
    TDateTimeToggle grid;
    grid.SetMode(dttmWeeks);
    grid.resize(200, 80);
    grid.show();
    grid.setFocus();
    QSignalSpy changes(&grid, &TDateTimeToggle::Change);
    QTest::keyClick(&grid, Qt::Key_Left);  // no focus cell yet: the first, then back to the last
    EXPECT_EQ(grid.FocusCell(), 52);
    EXPECT_EQ(grid.ScrollBar()->value(), grid.ScrollBar()->maximum());
    QTest::keyClick(&grid, Qt::Key_Right);  // the last week wraps to week 1
    EXPECT_EQ(grid.FocusCell(), 0);
    EXPECT_EQ(grid.ScrollBar()->value(), 0);
    EXPECT_EQ(changes.count(), 0);

    // Space held: each move inverts the cell being left; letting go inverts the focus cell.
    QTest::keyPress(&grid, Qt::Key_Space);
    QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyRelease(&grid, Qt::Key_Space);
    EXPECT_EQ(grid.FocusCell(), 2);
    EXPECT_EQ(grid.Text(), QStringLiteral("1FFFFFFFFFFFF8"));
    EXPECT_EQ(changes.count(), 3);
}

// The picture: ticked cells on a green bar, crossed ones on a red bar, the bevel and labels.
TEST(DateTimeToggleTest, PaintsTheCellStates)
{
    TDateTimeToggle grid;
    grid.resize(420, 60);
    grid.SetText(QStringLiteral("A8"));  // Sunday, Tuesday, Thursday on
    const QImage image = grid.grab().toImage();
    SaveShot(image, "datetimetoggle-weekdays.png");
    const int w = grid.CellWidth();
    for (int day = 0; day < 7; ++day) {
        // Beside the mark, in the middle of the bar.
        const QColor c = image.pixelColor(day * w + 3, 19 + (60 - 2 - 19 - 5) / 2);
        const bool on = day == 0 || day == 2 || day == 4;
        EXPECT_EQ(c.green() > c.red(), on) << "day " << day << " " << c.name().toStdString();
    }
    grid.SetMode(dttm15Minutes);
    grid.resize(700, 70);
    SaveShot(grid.grab().toImage(), "datetimetoggle-quarters.png");
}

}  // namespace
