#include "player/page/form/ItemMonitor.h"

#include "core/model/records/VorlaneProduct.h"
#include "player/page/form/VorlaneForm.h"

#include <QTimer>

tItemMonitor::tItemMonitor(TVorlaneFrm& form) : form_(form), timer_(new QTimer(this))
{
    timer_->setInterval(kIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { ItemMonitorTimer(); });
}

tItemMonitor::~tItemMonitor() = default;

void tItemMonitor::RegisterMonitoredMedia(tPageMedia* control, int index, const tMediaSettings& settings, bool watchEnd)
{
    if (!control)
        return;
    if (settings.cuePointsOn || settings.volumeControlOn || watchEnd) {
        tMonitoredControl entry;
        entry.control = control;
        entry.index = index;
        entry.cueStart = settings.cueStart;
        entry.cueStop = settings.cueStop;
        entry.cuePointsOn = settings.cuePointsOn;
        entry.volumeControlOn = settings.volumeControlOn;
        entry.volume = quint16(settings.volume);
        entry.fadeIn = settings.fadeIn;
        entry.fadeOut = settings.fadeOut;
        entry.fadeTime = settings.fadeTime;
        entry.watchEnd = watchEnd && !settings.cuePointsOn;
        items_.push_back(entry);
    }
    if (settings.volumeControlOn)
        SetDisplayMediaVolume(control, settings.fadeIn ? 0 : int(quint16(settings.volume)));
    if (settings.cuePointsOn)
        SetDisplayMediaPosition(control, settings.cueStart);
}

void tItemMonitor::Start()
{
    if (!items_.empty())
        timer_->start();
}

void tItemMonitor::Stop()
{
    timer_->stop();
}

bool tItemMonitor::Running() const
{
    return timer_->isActive();
}

void tItemMonitor::ClearWatchEnd(tPageMedia* control)
{
    for (tMonitoredControl& entry : items_)
        if (entry.control == control && !entry.cuePointsOn)
            entry.watchEnd = false;
}

void tItemMonitor::ItemMonitorTimer()
{
    tVorlaneProduct* page = form_.Product();
    if (!page)
        return;
    timer_->stop();
    // Entries are read by index: an end handler may register nothing, but it may run a nested
    // event loop, so nothing here keeps a reference across it.
    for (size_t i = 0; i < items_.size(); ++i) {
        tMonitoredControl entry = items_[i];
        const tDisplayItem* item = page->GetItem(entry.index);
        if (!item || entry.finished)
            continue;
        tPageMedia* control = entry.control;
        // Unsigned 32-bit, as lengths have always been: a length under 10 ms never ends by position.
        quint32 pos = quint32(GetDisplayMediaPosition(control));
        quint32 end = quint32(GetDisplayMediaLength(control)) - 10u;
        const bool more = item->loopCount == 0 || item->loopCount > 1;
        if (entry.cuePointsOn) {
            if (quint32(entry.cueStop) < end)
                end = quint32(entry.cueStop);
            end = end < quint32(entry.cueStart) ? 0 : end - quint32(entry.cueStart);
            pos = pos < quint32(entry.cueStart) ? 0 : pos - quint32(entry.cueStart);
        } else if (entry.watchEnd) {
            const bool ended = pos >= end || (form_.MediaStarted() && !control->IsRunning());
            if (ended) {
                try {
                    control->MediaEnded();
                } catch (...) {
                }
                // The end handler clears the mark when the medium holds.
                if (i >= items_.size() || items_[i].control != control)
                    continue;
                entry.watchEnd = items_[i].watchEnd;
            }
        }
        if (entry.volumeControlOn) {
            const quint64 target = entry.volume;
            if (entry.fadeIn) {
                // 64-bit products, so that long fades do not wrap; a fade of 0 ms is at once.
                quint64 value = entry.fadeTime > 0 ? target * pos / quint64(entry.fadeTime) : target;
                if (value >= target) {
                    value = target;
                    entry.fadeIn = false;
                }
                SetDisplayMediaVolume(control, int(std::min<quint64>(value, 65535)));
            } else if (entry.fadeOut && !more) {
                const quint32 left = end - pos;
                if (left <= quint32(std::max(0, entry.fadeTime))) {
                    const quint64 value = entry.fadeTime > 0 ? target * left / quint64(entry.fadeTime) : 0;
                    SetDisplayMediaVolume(control, int(std::min<quint64>(value, 65535)));
                    if (value == 0)
                        entry.fadeOut = false;
                }
            }
        }
        if (entry.cuePointsOn) {
            if (pos < end) {
                entry.awaitRestart = false;
            } else if (!entry.awaitRestart) {
                entry.awaitRestart = true;
                // The handler decides between another pass and holding; once it held, the range
                // is over and is not handled again.
                items_[i] = entry;
                try {
                    control->MediaEnded();
                } catch (...) {
                }
                if (i < items_.size() && items_[i].control == control) {
                    const tDisplayItem* after = page->GetItem(entry.index);
                    if (after && after->loopCount == -1)
                        items_[i].finished = true;
                }
                continue;
            }
        }
        if (i < items_.size() && items_[i].control == control)
            items_[i] = entry;
    }
    if (form_.MediaStarted() && !items_.empty())
        timer_->start();
}
