#pragma once
// A native child window over a ticker whose frames are drawn with OpenGL and swapped on the
// display's vertical blank (swap interval 1). The drawing runs on a render thread of its own,
// which keeps the GL context for the surface's whole life; the ticker's timer thread hands it
// a frame and waits until the swap is done, so that wait is the wait for the blank.
#include <QImage>

#include <memory>

class QWidget;

class tVSyncSurface {
public:
    // Whether the platform offers OpenGL windows that swap on the blank (not offscreen). GUI thread.
    static bool Available();
    // GUI thread: a surface covering host (and following its size), or null when the platform
    // has no OpenGL windows, the context cannot be made or it draws in software.
    static std::unique_ptr<tVSyncSurface> Create(QWidget* host);
    // GUI thread: stops the render thread and frees the window.
    ~tVSyncSurface();
    tVSyncSurface(const tVSyncSurface&) = delete;
    tVSyncSurface& operator=(const tVSyncSurface&) = delete;

    // Any thread but the GUI thread: draws the frame and returns once it has been swapped (or
    // after a bounded wait). waitForBlank false swaps without waiting, for a second surface
    // shown in the same blank. False when the frame was not shown.
    bool Present(const QImage& frame, bool waitForBlank);
    // The last swap waited for the display (a driver that ignores the swap interval returns at
    // once, and the caller then paces itself).
    bool SwapWaited() const;

    struct Impl;

private:
    explicit tVSyncSurface(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
