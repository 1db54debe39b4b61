#pragma once
// Drives the scrolling texts of one page. Texts with a background picture step on a 2 ms timer
// thread (optionally paced by the display's vertical blank) and are presented on the GUI thread;
// the others step on the page's 15 ms interface timer, every fifth tick, or every third right
// after the application was idle.
#include "player/text/ScrollingTransparentLabel.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class MultimediaTimer;
}
class tVSyncSurface;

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
    // thread sleeps to the blank and the GUI thread shows the frames.
    bool SwapsOnBlank() const;
    int LabelCount() const;
    tScrollingTransparentLabel* Label(int index) const;
    // The timer thread's steps so far (for measurements).
    qint64 TimerSteps() const { return timerSteps_.load(); }

    // One step of the timer thread (public for tests that drive it by hand).
    void TimerStep();

private:
    void PresentChanged(bool picture);

    QPointer<QWidget> parent_;
    QString pictureFolder_;
    bool verticalSync_ = false;
    tScrollingTransparentLabel::tClock clock_;
    std::vector<std::unique_ptr<tTextBoxData>> boxes_;
    // Guards the labels against the timer thread: a label is never stepped once it is freed.
    mutable std::mutex labelsLock_;
    std::vector<std::unique_ptr<tScrollingTransparentLabel>> labels_;
    // One per label, null where the GUI thread shows the frames.
    std::vector<std::unique_ptr<tVSyncSurface>> surfaces_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopped_{false};
    bool kick_ = false;
    std::atomic<qint64> timerSteps_{0};
    std::unique_ptr<platform::MultimediaTimer> timer_;
    // Receives the timer thread's request to present on the GUI thread.
    std::unique_ptr<QObject> presenter_;
    std::atomic<bool> presentQueued_{false};
    tNotifyHandler notifyHandler_;
};
