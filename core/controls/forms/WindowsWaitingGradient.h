#pragma once
#include "platform/gui/SystemColors.h"

#include <QImage>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <QWidget>

class TWindowsWaitingGradient;

// Prepares the frames of a waiting bar on its own thread, so that the band keeps its pace
// (one pixel every 3 ms) whatever the user-interface thread is doing. It never touches the
// widget: it hands each frame over and asks the widget, on the GUI thread, to show it.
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

private:
    void HandOver();

    TUpdatingThread::Settings settings_;
    std::unique_ptr<TUpdatingThread> thread_;
};
