#pragma once
// The script edit form's timeline: which moment each 25-pixel cell stands for on the "Day" scale
// (quarter hours) and the "Month" scale (days), the groups of the header's upper band, and how
// far the scroll handle moves the display per tick.
#include <QDateTime>
#include <QString>

#include <vector>

enum class tTimeScale { Month = 0, Day = 1 };

constexpr int kTimelineCellWidth = 25;

// The start of cell k counted from the display start.
QDateTime TimelineCellStart(const QDateTime& displayStart, tTimeScale scale, int k);
// The lower band's caption of cell k: the quarter's first minute, or the day of the month.
QString TimelineCellCaption(const QDateTime& displayStart, tTimeScale scale, int k);
// Whether cell k falls on a Saturday or a Sunday.
bool TimelineCellIsWeekend(const QDateTime& displayStart, tTimeScale scale, int k);

struct tTimelineGroup {
    int FirstCell = 0;
    int CellCount = 0;
    QString Caption;
};
// The upper band: one group per hour ("Day") or month ("Month") over the first cells, the first
// group only as wide as the cells left in its hour or month.
std::vector<tTimelineGroup> TimelineGroups(const QDateTime& displayStart, tTimeScale scale, int cells);

// Monday of the week of now, at 00:00.
QDateTime StartOfWeek(const QDateTime& now);
// How far the display start moves on one tick of the scroll handle held at position, whose rest
// position is rest: minutes on the "Day" scale, three times as many hours on the "Month" scale.
int HandleStep(int rest, int position);
QDateTime MoveDisplayStart(const QDateTime& displayStart, tTimeScale scale, int step);
