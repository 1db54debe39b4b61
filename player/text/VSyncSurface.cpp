/*
 * Draws frames with OpenGL on a render thread, into a child window laid over a host widget. Create
 * builds the window on the GUI thread, starts Run and waits until it reports its context made or
 * failed. Present then leaves a frame in a single slot and raises queued; Run draws and swaps it
 * and moves shown up, which ends Present's wait. The lock guards that exchange, and StopRendering
 * has to end the thread before the window's native surface goes.
 */
#include "player/text/VSyncSurface.h"

#include "platform/machine/RealTimeThreads.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// A renderer that draws with the processor: its swaps have no display's blank to wait for, and
// its drawing only copies the frames once more.
bool DrawsInSoftware(QOpenGLContext& context)
{
    // Needs a current context. A null name becomes an empty one and counts as hardware.
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray renderer = QByteArray(name ? name : "").toLower();
    return renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("software rasterizer")
           || renderer.contains("swrast");
}

// Used for both the window and the context, so that the two agree. Flat pictures are blitted, so
// no depth or stencil buffer is asked for.
QSurfaceFormat VSyncFormat()
{
    QSurfaceFormat format;
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(1);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    return format;
}

// Keeps the window's exposed state where the render thread can read it and its size with the
// widget it covers, and stops the rendering before the window's native surface goes (its
// widgets may be freed before the surface is).
class VSyncWatcher : public QObject {
public:
    VSyncWatcher(QWindow* window, QWidget* container, QWidget* host, std::atomic<bool>& exposed,
                 std::function<void()> surfaceGoing)
        : window_(window), container_(container), host_(host), exposed_(exposed), surfaceGoing_(std::move(surfaceGoing))
    {
        window->installEventFilter(this);
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Expose)
            exposed_ = window_->isExposed();
        else if (watched == window_ && event->type() == QEvent::PlatformSurface
                 && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
                        == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            surfaceGoing_();
        else if (watched == host_ && event->type() == QEvent::Resize && container_)
            container_->setGeometry(host_->rect());
        return false;
    }

private:
    QPointer<QWindow> window_;
    QPointer<QWidget> container_;
    QPointer<QWidget> host_;
    // Lives in Impl, so the watcher has to go before Impl does.
    std::atomic<bool>& exposed_;
    std::function<void()> surfaceGoing_;
};

}  // namespace

struct tVSyncSurface::Impl {
    QWindow* window = nullptr;            // owned by the container
    QPointer<QWidget> container;
    std::unique_ptr<VSyncWatcher> watcher;
    std::unique_ptr<QThread> thread;
    // Read by the render thread without the lock, so Create sets it before the thread starts.
    double pixelRatio = 1.0;
    double framePeriodMs = 1000.0 / 60.0;
    std::atomic<bool> exposed{false};

    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    bool ready = false;     // the context is made (or failed: see failed)
    bool failed = false;
    QImage pending;         // the frame to draw next
    // Numbers of the newest frame handed in and of the last one dealt with. If 6 and 7 arrive
    // while 5 is being swapped, 7 is drawn next and 6 is skipped.
    quint64 queued = 0, shown = 0;
    bool lastShown = false;
    std::atomic<bool> swapWaited{false};

    // GUI thread: ends the render thread (its last act is to free its GL objects).
    void StopRendering()
    {
        {
            // Under the lock the change cannot fall between the render thread's check and its
            // sleep, which would lose the wake-up and leave the GUI thread waiting.
            std::lock_guard g(lock);
            stop = true;
        }
        wake.notify_all();
        if (thread)
            thread->wait();
    }

    void Run()
    {
        // The swaps are part of the ticker's timing, like the timer thread that waits for them.
        platform::UseLowestRealTimePriority();
        QOpenGLContext context;
        context.setFormat(VSyncFormat());
        // The order matters: the renderer's name can be asked for only once the context is
        // current.
        const bool made = context.create() && context.makeCurrent(window) && !DrawsInSoftware(context);
        {
            std::lock_guard g(lock);
            ready = true;
            failed = !made;
        }
        wake.notify_all();
        if (!made)
            return;
        QOpenGLTextureBlitter blitter;
        blitter.create();
        QOpenGLFunctions* gl = context.functions();
        GLuint texture = 0;
        gl->glGenTextures(1, &texture);
        QSize textureSize;
        std::unique_lock lk(lock);
        for (;;) {
            wake.wait(lk, [&] { return stop || queued != shown; });
            if (stop)
                break;
            const QImage frame = pending.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
            const quint64 number = queued;
            // Released while drawing, since a swap may block for a frame and Present and
            // StopRendering need the lock meanwhile.
            lk.unlock();
            // A null frame or a hidden window skips the drawing, yet shown still advances below,
            // so a waiting Present gets its false without sitting out its time limit.
            bool ok = !frame.isNull() && exposed && context.makeCurrent(window);
            if (ok) {
                gl->glBindTexture(GL_TEXTURE_2D, texture);
                gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                if (textureSize != frame.size()) {
                    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame.width(), frame.height(), 0, GL_RGBA,
                                     GL_UNSIGNED_BYTE, frame.constBits());
                    textureSize = frame.size();
                } else {
                    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width(), frame.height(), GL_RGBA,
                                        GL_UNSIGNED_BYTE, frame.constBits());
                }
                // The viewport is in device pixels: a frame of 800 by 40 at ratio 1.5 fills 1200
                // by 60.
                gl->glViewport(0, 0, int(frame.width() * pixelRatio), int(frame.height() * pixelRatio));
                blitter.bind();
                const QRect all(QPoint(0, 0), frame.size());
                blitter.blit(texture, QOpenGLTextureBlitter::targetTransform(all, all),
                             QOpenGLTextureBlitter::OriginTopLeft);
                blitter.release();
                // At 60 Hz a frame lasts 16.7 ms and the limit is about 4.2 ms: a swap of 0.3 ms
                // counts as not waited, one of 12 ms as waited.
                QElapsedTimer swap;
                swap.start();
                context.swapBuffers(window);
                // A swap that came back well within a frame did not wait for the display.
                swapWaited = double(swap.nsecsElapsed()) / 1e6 > framePeriodMs / 4;
            }
            lk.lock();
            // Takes the number drawn, not queued: a frame handed in during the swap keeps the two
            // apart and is drawn in the next round.
            shown = number;
            lastShown = ok;
            wake.notify_all();
        }
        lk.unlock();
        // The window still has its surface here, as StopRendering waits for this thread. The
        // texture and the blitter need the context current to be freed.
        if (context.makeCurrent(window)) {
            gl->glDeleteTextures(1, &texture);
            blitter.destroy();
            context.doneCurrent();
        }
    }
};

bool tVSyncSurface::Available()
{
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")
           && QOpenGLContext::supportsThreadedOpenGL();
}

std::unique_ptr<tVSyncSurface> tVSyncSurface::Create(QWidget* host)
{
    if (!host || !Available())
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->window = new QWindow;
    impl->window->setSurfaceType(QSurface::OpenGLSurface);
    impl->window->setFormat(VSyncFormat());
    impl->window->setFlag(Qt::WindowTransparentForInput);
    impl->container = QWidget::createWindowContainer(impl->window, host);
    impl->container->setAttribute(Qt::WA_TransparentForMouseEvents);
    impl->container->setGeometry(host->rect());
    Impl* raw = impl.get();
    // Installed before the window is shown, so that the first expose event is not missed.
    impl->watcher = std::make_unique<VSyncWatcher>(impl->window, impl->container, host, impl->exposed,
                                                   [raw] { raw->StopRendering(); });
    impl->container->show();
    impl->window->create();
    impl->pixelRatio = host->devicePixelRatioF();
    if (QScreen* screen = host->screen(); screen && screen->refreshRate() >= 1.0)
        impl->framePeriodMs = 1000.0 / screen->refreshRate();
    impl->exposed = impl->window->isExposed();
    impl->thread.reset(QThread::create([raw] { raw->Run(); }));
    impl->thread->start();
    bool made = false;
    {
        std::unique_lock lk(impl->lock);
        // After a time-out made stays false, and the surface is given up as after a failed
        // context.
        impl->wake.wait_for(lk, std::chrono::seconds(10), [&] { return impl->ready; });
        made = impl->ready && !impl->failed;
    }
    std::unique_ptr<tVSyncSurface> surface(new tVSyncSurface(std::move(impl)));
    if (!made)
        surface.reset();  // stops the thread and frees the window
    return surface;
}

tVSyncSurface::tVSyncSurface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

tVSyncSurface::~tVSyncSurface()
{
    // The render thread ends first because it draws into the window. The watcher goes next, so
    // that deleting the container, which frees the window, no longer calls back into Impl.
    impl_->StopRendering();
    impl_->watcher.reset();
    delete impl_->container.data();
}

bool tVSyncSurface::Present(const QImage& frame, bool waitForBlank)
{
    std::unique_lock lk(impl_->lock);
    if (impl_->failed || impl_->stop || !impl_->exposed)
        return false;
    impl_->pending = frame;
    const quint64 number = ++impl_->queued;
    impl_->wake.notify_all();
    // True here means handed over, not yet shown.
    if (!waitForBlank)
        return true;
    // A display that stops answering must not hold the ticker for long.
    if (!impl_->wake.wait_for(lk, std::chrono::milliseconds(100), [&] { return impl_->shown >= number || impl_->stop; }))
        return false;
    // shown can be past number when a newer frame replaced this one; lastShown then speaks for the
    // newer frame.
    return impl_->shown >= number && impl_->lastShown;
}

bool tVSyncSurface::SwapWaited() const
{
    return impl_->swapWaited;
}
