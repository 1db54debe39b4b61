#pragma once
// The small tool window in which a content panel of the tool panel floats. It is owned by the
// designer's window (so it stays above it), has no minimise, maximise or size box, and its close box
// only hides it: the tool panel's dock monitor then docks the panel back. Moving the window by its
// caption over the tool panel's tabs and letting go there docks it too.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QTimer;
class tContentPanel;
namespace platform {
class tKeptPlace;
}
class TDragDockObjectEx_AlphaBlend;

class tMyCustomDocForm : public QWidget {
public:
    explicit tMyCustomDocForm(QWidget* owner);
    ~tMyCustomDocForm() override;

    // Takes the panel in as its only content; the window's caption becomes the panel's caption.
    void Adopt(tContentPanel* content);
    // Gives the panel up (the caller re-parents it) and hides.
    void Release();
    tContentPanel* Content() const { return content_; }
    // The client area at rect (screen pixels, its height the client height), a place the user
    // chose; chosen is the place to keep when it differs (a kept place this screen has no room for).
    void PlaceClient(const QRect& rect);
    void PlaceClient(const QRect& rect, QPoint chosen);
    // Where the user chose to have the window, and where it stands for now.
    platform::tKeptPlace& Place() { return *place_; }
    void SetClientHeight(int height);

    // Where the tool panel's tabs are (screen pixels); a window let go with the pointer in there
    // asks to dock through OnDropOnTabs.
    std::function<QRect()> DockTarget;
    std::function<void(tMyCustomDocForm*)> OnDropOnTabs;
    // What a user's move of the window does when it has come to rest: docks when the pointer is
    // over the tabs. Public so that the same step runs when a test moves the window.
    void MoveSettled(QPoint pointer);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QPointer<tContentPanel> content_;
    platform::tKeptPlace* place_;
    QTimer* settle_ = nullptr;
    std::unique_ptr<TDragDockObjectEx_AlphaBlend> outline_;
};
