#pragma once
// A small child window on the X display whose pictures any thread may put, straight to the
// display server: it keeps changing on screen while the user-interface thread is busy and paints
// nothing. The server keeps the last picture and draws it again by itself when the window is
// uncovered. Only where the program draws on an X display; elsewhere Create answers null and the
// caller paints as usual.
#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class DirectFrameWindow {
public:
    // On the user-interface thread: a hidden child of the native window parentWindow (an X window
    // id, as QWidget::winId() answers it) at geometry in that window's coordinates. Null when the
    // program does not draw on X or the parent's pixels are not 32-bit true colour.
    static std::unique_ptr<DirectFrameWindow> Create(std::uintptr_t parentWindow, const QRect& geometry);
    ~DirectFrameWindow();
    DirectFrameWindow(const DirectFrameWindow&) = delete;
    DirectFrameWindow& operator=(const DirectFrameWindow&) = delete;

    std::uintptr_t Parent() const { return parent_; }

    // On the user-interface thread.
    void SetGeometry(const QRect& geometry);
    void SetVisible(bool visible);

    // From any thread: shows the picture (of the window's size; another size is refused) and keeps
    // it as the window's own. False when refused or the display is gone.
    bool Put(const QImage& frame);

private:
    DirectFrameWindow(void* connection, std::uint32_t window, std::uint32_t gc, std::uintptr_t parent, int depth);
    void RecreatePixmapLocked();

    mutable std::mutex lock_;
    void* connection_;  // the application's own connection to the display; not owned
    std::uint32_t window_;
    std::uint32_t gc_;
    std::uint32_t pixmap_ = 0;
    std::uintptr_t parent_;
    int depth_;
    QRect geometry_;
    bool visible_ = false;
};

}  // namespace platform
