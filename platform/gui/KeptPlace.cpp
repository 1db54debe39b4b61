#include "platform/gui/KeptPlace.h"

#include "platform/gui/WindowFraming.h"
#include "platform/gui/WindowPlacement.h"
#include "platform/gui/XcbSupport.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace platform {

namespace {

// How long the window system may take to report a place given back, on a loaded machine.
constexpr qint64 kAnswerMs = 5000;
// How many places given are remembered.
constexpr std::size_t kRecentPlaces = 8;
// A user's move has ended once the window has stood still this long with no mouse button held.
constexpr int kLetGoMs = 300;

// A mouse button is held down, wherever the pointer is: while a window manager moves a window by
// its title bar it holds the pointer, and the program sees none of the button's events.
bool ButtonHeld()
{
    xcb_connection_t* connection = ApplicationXcbConnection();
    if (!connection)
        return QGuiApplication::mouseButtons() != Qt::NoButton;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return false;
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr));
    return pointer && (pointer->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
}

}  // namespace

tKeptPlace& tKeptPlace::Of(QWidget* window)
{
    for (QObject* child : window->children())
        if (auto* kept = dynamic_cast<tKeptPlace*>(child))
            return *kept;
    return *new tKeptPlace(window);
}

tKeptPlace::tKeptPlace(QWidget* window) : QObject(window), window_(window)
{
    window->installEventFilter(this);
    letGo_ = new QTimer(this);
    letGo_->setSingleShot(true);
    letGo_->setInterval(kLetGoMs);
    connect(letGo_, &QTimer::timeout, this, [this] { LetGo(); });
    // Framed anew, a window may have been moved by its window manager, or be larger with its frame.
    WatchFraming(window, [this] { Refit(); });
    // A task bar that comes, goes or changes its size changes where a window stands whole.
    const auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { Refit(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watchScreen);
}

QPoint tKeptPlace::Chosen() const
{
    if (hasChosen_)
        return chosen_;
    return placed_ ? home_ : window_->geometry().topLeft();
}

void tKeptPlace::Restore(const QRect& client, QPoint chosen)
{
    maximised_ = false;
    around_ = QRect();
    hasChosen_ = true;
    chosen_ = chosen;
    home_ = client.topLeft();
    Place(Whole(client));
}

void tKeptPlace::PlaceDefault(const QRect& client)
{
    maximised_ = false;
    around_ = QRect();
    hasChosen_ = false;
    home_ = client.topLeft();
    Place(Whole(client));
}

QRect tKeptPlace::CentredOver(const QRect& around) const
{
    const QMargins frame = ExpectedFrame(window_);
    QRect outer(QPoint(), window_->size().grownBy(frame));
    outer.moveCenter(around.center());
    return outer.marginsRemoved(frame);
}

void tKeptPlace::Centre(const QRect& around)
{
    PlaceDefault(CentredOver(around));
    // Centred again with the frame the window manager gives it, once it has: the frame is
    // guessed before.
    around_ = around;
}

void tKeptPlace::Maximise(QScreen* screen)
{
    maximised_ = true;
    if (!screen)
        screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const Qt::WindowStates state = window_->windowState();
    // Without a window manager the geometry is all that shows; under one, the maximised state puts
    // the frame, title bar and all, inside the work area.
    if (screen && (!(state & Qt::WindowMaximized) || FrameExtents(window_).isNull())) {
        placing_ = true;
        window_->setGeometry(screen->availableGeometry());
        placing_ = false;
    }
    if (!(state & Qt::WindowMaximized))
        window_->setWindowState((state & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) | Qt::WindowMaximized);
}

void tKeptPlace::StandAt(QPoint corner)
{
    if (window_->geometry().topLeft() == corner && placedAt_ == corner)
        return;
    Place(QRect(corner, window_->size()));
}

QRect tKeptPlace::Whole(const QRect& client) const
{
    const QMargins frame = ExpectedFrame(window_);
    const QRect outer = client.marginsAdded(frame);
    return WholeIn(outer, WorkAreaAt(outer)).marginsRemoved(frame);
}

void tKeptPlace::Fit()
{
    if (!window_->isWindow() || BeingFramed(window_))
        return;
    const Qt::WindowStates state = window_->windowState();
    if (state & (Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    if (state & Qt::WindowMaximized) {
        if (!maximised_)
            return;
        const QRect client = window_->geometry();
        const QRect work = WorkAreaAt(client);
        const QMargins frame = FrameExtents(window_);
        if (frame.isNull()) {
            if (client != work) {
                placing_ = true;
                window_->setGeometry(work);
                placing_ = false;
            }
            return;
        }
        // The title bar and the client area inside the work area; a window manager may put the
        // borders round a maximised window past the screen's edges.
        const QRect titled = client.adjusted(0, -(frame.top() - frame.bottom()), 0, 0);
        if (work.contains(titled))
            return;
        // Maximised again, now that the work area is known: a window manager that maximised the
        // window before its task bar was up leaves it under the task bar.
        window_->setWindowState(state & ~Qt::WindowMaximized);
        window_->setWindowState(state);
        return;
    }
    if (!hasChosen_ && around_.isValid())
        home_ = CentredOver(around_).topLeft();
    StandAt(Whole(QRect(home_, window_->size())).topLeft());
}

void tKeptPlace::Refit()
{
    if (!window_->isVisible() || BeingFramed(window_))
        return;
    if (refit_)
        refit_();
    else
        Fit();
}

void tKeptPlace::Place(const QRect& client)
{
    placed_ = true;
    placedAt_ = client.topLeft();
    if (recent_.size() >= kRecentPlaces)
        recent_.erase(recent_.begin());
    recent_.push_back({placedAt_, hasChosen_, chosen_, home_, QElapsedTimer()});
    recent_.back().since.start();
    placing_ = true;
    PlaceClientArea(window_, client);
    placing_ = false;
}

bool tKeptPlace::UsersMove(bool spontaneous)
{
    if (placing_)
        return false;
    // A window manager that frames the window (as it shows, starts or restarts) moves it as it
    // takes it: its move, not the user's. The window is fitted again once the frame has settled.
    if (spontaneous && BeingFramed(window_))
        return false;
    // A maximised window's place is the window manager's.
    if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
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
    around_ = QRect();
    return true;
}

void tKeptPlace::LetGo()
{
    if (ButtonHeld()) {
        letGo_->start();
        return;
    }
    if (!window_->isVisible() || BeingFramed(window_) ||
        (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QRect here = window_->geometry();
    const QRect whole = Whole(here);
    if (whole.topLeft() == here.topLeft())
        return;
    // Where the user sees it let go, as near as it stands whole: the place chosen.
    hasChosen_ = true;
    chosen_ = home_ = whole.topLeft();
    around_ = QRect();
    Place(whole);
}

bool tKeptPlace::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Move) {
        lastMoveUsers_ = UsersMove(event->spontaneous());
        if (lastMoveUsers_ && fitWhenLetGo_)
            letGo_->start();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
