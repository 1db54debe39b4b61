#include "editor/designer/toolpanel/WindowPlace.h"

#include "platform/gui/WindowPlacement.h"

#include <algorithm>
#include <limits>

QRect PlaceWholeAndClear(QRect outer, const QRect& work, const std::vector<QRect>& avoid)
{
    outer = platform::WholeIn(outer, work);
    const auto clear = [&](const QRect& r) {
        return std::none_of(avoid.begin(), avoid.end(), [&](const QRect& a) { return !a.isEmpty() && r.intersects(a); });
    };
    if (clear(outer))
        return outer;
    // Beside one of the windows to keep clear of, or beside two at once (left or right of one,
    // above or below another): each such place whole on the screen, the nearest clear one wins.
    std::vector<int> lefts{outer.left()}, tops{outer.top()};
    for (const QRect& a : avoid) {
        if (a.isEmpty())
            continue;
        lefts.push_back(a.left() - outer.width());
        lefts.push_back(a.right() + 1);
        tops.push_back(a.top() - outer.height());
        tops.push_back(a.bottom() + 1);
    }
    const auto fits = [&](int at, int size, int from, int length) { return at >= from && at + size <= from + length; };
    QRect best = outer;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    const auto consider = [&](int left, int top) {
        if (!fits(left, outer.width(), work.left(), work.width()) || !fits(top, outer.height(), work.top(), work.height()))
            return;
        const QRect r(QPoint(left, top), outer.size());
        const qint64 dx = left - outer.left(), dy = top - outer.top();
        const qint64 distance = dx * dx + dy * dy;
        if (distance < bestDistance && clear(r)) {
            best = r;
            bestDistance = distance;
        }
    };
    // Sideways first, so that a tie goes to the move that keeps the window's height on the screen.
    for (int left : lefts)
        consider(left, outer.top());
    for (int top : tops)
        consider(outer.left(), top);
    for (int left : lefts)
        for (int top : tops)
            consider(left, top);
    return best;
}
