#include "editor/designer/toolpanel/WindowPlace.h"

#include "platform/gui/WindowFraming.h"
#include "platform/gui/WindowPlacement.h"

#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

// How long the window system may take to report a place given back, on a loaded machine.
constexpr qint64 kAnswerMs = 5000;
// How many places given are remembered.
constexpr std::size_t kRecentPlaces = 8;

}  // namespace

QPoint tWindowPlace::Chosen() const
{
    return hasChosen_ ? chosen_ : window_->geometry().topLeft();
}

void tWindowPlace::PlaceChosen(const QRect& client, QPoint chosen)
{
    hasChosen_ = true;
    chosen_ = chosen;
    home_ = client.topLeft();
    Place(client);
}

void tWindowPlace::StandAt(QPoint corner)
{
    if (window_->geometry().topLeft() == corner && placedAt_ == corner)
        return;
    Place(QRect(corner, window_->size()));
}

void tWindowPlace::Place(const QRect& client)
{
    placedAt_ = client.topLeft();
    if (recent_.size() >= kRecentPlaces)
        recent_.erase(recent_.begin());
    recent_.push_back({placedAt_, hasChosen_, chosen_, home_, QElapsedTimer()});
    recent_.back().since.start();
    placing_ = true;
    platform::PlaceClientArea(window_, client);
    placing_ = false;
}

bool tWindowPlace::UsersMove(bool spontaneous)
{
    if (placing_)
        return false;
    // A window manager that frames the window anew (it started, or restarted) moves it as it lets
    // it go and takes it again: its move, not the user's. The tool panel places the window again
    // once the frame has settled.
    if (spontaneous && platform::BeingFramed(window_))
        return false;
    const QPoint at = window_->geometry().topLeft();
    // The window system's report of a place given, late: the window stands where it was put, for
    // the place chosen then, whatever was reported since.
    if (spontaneous)
        for (auto given = recent_.rbegin(); given != recent_.rend(); ++given)
            if (given->place == at && given->since.elapsed() < kAnswerMs) {
                placedAt_ = at;
                hasChosen_ = given->hasChosen;
                chosen_ = given->chosen;
                home_ = given->home;
                return false;
            }
    if (at == placedAt_)
        return false;
    placedAt_ = chosen_ = home_ = at;
    hasChosen_ = true;
    return true;
}

QRect PlaceWholeAndClear(QRect outer, const QRect& work, const std::vector<QRect>& avoid)
{
    const auto within = [](int at, int size, int from, int length) {
        return size >= length ? from : std::clamp(at, from, from + length - size);
    };
    outer.moveLeft(within(outer.left(), outer.width(), work.left(), work.width()));
    outer.moveTop(within(outer.top(), outer.height(), work.top(), work.height()));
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
