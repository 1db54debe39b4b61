#pragma once
// Where one of the designer's tool windows stands: the place its user chose (kept in the settings
// file) apart from the place the tool panel gives it for now. A window that grows may have to stand
// elsewhere for a while to stay whole on its screen and clear of the other tool windows; the place
// the user chose stays what it was, the window goes back to it once it fits there again, and it is
// what the settings keep.
#include <QElapsedTimer>
#include <QMoveEvent>
#include <QPoint>
#include <QRect>

#include <vector>

class QWidget;

class tWindowPlace {
public:
    explicit tWindowPlace(QWidget* window) : window_(window) {}

    // The client area's corner where the user chose to have the window, as the settings keep it;
    // where it stands while no place was chosen yet.
    QPoint Chosen() const;
    // Where the window starts from on this screen: the chosen place, or the default that stands in
    // for a chosen place lying off every monitor.
    QPoint Home() const { return home_; }

    // The window's client area at client, a place the user chose (a panel let go there, a layout
    // restored); home as above.
    void PlaceChosen(const QRect& client, QPoint chosen);
    void PlaceChosen(const QRect& client) { PlaceChosen(client, client.topLeft()); }
    // The client area's corner at corner for now; the chosen place stays.
    void StandAt(QPoint corner);
    // For the window's moveEvent: true when the move is the user's (by the window manager on the
    // user's behalf, or by anyone but this class), and the new place is then the chosen one. The
    // window system's late reports of the places this class gave are not, nor are the moves of a
    // window manager that frames the window anew as it starts or restarts; a late report undoes
    // what the window system reported between: a window manager that frames a window while it is
    // being resized may report it for a moment a title bar's height away from where it ends. (A
    // window manager also moves a window that a resize would take past the screen; the tool panel
    // places a window that grew whole on its screen at once, in the same turn, so it has nothing
    // of that kind to do.)
    bool UsersMove(const QMoveEvent* event) { return UsersMove(event->spontaneous()); }
    bool UsersMove(bool spontaneous);

private:
    void Place(const QRect& client);

    QWidget* window_;
    bool hasChosen_ = false;
    QPoint chosen_;
    QPoint home_;
    QPoint placedAt_;
    bool placing_ = false;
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

// Where a window whose frame covers outer goes to stand whole inside work (its top left corner kept
// when it is larger) and clear of every rectangle of avoid: the nearest such place, a move sideways
// before one up or down at equal distance. Whole but not clear when the screen has no such place.
QRect PlaceWholeAndClear(QRect outer, const QRect& work, const std::vector<QRect>& avoid);
