#pragma once
// Drives the scrolling texts of one page. Texts with a background picture step on a 2 ms timer
// thread (optionally paced by the display's vertical blank), which with vertical sync also puts
// their frames on the display where the platform lets it, else the GUI thread presents them; the
// others step on the page's 15 ms interface timer, every fifth tick, or every third right after
// the application was idle.
#include "platform/machine/RealTimeThreads.h"
#include "player/text/ScrollingTransparentLabel.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class tVSyncSurface;
namespace platform {
class WindowFramePainter;
}

// When one step of the timer thread happened, in nanoseconds of the monotonic clock (for
// measurements).
struct tScrollStepTimes {
    qint64 due = 0;        // the 2 ms tick the step was due at
    qint64 woke = 0;       // the thread ran
    qint64 stepped = 0;    // the labels were stepped
    qint64 frameTime = 0;  // the time the frames were computed for: the blank with vertical sync
    qint64 ready = 0;      // the wait for the blank was over (0 when nothing moved)
    qint64 shown = 0;      // the timer thread put them on the display itself (0: the GUI thread shows them)
    qint64 handedOver = 0; // the frames went to the GUI thread (0 when nothing moved)
};

class tThreaddedScrollUpdate {
public:
    using tNotifyHandler = tScrollingTransparentLabel::tNotifyHandler;

    // GUI thread. A null clock is the system's.
    tThreaddedScrollUpdate(QWidget* parentWindow, bool verticalSync, const QString& pictureFolder,
                           tScrollingTransparentLabel::tClock clock = {});
    ~tThreaddedScrollUpdate();
    tThreaddedScrollUpdate(const tThreaddedScrollUpdate&) = delete;
    tThreaddedScrollUpdate& operator=(const tThreaddedScrollUpdate&) = delete;

    void AddTextBox(std::unique_ptr<tTextBoxData> box);
    // Turns every text box into its label (when the page is shown).
    void BuildLabels();
    // Restarts every label's clock when not running, starts the timer thread; one interface
    // step follows in every case.
    void Start();
    void InterfaceStep();
    void Kick() { kick_ = true; }
    void Stop();
    void ClearLabels();

    void SetNotifyHandler(tNotifyHandler handler) { notifyHandler_ = std::move(handler); }
    bool Running() const { return running_.load(); }
    bool VerticalSync() const { return verticalSync_; }
    // The labels with a background picture swap their frames on the blank through OpenGL
    // windows (the platform offers them and vertical sync was asked for); otherwise the timer
    // thread sleeps to the blank and puts the frames into their windows itself where the
    // platform lets it (an X display), else the GUI thread shows them.
    bool SwapsOnBlank() const;
    // How the frames of the labels with a picture reach the display now, in a log line's words:
    // swapped on the blank, put into their windows at the blank by the timer thread, or paced to
    // the blank (without vertical sync: to the timer's ticks) and shown by the GUI thread.
    QString PresentationText() const;
    // Told (on the GUI thread) the new PresentationText when the OpenGL surfaces are given up for
    // a driver that swaps without waiting for the blank.
    void SetPresentationChangedHandler(std::function<void(const QString&)> handler)
    {
        presentationChanged_ = std::move(handler);
    }
    int LabelCount() const;
    tScrollingTransparentLabel* Label(int index) const;
    // The timer thread's steps so far (for measurements).
    qint64 TimerSteps() const { return timerSteps_.load(); }
    // Measurements, set before Start: the first is called on the timer thread after each step,
    // the second on the GUI thread when it takes the frames handed over (times as above).
    using tStepProbe = std::function<void(const tScrollStepTimes&)>;
    using tPresentProbe = std::function<void(qint64 handedOver, qint64 presented)>;
    void SetTimingProbes(tStepProbe stepProbe, tPresentProbe presentProbe);

    // One step of the timer thread for the tick due at the given time (monotonic nanoseconds):
    // steps the picture labels to the time their frames will be shown, waits for the blank
    // with vertical sync and hands the frames to the GUI thread. Returns the time the next
    // 2 ms tick counts from: the blank waited for, else the tick itself.
    qint64 TimerStep(qint64 due);

    // The monotonic clock in nanoseconds, the one the timer thread keeps its deadlines on.
    static qint64 MonotonicNs();

private:
    void TimerLoop();
    void JoinTimerThread();
    qint64 LabelTime(qint64 monotonicNs) const;
    qint64 NextBlank(qint64 after) const;
    void PresentChanged(bool picture);
    // GUI thread: frees the OpenGL surfaces; their frames are then put into their labels'
    // windows by the timer thread, or shown by the labels themselves.
    void DropSurfaces();

    QPointer<QWidget> parent_;
    QString pictureFolder_;
    bool verticalSync_ = false;
    tScrollingTransparentLabel::tClock clock_;
    std::vector<std::unique_ptr<tTextBoxData>> boxes_;
    // Guards the labels against the timer thread: a label is never stepped once it is freed.
    // Only the GUI thread changes the lists, so it takes the lock to change them, never to read
    // them; the timer thread takes it to read. A GUI thread put aside while it holds the lock
    // runs at the timer thread's priority until it lets go.
    mutable platform::PriorityInheritMutex labelsLock_;
    std::vector<std::unique_ptr<tScrollingTransparentLabel>> labels_;
    // One of each per label, null where unused: an OpenGL surface that swaps on the blank, else
    // a painter through which the timer thread puts the frames into the window; with neither
    // the GUI thread shows the frames.
    std::vector<std::unique_ptr<tVSyncSurface>> surfaces_;
    std::vector<std::unique_ptr<platform::WindowFramePainter>> painters_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopped_{false};
    bool kick_ = false;
    std::atomic<qint64> timerSteps_{0};
    std::thread timerThread_;
    // The display's frame period and the last blank a swap returned on (timer thread).
    qint64 framePeriodNs_ = 16'666'667;
    qint64 lastSwapNs_ = 0;
    // Receives the timer thread's request to present on the GUI thread.
    std::unique_ptr<QObject> presenter_;
    std::atomic<bool> presentQueued_{false};
    int unwaitedSwaps_ = 0;  // timer thread: swaps in a row that did not wait for the display
    std::atomic<qint64> handedOverNs_{0};
    tStepProbe stepProbe_;
    tPresentProbe presentProbe_;
    tNotifyHandler notifyHandler_;
    std::function<void(const QString&)> presentationChanged_;
};
