#pragma once
#include "platform/gui/SystemColors.h"

#include <QImage>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <QWidget>

#include <memory>

namespace platform {
class DirectFrameWindow;
}
class TWindowsWaitingGradient;

// Prepares the frames of a waiting bar on its own thread, so that the band keeps its pace
// (one pixel every 3 ms) whatever the user-interface thread is doing. It never touches the
// widget: on an X display it puts each frame into the bar's own small window, which the display
// server shows even while the user-interface thread is blocked; elsewhere it hands the frame over
// and asks the widget, on the GUI thread, to show it.
class TUpdatingThread : public QThread {
    Q_OBJECT
public:
    struct Settings {
        platform::TColor startColor = platform::clSilver;
        platform::TColor endColor = platform::clNavy;
        int width = 0;
        int height = 0;
        bool direction = true;
        bool active = false;
    };

    explicit TUpdatingThread(TWindowsWaitingGradient* target);
    ~TUpdatingThread() override;

    void SetSettings(const Settings& settings);
    // The window the frames go to from now on (null: the widget paints them).
    void SetSurface(std::shared_ptr<platform::DirectFrameWindow> surface);
    void RequestRepaint();
    void Stop();
    // The frame last drawn (null before the first).
    QImage Frame() const;
    // How many frames were drawn so far.
    quint64 FrameCount() const;

protected:
    void run() override;

private:
    TWindowsWaitingGradient* target_;  // not owned; outlives the thread
    mutable QMutex lock_;
    QWaitCondition wake_;
    Settings settings_;
    bool changed_ = true;
    bool repaint_ = true;
    bool stop_ = false;
    QImage frame_;
    quint64 frames_ = 0;
    std::shared_ptr<platform::DirectFrameWindow> surface_;
};

// The busy bar: a two-sided gradient (StartColor at the edges, EndColor in the middle) sliding
// endlessly along the bar while Active; drawn once and still while not.
class TWindowsWaitingGradient : public QWidget {
    Q_OBJECT
public:
    explicit TWindowsWaitingGradient(QWidget* parent = nullptr);
    ~TWindowsWaitingGradient() override;

    platform::TColor StartColor() const { return settings_.startColor; }
    void SetStartColor(platform::TColor colour);
    platform::TColor EndColor() const { return settings_.endColor; }
    void SetEndColor(platform::TColor colour);
    bool Active() const { return settings_.active; }
    void SetActive(bool active);
    bool Direction() const { return settings_.direction; }
    void SetDirection(bool direction);

    TUpdatingThread* Thread() const { return thread_.get(); }

    // The bar's picture: the gradient of the given size and colours at position 0.
    static QImage MakeGradient(int width, int height, platform::TColor start, platform::TColor end);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void HandOver();
    // Makes or follows the bar's own window on the display: where the bar is in its form.
    void PlaceSurface();

    TUpdatingThread::Settings settings_;
    std::unique_ptr<TUpdatingThread> thread_;
    std::shared_ptr<platform::DirectFrameWindow> surface_;
};
