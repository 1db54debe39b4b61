#include "core/controls/forms/WindowsWaitingGradient.h"

#include "core/controls/forms/GradientPanel.h"

#include "platform/gui/DirectFrameWindow.h"

#include <QElapsedTimer>
#include <QPainter>

namespace {
qint64 ClockMs()
{
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return clock.elapsed();
}
}  // namespace

TUpdatingThread::TUpdatingThread(TWindowsWaitingGradient* target) : target_(target) {}

TUpdatingThread::~TUpdatingThread()
{
    Stop();
}

void TUpdatingThread::SetSettings(const Settings& settings)
{
    QMutexLocker l(&lock_);
    settings_ = settings;
    changed_ = true;
    wake_.wakeAll();
}

void TUpdatingThread::SetSurface(std::shared_ptr<platform::DirectFrameWindow> surface)
{
    QMutexLocker l(&lock_);
    surface_ = std::move(surface);
    repaint_ = true;
    wake_.wakeAll();
}

void TUpdatingThread::RequestRepaint()
{
    QMutexLocker l(&lock_);
    repaint_ = true;
    wake_.wakeAll();
}

void TUpdatingThread::Stop()
{
    {
        QMutexLocker l(&lock_);
        stop_ = true;
        wake_.wakeAll();
    }
    wait();
}

QImage TUpdatingThread::Frame() const
{
    QMutexLocker l(&lock_);
    return frame_;
}

quint64 TUpdatingThread::FrameCount() const
{
    QMutexLocker l(&lock_);
    return frames_;
}

void TUpdatingThread::run()
{
    QImage gradient;
    int position = 0;
    Settings s;
    for (;;) {
        {
            QMutexLocker l(&lock_);
            if (stop_)
                return;
            if (changed_) {
                s = settings_;
                changed_ = false;
                gradient = TWindowsWaitingGradient::MakeGradient(s.width, s.height, s.startColor, s.endColor);
                if (position >= s.width)
                    position = 0;
            }
            repaint_ = false;
        }
        if (s.width > 0 && s.height > 0) {
            // The picture wraps around: drawn at the position and once more a width to the left.
            QImage frame(s.width, s.height, QImage::Format_RGB32);
            {
                QPainter p(&frame);
                p.drawImage(position, 0, gradient);
                p.drawImage(position - s.width, 0, gradient);
            }
            std::shared_ptr<platform::DirectFrameWindow> surface;
            {
                QMutexLocker l(&lock_);
                frame_ = frame;
                ++frames_;
                surface = surface_;
            }
            // Straight to the display where the bar has a window there; else the widget paints
            // it, once the user-interface thread gets to it.
            if (!surface || !surface->Put(frame))
                QMetaObject::invokeMethod(target_, qOverload<>(&QWidget::update), Qt::QueuedConnection);
            const int q = static_cast<int>((ClockMs() / 3 + 1) % s.width);
            position = s.direction ? q : s.width - q - 1;
        }
        // A frame about every 40 ms while active; an inactive bar waits for a change.
        QMutexLocker l(&lock_);
        for (int i = 0; i < 4 && !stop_ && !changed_ && !repaint_; ++i)
            wake_.wait(&lock_, 10);
        while (!stop_ && !changed_ && !repaint_ && !settings_.active)
            wake_.wait(&lock_);
    }
}

TWindowsWaitingGradient::TWindowsWaitingGradient(QWidget* parent)
    : QWidget(parent), thread_(std::make_unique<TUpdatingThread>(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    settings_.width = width();
    settings_.height = height();
    thread_->SetSettings(settings_);
    thread_->start();
}

TWindowsWaitingGradient::~TWindowsWaitingGradient()
{
    // The thread ends before the widget it reports to, and the window it draws in, go away.
    thread_->Stop();
}

void TWindowsWaitingGradient::SetStartColor(platform::TColor colour) { settings_.startColor = colour; HandOver(); }
void TWindowsWaitingGradient::SetEndColor(platform::TColor colour) { settings_.endColor = colour; HandOver(); }
void TWindowsWaitingGradient::SetActive(bool active) { settings_.active = active; HandOver(); }
void TWindowsWaitingGradient::SetDirection(bool direction) { settings_.direction = direction; HandOver(); }

void TWindowsWaitingGradient::HandOver()
{
    settings_.width = width();
    settings_.height = height();
    thread_->SetSettings(settings_);
}

QImage TWindowsWaitingGradient::MakeGradient(int width, int height, platform::TColor start, platform::TColor end)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    const int half = width / 2;
    GradientFillHorizontal(p, 0, 0, half, height, start, end);
    GradientFillHorizontal(p, half, 0, width - half, height, end, start);
    return img;
}

void TWindowsWaitingGradient::PlaceSurface()
{
    // The bar's window is a child of its form's window on the display; the bar's own position
    // inside the form may change with any of its parents. Scaled screens keep the widget's
    // painting (the frames are made in the widget's units).
    const std::uintptr_t form = window()->internalWinId();
    if (!isVisible() || form == 0 || devicePixelRatio() != 1) {
        if (surface_)
            surface_->SetVisible(false);
        return;
    }
    const QRect place(mapTo(window(), QPoint(0, 0)), size());
    if (!surface_ || surface_->Parent() != form) {
        thread_->SetSurface(nullptr);
        surface_ = platform::DirectFrameWindow::Create(form, place);
        if (!surface_)
            return;
        thread_->SetSurface(surface_);
    }
    surface_->SetGeometry(place);
    surface_->SetVisible(true);
}

void TWindowsWaitingGradient::showEvent(QShowEvent*)
{
    PlaceSurface();
}

void TWindowsWaitingGradient::hideEvent(QHideEvent*)
{
    if (surface_)
        surface_->SetVisible(false);
}

void TWindowsWaitingGradient::moveEvent(QMoveEvent*)
{
    if (surface_)
        PlaceSurface();
}

void TWindowsWaitingGradient::paintEvent(QPaintEvent*)
{
    if (surface_)
        PlaceSurface();
    QPainter p(this);
    const QImage frame = thread_->Frame();
    if (frame.size() == size()) {
        p.drawImage(0, 0, frame);
    } else {
        // Nothing of this size yet: the still picture until the thread's frame arrives.
        p.drawImage(0, 0, MakeGradient(width(), height(), settings_.startColor, settings_.endColor));
        thread_->RequestRepaint();
    }
}

void TWindowsWaitingGradient::resizeEvent(QResizeEvent*)
{
    // The window takes the new size before the thread draws at it.
    if (surface_)
        PlaceSurface();
    HandOver();
}
