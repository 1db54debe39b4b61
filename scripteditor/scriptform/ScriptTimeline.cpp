/*
 * Maps timeline cells to moments, captions and header groups and works out shifts of the display
 * start, as arithmetic on the arguments with no state kept between calls.
 */
#include "scripteditor/scriptform/ScriptTimeline.h"

#include <QLocale>

QDateTime TimelineCellStart(const QDateTime& displayStart, tTimeScale scale, int k)
{
    // Days are added by calendar, so a cell keeps the start's time of day across a clock change;
    // quarter hours are added as elapsed seconds.
    return scale == tTimeScale::Day ? displayStart.addSecs(qint64(k) * 15 * 60) : displayStart.addDays(k);
}

QString TimelineCellCaption(const QDateTime& displayStart, tTimeScale scale, int k)
{
    const QDateTime at = TimelineCellStart(displayStart, scale, k);
    // Rounds down to the quarter when the start lies between quarters: 50 / 15 * 15 = 45.
    if (scale == tTimeScale::Day)
        return QString::number(at.time().minute() / 15 * 15);
    return QString::number(at.date().day());
}

bool TimelineCellIsWeekend(const QDateTime& displayStart, tTimeScale scale, int k)
{
    const int day = TimelineCellStart(displayStart, scale, k).date().dayOfWeek();
    return day == Qt::Saturday || day == Qt::Sunday;
}

std::vector<tTimelineGroup> TimelineGroups(const QDateTime& displayStart, tTimeScale scale, int cells)
{
    std::vector<tTimelineGroup> groups;
    const QLocale locale = QLocale::system();
    int k = 0;
    while (k < cells) {
        const QDateTime at = TimelineCellStart(displayStart, scale, k);
        tTimelineGroup group;
        group.FirstCell = k;
        if (scale == tTimeScale::Day) {
            // A start at 10:30 leaves 4 - 30 / 15 = 2 cells in its hour. The count is at least 1,
            // so the loop advances.
            group.CellCount = 4 - at.time().minute() / 15;
            group.Caption = QLatin1Char(' ') + locale.toString(at.date(), QStringLiteral("MMM yyyy"))
                            + QStringLiteral(" at ") + QStringLiteral("%1:00").arg(at.time().hour(), 2, 10, QLatin1Char('0'));
        } else {
            group.CellCount = at.date().daysInMonth() - at.date().day() + 1;
            group.Caption = QLatin1Char(' ') + locale.toString(at.date(), QStringLiteral("MMM yyyy"));
        }
        groups.push_back(group);
        k += group.CellCount;
    }
    return groups;
}

QDateTime StartOfWeek(const QDateTime& now)
{
    // Qt counts Monday as 1, so Wednesday goes back 2 days and Sunday 6.
    return QDateTime(now.date().addDays(1 - now.date().dayOfWeek()), QTime(0, 0));
}

int HandleStep(int rest, int position)
{
    if (rest <= 0 || position == rest)
        return 0;
    // A percentage of rest: with rest 200, position 150 gives -25 and 300 gives 50.
    return position < rest ? -((rest - position) * 100 / rest) : (position - rest) * 100 / rest;
}

QDateTime MoveDisplayStart(const QDateTime& displayStart, tTimeScale scale, int step)
{
    // Step -25 goes back 25 minutes on the Day scale, otherwise 75 hours.
    return scale == tTimeScale::Day ? displayStart.addSecs(qint64(step) * 60) : displayStart.addSecs(qint64(step) * 3 * 3600);
}
