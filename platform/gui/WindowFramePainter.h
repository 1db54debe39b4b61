#pragma once
// Puts whole frames of a widget into the display from any thread, as a Windows program copies a
// picture into a window's device context from a timer thread: a frame reaches the display when
// the thread that made it is done, however busy the GUI thread is. The frames go where the
// widget lies in its window, within the part of it that shows (a sibling raised over it, such
// as a page's transition, hides it as it hides the widget). On an X display only; elsewhere
// there is no painter and the caller shows its frames through the widget as usual.
#include <QImage>

#include <memory>

class QWidget;

namespace platform {

class WindowFramePainter {
public:
    // GUI thread: a painter for the widget, or null off X or where the display keeps pixels in
    // another layout than 32-bit RGB words.
    static std::unique_ptr<WindowFramePainter> Create(QWidget* widget);
    // GUI thread, while the widget still exists.
    ~WindowFramePainter();
    WindowFramePainter(const WindowFramePainter&) = delete;
    WindowFramePainter& operator=(const WindowFramePainter&) = delete;

    // GUI thread: takes where the widget lies and which part of it shows now; call whenever that
    // may have changed (each frame the GUI thread sees will do). Nothing shows before the first call.
    void Follow();

    // Any one thread at a time: puts the frame (RGB32, the widget's size) at the widget's place
    // and sends it to the display. False when the display connection has failed.
    bool Put(const QImage& frame);

    struct Impl;

private:
    explicit WindowFramePainter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
