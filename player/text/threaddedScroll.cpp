#include "player/text/threaddedScroll.h"

#include "platform/MultimediaTimer.h"
#include "player/text/VSyncSurface.h"

#include <QCoreApplication>

#include <algorithm>

tThreaddedScrollUpdate::tThreaddedScrollUpdate(QWidget* parentWindow, bool verticalSync, const QString& pictureFolder,
                                               tScrollingTransparentLabel::tClock clock)
    : parent_(parentWindow), pictureFolder_(pictureFolder), verticalSync_(verticalSync), clock_(std::move(clock)),
      timer_(std::make_unique<platform::MultimediaTimer>()), presenter_(std::make_unique<QObject>())
{
}

tThreaddedScrollUpdate::~tThreaddedScrollUpdate()
{
    Stop();
    stopped_ = true;
    timer_.reset();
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
    // OpenGL windows they swap on the blank, else the timer thread sleeps to it.
    std::vector<std::unique_ptr<tVSyncSurface>> surfaces;
    for (auto& label : built)
        surfaces.push_back(verticalSync_ && label->HasPicture() ? tVSyncSurface::Create(label->Window()) : nullptr);
    std::lock_guard lock(labelsLock_);
    for (size_t i = 0; i < built.size(); ++i) {
        labels_.push_back(std::move(built[i]));
        surfaces_.push_back(std::move(surfaces[i]));
    }
}

bool tThreaddedScrollUpdate::SwapsOnBlank() const
{
    std::lock_guard lock(labelsLock_);
    return std::any_of(surfaces_.begin(), surfaces_.end(), [](const auto& s) { return s != nullptr; });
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

void tThreaddedScrollUpdate::Start()
{
    if (!running_) {
        {
            std::lock_guard lock(labelsLock_);
            for (auto& label : labels_)
                label->Restart();
        }
        running_ = true;
        // Each step is armed when the last one ended: paced by the display's blank, the steps
        // then keep one distance from it instead of drifting over a 2 ms grid.
        timer_->StartChain(2, [this] {
            try {
                TimerStep();
            } catch (...) {
            }
        });
    }
    InterfaceStep();
}

void tThreaddedScrollUpdate::Stop()
{
    if (!running_)
        return;
    running_ = false;
    // When this returns no timer step runs any more.
    timer_->Kill();
}

void tThreaddedScrollUpdate::ClearLabels()
{
    std::lock_guard lock(labelsLock_);
    surfaces_.clear(); // their windows lie inside the labels' windows
    labels_.clear();
}

void tThreaddedScrollUpdate::TimerStep()
{
    if (!running_ || stopped_)
        return;
    bool any = false;
    {
        std::lock_guard lock(labelsLock_);
        for (auto& label : labels_)
            if (label->HasPicture() && label->Showing()) {
                label->StepIfIdle();
                any = any || label->Changed();
            }
    }
    ++timerSteps_;
    if (!any)
        return;
    if (verticalSync_) {
        // The first surface's swap is the wait for the blank; the others swap in the same one.
        bool waited = false;
        {
            std::lock_guard lock(labelsLock_);
            for (size_t i = 0; i < labels_.size(); ++i)
                if (surfaces_[i] && labels_[i]->HasPicture() && labels_[i]->Changed()
                    && surfaces_[i]->Present(labels_[i]->LastFrame(), !waited) && !waited)
                    waited = surfaces_[i]->SwapWaited();
        }
        // No surface, or a driver that swaps without waiting: keep the display's pace anyway.
        if (!waited)
            platform::WaitForVerticalBlank();
    }
    // The frames are shown by the GUI thread; one request at a time.
    if (!presentQueued_.exchange(true))
        QMetaObject::invokeMethod(presenter_.get(), [this] {
            presentQueued_ = false;
            PresentChanged(true);
        }, Qt::QueuedConnection);
}

void tThreaddedScrollUpdate::PresentChanged(bool picture)
{
    std::lock_guard lock(labelsLock_);
    for (size_t i = 0; i < labels_.size(); ++i) {
        tScrollingTransparentLabel& label = *labels_[i];
        // A label with an OpenGL surface is shown by its swaps; its window keeps the frame too,
        // for a grab of the page.
        if (label.HasPicture() == picture && (picture || label.Changed()))
            label.Present(!surfaces_[i], true);
    }
}

void tThreaddedScrollUpdate::InterfaceStep()
{
    if (!running_ || stopped_)
        return;
    const bool kick = kick_;
    {
        std::lock_guard lock(labelsLock_);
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
    }
    PresentChanged(false);
}
