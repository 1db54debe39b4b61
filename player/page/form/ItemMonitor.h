#pragma once
// Watches a page's media while they run: keeps each inside its cue range, fades its volume in
// and out, and hands its end to the medium's own end handler.
#include "core/controls/media/DisplayMedia.h"
#include "core/model/items/DisplayItem.h"

#include <QObject>

#include <vector>

class QTimer;
class TVorlaneFrm;
class tPageMedia;

struct tMonitoredControl {
    tPageMedia* control = nullptr;  // owned by the page form's media list
    int index = -1;
    qint32 cueStart = 0;
    qint32 cueStop = 0;
    bool cuePointsOn = false;
    bool volumeControlOn = false;
    quint16 volume = 65535;
    bool fadeIn = false;   // cleared once the fade-in is complete
    bool fadeOut = false;  // cleared once the fade-out reached 0
    qint32 fadeTime = 0;
    bool watchEnd = false;
    // The end of the range was handed on and the medium held its last picture: not again.
    bool finished = false;
    // The end was handed on and the medium plays again: the next end counts once the position
    // has left the end.
    bool awaitRestart = false;
};

class tItemMonitor : public QObject {
public:
    static constexpr int kIntervalMs = 50;

    explicit tItemMonitor(TVorlaneFrm& form);
    ~tItemMonitor() override;

    // Watches a medium when its cue points, its volume control or its end need it, and applies
    // the start volume and the cue start at once.
    void RegisterMonitoredMedia(tPageMedia* control, int index, const tMediaSettings& settings, bool watchEnd);
    // Starts the 50 ms pass when something is watched; Stop ends it.
    void Start();
    void Stop();
    bool Running() const;
    // One pass over the watched media (the timer's work).
    void ItemMonitorTimer();
    // The medium ended by itself and holds: the monitor no longer ends it by position.
    void ClearWatchEnd(tPageMedia* control);
    const std::vector<tMonitoredControl>& MonitoredPageItems() const { return items_; }

private:
    TVorlaneFrm& form_;
    QTimer* timer_;
    std::vector<tMonitoredControl> items_;
};
