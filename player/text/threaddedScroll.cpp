#include "player/text/threaddedScroll.h"

#include "platform/gui/WindowFramePainter.h"
#include "platform/machine/MultimediaTimer.h"
#include "player/text/VSyncSurface.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>

#include <time.h>

namespace {

constexpr qint64 kScrollTickNs = 2'000'000;
// Swaps in a row that came back without waiting for the display (about a second of frames)
// after which the OpenGL surfaces are given up: such a driver (a software renderer, a virtual
// display) paces nothing and only costs drawing time.
constexpr int kUnwaitedSwapsBeforeDrop = 60;

// Sleeps to an absolute time of the monotonic clock: a deadline stays where it was however late
// the thread got to ask for it.
void ScrollSleepUntil(qint64 ns)
{
    timespec until{};
    until.tv_sec = time_t(ns / 1'000'000'000);
    until.tv_nsec = long(ns % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace

qint64 tThreaddedScrollUpdate::MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

tThreaddedScrollUpdate::tThreaddedScrollUpdate(QWidget* parentWindow, bool verticalSync, const QString& pictureFolder,
                                               tScrollingTransparentLabel::tClock clock)
    : parent_(parentWindow), pictureFolder_(pictureFolder), verticalSync_(verticalSync), clock_(std::move(clock)),
      presenter_(std::make_unique<QObject>())
{
}

tThreaddedScrollUpdate::~tThreaddedScrollUpdate()
{
    Stop();
    stopped_ = true;
    // The page frees its updater on the GUI thread; should it ever happen on the timer thread
    // itself, that thread cannot be joined and is let go rather than ending the program.
    if (timerThread_.joinable() && timerThread_.get_id() == std::this_thread::get_id())
        timerThread_.detach();
    JoinTimerThread();
    ClearLabels();
}

void tThreaddedScrollUpdate::AddTextBox(std::unique_ptr<tTextBoxData> box)
{
    if (box)
        boxes_.push_back(std::move(box));
}

void tThreaddedScrollUpdate::BuildLabels()
{
    std::vector<std::unique_ptr<tScrollingTransparentLabel>> built;
    for (auto& box : boxes_) {
        if (!box->parentWindow)
            box->parentWindow = parent_;
        auto label = CreateScrollingLabel(*box, pictureFolder_, clock_);
        label->SetNotifyHandler([this](tScrollingTransparentLabel& l, qint64 position, int32_t tag) {
            if (notifyHandler_)
                notifyHandler_(l, position, tag);
        });
        built.push_back(std::move(label));
    }
    boxes_.clear();
    // Full frames with a picture are the ones a torn frame shows most: where the platform has
    // OpenGL windows they swap on the blank, else the timer thread sleeps to it and puts them
    // into their windows itself, so that a busy GUI thread does not hold them back.
    std::vector<std::unique_ptr<tVSyncSurface>> surfaces;
    std::vector<std::unique_ptr<platform::WindowFramePainter>> painters;
    for (auto& label : built) {
        const bool paced = verticalSync_ && label->HasPicture();
        surfaces.push_back(paced ? tVSyncSurface::Create(label->Window()) : nullptr);
        painters.push_back(paced && !surfaces.back() ? platform::WindowFramePainter::Create(label->Window()) : nullptr);
        if (painters.back())
            painters.back()->Follow();
    }
    std::lock_guard lock(labelsLock_);
    for (size_t i = 0; i < built.size(); ++i) {
        labels_.push_back(std::move(built[i]));
        surfaces_.push_back(std::move(surfaces[i]));
        painters_.push_back(std::move(painters[i]));
    }
}

bool tThreaddedScrollUpdate::SwapsOnBlank() const
{
    std::lock_guard lock(labelsLock_);
    return std::any_of(surfaces_.begin(), surfaces_.end(), [](const auto& s) { return s != nullptr; });
}

QString tThreaddedScrollUpdate::PresentationText() const
{
    if (!verticalSync_)
        return QStringLiteral("Scrolling text paced without vertical sync");
    std::lock_guard lock(labelsLock_);
    if (std::any_of(surfaces_.begin(), surfaces_.end(), [](const auto& s) { return s != nullptr; }))
        return QStringLiteral("Scrolling text swaps on the vertical blank");
    if (std::any_of(painters_.begin(), painters_.end(), [](const auto& p) { return p != nullptr; }))
        return QStringLiteral("Scrolling text put on the display at the vertical blank by its timer thread");
    return QStringLiteral("Scrolling text paced to the vertical blank, shown by the user interface thread");
}

int tThreaddedScrollUpdate::LabelCount() const
{
    std::lock_guard lock(labelsLock_);
    return int(labels_.size());
}

tScrollingTransparentLabel* tThreaddedScrollUpdate::Label(int index) const
{
    std::lock_guard lock(labelsLock_);
    return index >= 0 && index < int(labels_.size()) ? labels_[size_t(index)].get() : nullptr;
}

void tThreaddedScrollUpdate::SetTimingProbes(tStepProbe stepProbe, tPresentProbe presentProbe)
{
    stepProbe_ = std::move(stepProbe);
    presentProbe_ = std::move(presentProbe);
}

void tThreaddedScrollUpdate::Start()
{
    if (!running_) {
        {
            std::lock_guard lock(labelsLock_);
            for (auto& label : labels_)
                label->Restart();
        }
        JoinTimerThread(); // one stopped from inside its own step ends by itself
        framePeriodNs_ = qint64(1e9 / platform::ScreenRefreshRate());
        lastSwapNs_ = 0;
        running_ = true;
        timerThread_ = std::thread([this] { TimerLoop(); });
    }
    InterfaceStep();
}

void tThreaddedScrollUpdate::Stop()
{
    if (!running_)
        return;
    running_ = false;
    // When this returns no timer step runs any more (called from a step, that step is the last).
    JoinTimerThread();
}

void tThreaddedScrollUpdate::JoinTimerThread()
{
    if (timerThread_.joinable() && timerThread_.get_id() != std::this_thread::get_id())
        timerThread_.join();
}

void tThreaddedScrollUpdate::TimerLoop()
{
    // Wake-ups within microseconds of the deadline, and seldom held back by a busy machine.
    // The loop always sleeps to a later deadline, so it can never hold a processor.
    platform::UseLowestRealTimePriority();
    qint64 due = MonotonicNs() + kScrollTickNs;
    while (running_ && !stopped_) {
        ScrollSleepUntil(due);
        if (!running_ || stopped_)
            break;
        qint64 from = due;
        try {
            from = TimerStep(due);
        } catch (...) {
        }
        // Each 2 ms tick is armed when the last step ended, counted from the blank that step
        // waited for (or from its own tick), never from when the thread happened to wake: the
        // steps keep one distance from the blank instead of carrying every late wake-up on.
        due = from + kScrollTickNs;
        const qint64 now = MonotonicNs();
        if (due <= now) // fell behind: skip the ticks already missed
            due += ((now - due) / kScrollTickNs + 1) * kScrollTickNs;
    }
}

qint64 tThreaddedScrollUpdate::LabelTime(qint64 monotonicNs) const
{
    // A clock of the caller's (tests move it by hand) is taken as it stands.
    return clock_ ? clock_() : (monotonicNs + 500'000) / 1'000'000;
}

qint64 tThreaddedScrollUpdate::NextBlank(qint64 after) const
{
    // Swaps that waited give the display's own phase; else blanks fall on a grid of the clock.
    const qint64 period = std::max<qint64>(framePeriodNs_, 1'000'000);
    const qint64 phase = lastSwapNs_ > 0 ? lastSwapNs_ % period : 0;
    return ((after - phase) / period + 1) * period + phase;
}

void tThreaddedScrollUpdate::ClearLabels()
{
    std::lock_guard lock(labelsLock_);
    surfaces_.clear(); // their windows lie inside the labels' windows
    painters_.clear();
    labels_.clear();
}

qint64 tThreaddedScrollUpdate::TimerStep(qint64 due)
{
    if (!running_ || stopped_)
        return due;
    tScrollStepTimes times;
    times.due = due;
    times.woke = MonotonicNs();
    // Every frame is computed for the time it will be shown: the next blank with vertical sync,
    // else the tick it was due at.
    times.frameTime = verticalSync_ ? NextBlank(due) : due;
    const qint64 at = LabelTime(times.frameTime);
    bool any = false;
    {
        std::lock_guard lock(labelsLock_);
        for (auto& label : labels_)
            if (label->HasPicture() && label->Showing()) {
                label->StepIfIdle(at);
                any = any || label->Changed();
            }
    }
    times.stepped = MonotonicNs();
    ++timerSteps_;
    qint64 from = due;
    if (any) {
        if (verticalSync_) {
            // The first surface's swap is the wait for the blank; the others swap in the same one.
            bool waited = false;
            bool swapped = false;
            {
                std::lock_guard lock(labelsLock_);
                for (size_t i = 0; i < labels_.size(); ++i)
                    if (surfaces_[i] && labels_[i]->HasPicture() && labels_[i]->Changed()
                        && surfaces_[i]->Present(labels_[i]->LastFrame(), !waited) && !waited) {
                        swapped = true;
                        waited = surfaces_[i]->SwapWaited();
                    }
            }
            if (waited) {
                unwaitedSwaps_ = 0;
                lastSwapNs_ = MonotonicNs();
                from = lastSwapNs_;
            } else {
                if (swapped && ++unwaitedSwaps_ == kUnwaitedSwapsBeforeDrop)
                    QMetaObject::invokeMethod(presenter_.get(), [this] { DropSurfaces(); }, Qt::QueuedConnection);
                // No surface, or a driver that swaps without waiting: keep the display's pace.
                ScrollSleepUntil(times.frameTime);
                from = times.frameTime;
            }
            times.ready = MonotonicNs();
            // The frames without a surface go into their windows now, from this thread.
            bool put = false;
            {
                std::lock_guard lock(labelsLock_);
                for (size_t i = 0; i < labels_.size(); ++i)
                    if (painters_[i] && labels_[i]->HasPicture() && labels_[i]->Changed())
                        put = painters_[i]->Put(labels_[i]->LastFrame()) || put;
            }
            if (swapped || put)
                times.shown = MonotonicNs();
        }
        if (!times.ready)
            times.ready = MonotonicNs();
        // The frames the timer thread did not show are shown by the GUI thread, and every
        // label's window keeps its newest frame; one request at a time, which takes the newest
        // frames when it runs.
        times.handedOver = MonotonicNs();
        handedOverNs_ = times.handedOver;
        if (!presentQueued_.exchange(true))
            QMetaObject::invokeMethod(presenter_.get(), [this] {
                presentQueued_ = false;
                const qint64 taken = MonotonicNs();
                PresentChanged(true);
                if (presentProbe_)
                    presentProbe_(handedOverNs_.load(), taken);
            }, Qt::QueuedConnection);
    }
    if (stepProbe_)
        stepProbe_(times);
    return from;
}

void tThreaddedScrollUpdate::DropSurfaces()
{
    std::vector<std::unique_ptr<tVSyncSurface>> dropped;
    std::vector<tScrollWindow*> windows;
    {
        std::lock_guard lock(labelsLock_);
        for (size_t i = 0; i < surfaces_.size(); ++i)
            if (surfaces_[i]) {
                dropped.push_back(std::move(surfaces_[i]));
                windows.push_back(labels_[i]->Window());
            }
    }
    // Freed here, outside the lock: each one first stops its render thread.
    dropped.clear();
    std::vector<std::unique_ptr<platform::WindowFramePainter>> painters;
    for (tScrollWindow* window : windows) {
        painters.push_back(platform::WindowFramePainter::Create(window));
        if (painters.back())
            painters.back()->Follow();
    }
    {
        std::lock_guard lock(labelsLock_);
        for (size_t i = 0, k = 0; i < labels_.size() && k < windows.size(); ++i)
            if (labels_[i]->Window() == windows[k])
                painters_[i] = std::move(painters[k++]);
    }
    PresentChanged(true);
    if (presentationChanged_)
        presentationChanged_(PresentationText());
}

void tThreaddedScrollUpdate::PresentChanged(bool picture)
{
    // GUI thread: reads the lists without the lock (only this thread changes them).
    for (size_t i = 0; i < labels_.size(); ++i) {
        tScrollingTransparentLabel& label = *labels_[i];
        // A label with an OpenGL surface or a painter is shown by the timer thread; its window
        // keeps the frame too, for a grab of the page and for a repaint the display asks for.
        if (label.HasPicture() == picture && (picture || label.Changed()))
            label.Present(!surfaces_[i] && !painters_[i], true);
        // The painter follows the label's place and what covers it (a transition raised over it).
        if (painters_[i])
            painters_[i]->Follow();
    }
}

void tThreaddedScrollUpdate::InterfaceStep()
{
    if (!running_ || stopped_)
        return;
    const bool kick = kick_;
    // GUI thread: reads the lists without the lock (only this thread changes them), so the
    // timer thread never waits for these steps.
    for (auto& label : labels_) {
        if (label->HasPicture() || !label->Window() || !label->Window()->isVisible())
            continue;
        ++label->stepCounter;
        if (label->stepCounter > 4 || (kick && label->stepCounter > 2)) {
            label->Step();
            label->stepCounter = 0;
            kick_ = false;
        }
    }
    PresentChanged(false);
}
