#include "core/controls/forms/ProgramMinimise.h"

#include "platform/gui/WindowIconify.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace {

// The program while it is minimised as a whole: its windows as they were, the window that went
// first at the front. Watches them until the window manager shows one of them again.
class tProgramMinimise : public QObject {
public:
    using QObject::QObject;

    static tProgramMinimise& Instance()
    {
        static QPointer<tProgramMinimise> instance;
        if (!instance)
            instance = new tProgramMinimise(qApp);
        return *instance;
    }

    void Minimise(QWidget* from, Qt::WindowStates oldState)
    {
        // The windows it minimises report their change too, and a window minimised while the
        // program already is changes nothing.
        if (following_ || Holds(from))
            return;
        const bool first = windows_.empty();
        windows_.push_back({from, oldState & ~Qt::WindowMinimized});
        if (!first)
            return;
        following_ = true;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == from || !window->isVisible() || window->isMinimized() || window->windowType() == Qt::Popup ||
                window->windowType() == Qt::ToolTip)
                continue;
            windows_.push_back({window, window->windowState()});
            // As the window manager's minimise does, its other states untouched; should the
            // manager take any off meanwhile, they come back as the program does.
            platform::IconifyWindow(window);
        }
        following_ = false;
        qApp->installEventFilter(this);
    }

protected:
    // A window is back once the window manager shows it again after it went: its state alone
    // cannot tell, since the manager reports states on its way to minimising a window that
    // read as shown.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || following_)
            return false;
        auto* handle = qobject_cast<QWindow*>(watched);
        if (!handle)
            return false;
        for (tWindow& w : windows_) {
            if (!w.window || w.window->windowHandle() != handle)
                continue;
            if (!handle->isExposed())
                w.wentDown = true;
            else if (w.wentDown && !restoring_) {
                restoring_ = true;
                QTimer::singleShot(0, this, [this] { Restore(); });
            }
            break;
        }
        return false;
    }

private:
    struct tWindow {
        QPointer<QWidget> window;
        Qt::WindowStates state;
        bool wentDown = false;  // the window manager took it off the screen
    };

    bool Holds(const QWidget* window) const
    {
        for (const tWindow& w : windows_)
            if (w.window == window)
                return true;
        return false;
    }

    // One window came back: so do all, the first to go last, on top.
    void Restore()
    {
        qApp->removeEventFilter(this);
        const std::vector<tWindow> windows = std::move(windows_);
        windows_.clear();
        restoring_ = false;
        following_ = true;
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            QWidget* window = it->window;
            if (window && window->isVisible() && window->windowState() != it->state)
                window->setWindowState(it->state);
        }
        following_ = false;
        if (QWidget* first = windows.front().window; first && first->isVisible()) {
            first->raise();
            first->activateWindow();
        }
    }

    std::vector<tWindow> windows_;
    bool following_ = false;
    bool restoring_ = false;
};

}  // namespace

void MinimiseProgram(QWidget* window, Qt::WindowStates oldState)
{
    if (window && qApp)
        tProgramMinimise::Instance().Minimise(window, oldState);
}
