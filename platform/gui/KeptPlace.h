#pragma once
// Where a top-level window stands, kept as a program keeps it between openings: the corner of its
// client area (its frame left out) where its user chose to have it, apart from where it stands for
// now. It is the client area's corner that is stored and the client area's corner that comes back,
// whether or not a window manager frames the window: a window manager that takes a place given for
// its frame's, or moves a window as it frames it, would otherwise move the window by a title bar at
// every opening. The window stands whole in the work area (its frame, as the window manager states
// it, inside the screen less the task bars), moved by the least from the place chosen only when it
// would not stand whole there; a window that grew goes back once it fits again. Every place given
// is the client's (see PlaceClientArea).
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <vector>

class QTimer;
class QWidget;

namespace platform {

class tKeptPlace : public QObject {
public:
    // The keeper of the window's place, made at the first call; it ends with the window.
    static tKeptPlace& Of(QWidget* window);

    // The client area's corner where the user chose to have the window, as it is to be stored;
    // without one, the default place given (where the window stands when none was given).
    QPoint Chosen() const;
    bool HasChosen() const { return hasChosen_; }
    // Where the window starts from: the chosen place, or the default that stands for one.
    QPoint Home() const { return home_; }

    // The window's client area at client, a place chosen before (a stored one), whole in the work
    // area; chosen is the place to keep when it differs (one that no screen here has room for).
    void Restore(const QRect& client) { Restore(client, client.topLeft()); }
    void Restore(const QRect& client, QPoint chosen);
    // The client area at client, a place the program chose (a default, a centred dialog): whole in
    // the work area, and no place chosen until the user moves the window.
    void PlaceDefault(const QRect& client);
    // The window's client area centred over around (screen pixels), with its frame, whole in the
    // work area, as a default place.
    void Centre(const QRect& around);
    // Maximised in the work area of its screen (screen null: the one it is on); also without a
    // window manager, where the state alone moves nothing, and again whenever the window manager
    // frames it anew or the work area changes.
    void Maximise(class QScreen* screen = nullptr);
    // The client area's corner at corner for now; the chosen place stays.
    void StandAt(QPoint corner);
    // From its home, whole in the work area with the frame the window manager states now; moved
    // only when it would not stand whole at home, and then by the least. A maximised window is
    // maximised in the work area anew when it does not stand in it.
    void Fit();

    // What is done when the window must be fitted anew: a window manager framed it (at its first
    // show, at a show after a hide, as the manager starts or restarts) or a work area changed. Fit()
    // unless set; a program that fits several windows together sets its own.
    void SetRefit(std::function<void()> refit) { refit_ = std::move(refit); }
    // The window let go by its user (a move of the user's has ended and no mouse button is held)
    // with a part outside the work area is moved whole, and that place is the one chosen.
    void SetFitWhenLetGo(bool on) { fitWhenLetGo_ = on; }

    // True when the window's last move was the user's (by the window manager on the user's behalf,
    // or by anyone but this keeper), and the new place is then the chosen one. The window system's
    // late reports of the places this keeper gave are not, nor are the moves of a window manager
    // that frames the window (as it shows, starts or restarts): a late report undoes what the
    // window system reported between, as a window manager that frames a window while it is being
    // resized may report it for a moment a title bar's height away from where it ends.
    bool LastMoveWasUsers() const { return lastMoveUsers_; }
    // The same decision for a move the window system reported (spontaneous) or not; the keeper
    // makes it for every move event of its window. Public for tests.
    bool UsersMove(bool spontaneous);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit tKeptPlace(QWidget* window);
    void Place(const QRect& client);
    // The client area at client's corner less what it takes to stand whole with its frame.
    QRect Whole(const QRect& client) const;
    // The client area centred with its frame over around.
    QRect CentredOver(const QRect& around) const;
    void Refit();
    void LetGo();

    QWidget* window_;
    bool hasChosen_ = false;
    QPoint chosen_;
    QPoint home_;
    QPoint placedAt_;
    // What a centred window is centred over; null for a window placed otherwise.
    QRect around_;
    bool placing_ = false;
    bool placed_ = false;
    bool lastMoveUsers_ = false;
    bool fitWhenLetGo_ = false;
    bool maximised_ = false;
    QTimer* letGo_ = nullptr;
    std::function<void()> refit_;
    // The places given of late, each with the chosen place it was given for and when: the window
    // system reports each of them back, possibly after the next was given.
    struct tGiven {
        QPoint place;
        bool hasChosen;
        QPoint chosen;
        QPoint home;
        QElapsedTimer since;
    };
    std::vector<tGiven> recent_;
};

// Short forms for windows whose place is kept by nothing else.
inline void RestorePlace(QWidget* window, const QRect& client)
{
    tKeptPlace::Of(window).Restore(client);
}
inline void CentreWhole(QWidget* window, const QRect& around)
{
    tKeptPlace::Of(window).Centre(around);
}
inline void MaximiseInWorkArea(QWidget* window)
{
    tKeptPlace::Of(window).Maximise();
}

}  // namespace platform
