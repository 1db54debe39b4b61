#pragma once
// The panel that plays one slide show: it picks the next slide its schedule allows, loads the
// slide's media into the hidden one of two buffers, runs the slide's transition from the old
// picture to the new one and moves on when the display time is over or the video has ended. At
// the end of the last pass it performs the show's loop-end action by a command to the host. In
// edit mode it never plays and shows a still of the first slide that has media instead.
#include "core/plugins/PluginAbi.h"
#include "plugins/slidane/Slides.h"
#include "platform/win/WinTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QTimer;

namespace platform {
class TransitionEffect;
}
namespace win {
class MessageWindow;
}

namespace slidane {

// Receives the commands of a show besides the host's callback (the overlay process forwards
// them to the page's instance).
using TForwardingMethod = std::function<void(const QByteArray& command, const QByteArray& value)>;

// Serialises the slide changes of every show of the process.
std::recursive_mutex& SlideChangeLock();

class TPlayback : public QWidget {
public:
    TPlayback(QWidget* owner, bool editMode);
    ~TPlayback() override;

    bool EditMode() const { return editMode_; }

    // The slides played; not owned (the media handle or the overlay frees them).
    TSlideList* SlideList() const { return slideList_; }
    void SetSlideList(TSlideList* list) { slideList_ = list; }
    // The show's option block, edited in place by the configuration dialog.
    TSlidaneParams& Params() { return params_; }
    const TSlidaneParams& Params() const { return params_; }

    void SetMediaFolder(const QString& folder) { mediaFolder_ = folder; }
    const QString& MediaFolder() const { return mediaFolder_; }
    // The host's command callback and the handle it is called with.
    void SetCommandCallback(VlnCommandCallbackA callback, std::int32_t handle);
    VlnCommandCallbackA CommandCallback() const { return callback_; }
    std::int32_t Handle() const { return handle_; }
    void SetForwardingMethod(TForwardingMethod method) { forward_ = std::move(method); }
    // The window whose shape is cut away for see-through slides; 0 = the panel itself.
    void SetRegionWindow(win::HWND window) { regionWindow_ = window; }
    win::HWND RegionWindow() const { return regionWindow_; }
    // The panel's own window handle (the sender of its messages to the overlay, the target of the
    // overlay's commands).
    win::HWND PlaybackWindow() const;

    // Sets the panel's size and gives both buffers the whole panel; with realign the current media
    // is laid out again at once.
    void SetSize(int width, int height, bool realign);
    void Play();
    void Stop();
    // Before the show first plays: shows the first slide the schedule allows now, still, so that
    // the page the show stands on comes in with it drawn, as it does with a picture. Play then
    // starts from that slide.
    void Cue();
    bool Playing() const { return playing_; }

    // Shows slide index (inside the process-wide lock). A Flash slide comes in drawn: its movie
    // runs its first frame out of sight while the slide before stays on screen, and the slide
    // (through its transition) comes once the frame is drawn, or after kFlashSlideHoldMs at most.
    // The slide before showing a little longer costs nothing, so the wait is as long as a
    // starting Flash player may take on a busy machine.
    void ShowNextSlide(int index);
    static constexpr int kFlashSlideHoldMs = 10000;
    // A Flash slide is waiting for its movie's first frame.
    bool HoldingSlide() const { return held_ != nullptr; }
    void MarkFinished();
    // The end of a video: the slide is over when it waits for its media.
    void GraphComplete();
    void ReportToHost(const QByteArray& command, const QByteArray& value);
    void ReportMediaState(const QString& name, bool shown);
    // WM_COPYDATA sent to the panel's window by the overlay process: code 200 carries a command of
    // the show ("command", byte 1, value); GET and CALL are answered with a new global atom
    // "name=answer", other commands go to the host. Other codes answer 0.
    win::LRESULT WMCopyData(const win::COPYDATASTRUCT& data);
    void ShowEditPreview();
    // Frees the media control (stopping it first when asked) and clears the reference.
    static void FreeMedia(QPointer<QWidget>& control, bool stopFirst);

    // State for callers and tests.
    int CurrentIndex() const { return currentIndex_; }
    int PassCount() const { return passCounter_; }
    bool Finished() const { return finished_; }
    QWidget* CurrentMedia() const { return currentMedia_; }
    QWidget* PreviewControl() const { return preview_; }
    // The clock the schedule reads (the system's local time unless set).
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

private:
    void TimerTick();
    // Brings in the slide whose control is ready in the back buffer: its transition, the swap
    // of the buffers, its media started and its time begun.
    void PresentSlide(QWidget* control, const TSlide& slide, bool transparent);
    // The held Flash slide comes in now (its first frame drawn, or the wait over).
    void PresentHeldSlide();
    // A held slide that will not come (the show stops or starts again): its control goes.
    void DropHeldSlide();
    void SetSeeThrough(bool seeThrough);
    QWidget* RegionWidget() const;
    QWidget* FrontBuffer() const;
    QWidget* BackBuffer() const;

    const bool editMode_;
    TSlideList* slideList_ = nullptr;
    TSlidaneParams params_{};
    QWidget* bufferA_ = nullptr;
    QWidget* bufferB_ = nullptr;
    bool aInFront_ = false;
    QPointer<QWidget> currentMedia_;
    QPointer<QWidget> held_;     // a Flash slide's control waiting for its first frame
    int heldIndex_ = -1;
    int heldFromIndex_ = -1;     // the slide on screen while it waits
    QTimer* holdTimer_ = nullptr;
    QPointer<QWidget> preview_;
    std::unique_ptr<platform::TransitionEffect> effect_;
    int currentIndex_ = -1;
    int passCounter_ = 0;
    bool playing_ = false;
    bool cueing_ = false;  // the slide being shown is only cued: its media do not start yet
    bool cued_ = false;    // the current slide was cued and has not played yet
    bool stop_ = false;
    bool finished_ = false;
    bool waiting_ = false;
    std::uint32_t displayTime_ = 0;
    std::uint32_t startTick_ = 0;
    bool reported_ = false;
    QTimer* timer_ = nullptr;
    VlnCommandCallbackA callback_ = nullptr;
    TForwardingMethod forward_;
    QString mediaFolder_;
    std::int32_t handle_ = 0;
    win::HWND regionWindow_ = 0;
    std::unique_ptr<win::MessageWindow> window_;
    std::function<QDateTime()> clock_;
};

}  // namespace slidane
