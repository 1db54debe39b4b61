// The timeline's cells and header groups on both scales, and the scroll handle's speed.
#include "scripteditor/scriptform/ScriptTimeline.h"

#include <gtest/gtest.h>

namespace {

// A cell is 15 minutes, so cell 96 starts 96 * 15 = 1440 minutes after the display start, which is
// the next midnight, and cell 95 a quarter of an hour earlier.
TEST(ScriptTimeline, TheDayScaleHas96QuarterHourCellsPerDay)
{
    const QDateTime start(QDate(2030, 3, 11), QTime(0, 0));
    EXPECT_EQ(TimelineCellStart(start, tTimeScale::Day, 96), QDateTime(QDate(2030, 3, 12), QTime(0, 0)));
    EXPECT_EQ(TimelineCellStart(start, tTimeScale::Day, 95), QDateTime(QDate(2030, 3, 11), QTime(23, 45)));
    QStringList captions;
    for (int k = 0; k < 6; ++k)
        captions << TimelineCellCaption(start, tTimeScale::Day, k);
    EXPECT_EQ(captions, (QStringList{"0", "15", "30", "45", "0", "15"}));
    const auto groups = TimelineGroups(start, tTimeScale::Day, 96);
    // Stops the test on a wrong count, since groups[13] is read below.
    ASSERT_EQ(groups.size(), 24u);
    for (const auto& g : groups)
        EXPECT_EQ(g.CellCount, 4);
    // Thirteen full hours of four cells come before it: 13 * 4 = 52.
    EXPECT_EQ(groups[13].FirstCell, 52);
    EXPECT_EQ(groups[13].Caption, " Mar 2030 at 13:00");
}

TEST(ScriptTimeline, TheFirstGroupIsOnlyAsWideAsWhatIsLeftOfItsHourOrMonth)
{
    // A start off the quarter hour keeps its offset. From 10:50 the next cell is 11:05, so the
    // 10:00 group has one cell and 11:05, 11:20, 11:35 and 11:50 fill the next. The other rows
    // cross a year's end, a month's end and a leap February.
    const struct {
        tTimeScale scale;
        QDateTime start;
        int firstWidth;
        QString firstCaption;
        int secondWidth;
        QString secondCaption;
    } cases[] = {
        {tTimeScale::Day, {QDate(2030, 3, 11), QTime(10, 0)}, 4, " Mar 2030 at 10:00", 4, " Mar 2030 at 11:00"},
        {tTimeScale::Day, {QDate(2030, 3, 11), QTime(10, 15)}, 3, " Mar 2030 at 10:00", 4, " Mar 2030 at 11:00"},
        {tTimeScale::Day, {QDate(2030, 3, 11), QTime(10, 50)}, 1, " Mar 2030 at 10:00", 4, " Mar 2030 at 11:00"},
        {tTimeScale::Day, {QDate(2030, 12, 31), QTime(23, 30)}, 2, " Dec 2030 at 23:00", 4, " Jan 2031 at 00:00"},
        {tTimeScale::Month, {QDate(2030, 1, 30), QTime(0, 0)}, 2, " Jan 2030", 28, " Feb 2030"},
        {tTimeScale::Month, {QDate(2032, 2, 1), QTime(0, 0)}, 29, " Feb 2032", 31, " Mar 2032"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString());
        // The group that reaches the end of the asked range is not cut there: with 40 cells, the
        // 29 of February 2032 leave 11, yet March still counts all its 31.
        const auto groups = TimelineGroups(c.start, c.scale, 40);
        ASSERT_GE(groups.size(), 2u);
        EXPECT_EQ(groups[0].FirstCell, 0);
        EXPECT_EQ(groups[0].CellCount, c.firstWidth);
        EXPECT_EQ(groups[0].Caption, c.firstCaption);
        EXPECT_EQ(groups[1].FirstCell, c.firstWidth);
        EXPECT_EQ(groups[1].CellCount, c.secondWidth);
        EXPECT_EQ(groups[1].Caption, c.secondCaption);
    }
}

TEST(ScriptTimeline, MonthCellsAreDaysWithWeekendsMarked)
{
    const QDateTime monday(QDate(2030, 3, 11), QTime(0, 0));
    QStringList captions;
    QList<bool> weekends;
    for (int k = 0; k < 8; ++k) {
        captions << TimelineCellCaption(monday, tTimeScale::Month, k);
        weekends << TimelineCellIsWeekend(monday, tTimeScale::Month, k);
    }
    EXPECT_EQ(captions, (QStringList{"11", "12", "13", "14", "15", "16", "17", "18"}));
    // 11 March 2030 is a Monday, so cells 5 and 6 are Saturday the 16th and Sunday the 17th.
    EXPECT_EQ(weekends, (QList<bool>{false, false, false, false, false, true, true, false}));
}

TEST(ScriptTimeline, TheWeekStartsOnMondayAtMidnight)
{
    // Sunday counts as the last day of its week, even at 23:59, and the week of 1 January 2031
    // begins in the old year, on 30 December.
    const struct {
        QDateTime now;
        QDate monday;
    } cases[] = {
        {{QDate(2030, 3, 11), QTime(0, 0)}, QDate(2030, 3, 11)},
        {{QDate(2030, 3, 17), QTime(23, 59)}, QDate(2030, 3, 11)},
        {{QDate(2030, 3, 13), QTime(12, 0)}, QDate(2030, 3, 11)},
        {{QDate(2031, 1, 1), QTime(8, 0)}, QDate(2030, 12, 29).addDays(1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartOfWeek(c.now), QDateTime(c.monday, QTime(0, 0))) << c.now.toString().toStdString();
}

TEST(ScriptTimeline, TheHandleMovesFasterTheFurtherItIsFromRest)
{
    // The step is the distance from rest as a percentage of rest: 200 against 400 gives -50. One
    // pixel off is a quarter of a percent and gives 0, and a rest of 0 must give 0 instead of
    // dividing by it.
    const struct {
        int rest, position, step;
    } cases[] = {{400, 400, 0}, {400, 0, -100}, {400, 200, -50}, {400, 399, 0}, {400, 401, 0}, {400, 600, 50},
                 {400, 800, 100}, {0, 10, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(HandleStep(c.rest, c.position), c.step) << c.rest << " " << c.position;
    const QDateTime start(QDate(2030, 3, 11), QTime(0, 0));
    EXPECT_EQ(MoveDisplayStart(start, tTimeScale::Day, 50), start.addSecs(50 * 60));
    // Month steps count three hours each: -50 goes back 150 hours.
    EXPECT_EQ(MoveDisplayStart(start, tTimeScale::Month, -50), start.addSecs(-150 * 3600));
}

}  // namespace
