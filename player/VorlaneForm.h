#pragma once
// The borderless form that shows one page: it owns a copy of the page, the controls of its items,
// the lists through which the page's media are started, paused, stopped and freed together, and
// the timers that end the page.
#include "player/AppSettings.h"
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
namespace platform {
class TransitionEffect;
}
class tVorlaneProduct;
class tTransparentAnimatedGIF;
class tTransparentOverlayLabel;

// A medium of the page, started, paused and stopped with the others. A call may throw; the form
// goes on with the next control.
class tPageMedia {
public:
    virtual ~tPageMedia();
    virtual void Play() = 0;
    virtual void Pause(bool hold) = 0;
    virtual void Stop(bool final, bool hideVideo) = 0;
};

// What the page form needs from the player around it.
struct tPageFormHost {
    std::function<void(int code, const QString& text)> Log;
    std::function<void(int code, const QString& text)> LogVerbose;
    std::function<void(int code, const QString& text)> LogDebug;
    std::function<void(quint32 message)> PostToControl;     // wParam and lParam 0
    std::function<void(const QString& key)> QueueBarcode;   // shows the page with that key
    std::function<qint64()> Clock;                          // multimedia time in ms
    std::function<QString(const QString&)> Substitute;      // variable expansion; identity when empty
};

inline constexpr const char* kTitlePageKey = "TITLE-SCREEN-BARCODE-CODE1234567899012345678990";
inline constexpr const char* kStillHerePageKey = "TITLE-SCREEN-BARCODE-CODE-StillHere1234567893456";
inline constexpr const char* kReshowPageKey = "TITLE-SCREEN-RE-SHOW-BARCODE23943249734298234883";

class TVorlaneFrm : public QWidget {
public:
    TVorlaneFrm(tPageFormHost host, const tSettingsValues& settings, QWidget* parent = nullptr);
    ~TVorlaneFrm() override;

    void SetProduct(std::unique_ptr<tVorlaneProduct> page);
    tVorlaneProduct* Product() const { return product_.get(); }
    void SetMediaFolder(const QString& folder) { mediaFolder_ = folder; }
    const QString& MediaFolder() const { return mediaFolder_; }
    void SetPreview(bool on) { preview_ = on; }
    bool Preview() const { return preview_; }
    void SetInteractive(bool on) { interactive_ = on; }
    void SetStillHereMode(int mode) { stillHereMode_ = mode; }
    void SetPreviousPageKey(const QString& key) { previousPageKey_ = key; }

    // Builds the page and starts it (the show handler's work); a page that fails to build is
    // stopped, freed and ended by ErrorCloseNOW.
    void ShowPage();
    void StartMedia();
    void StopMedia(bool final, bool hideVideo);
    void PauseTheMedia(bool hold);
    void FreeMedia();

    // End of page.
    void PageTimerTimer();
    void EndPage(bool counted);
    bool ConsumeItemLoop(int index);
    bool GIFAnimationFinished(tTransparentAnimatedGIF& control, int index);
    void HoldPageTimerTimer();
    void ErrorCloseNOWTimer();
    void AutoGIFUpdateTimer();
    // A page whose end request was not followed by a page change within about 11 s takes input
    // again and ends by itself.
    void CancelEventsWatchdogTimer();
    // The proof-of-play line (751) with the milliseconds the page was shown.
    void LogPageShown();

    // Registration by the item builders.
    void AddPlayedFile(const QString& fileName);
    void AddMediaControl(std::unique_ptr<tPageMedia> control);
    void AddShownText(const QString& text);
    void AddGif(tTransparentAnimatedGIF* gif);
    void AddVariableText(tTransparentOverlayLabel* label);
    void SetLoadError(bool on) { loadError_ = on; }
    bool LoadError() const { return loadError_; }
    bool LoadErrorSeenAtShow() const { return loadErrorAtShow_; }
    void AddCountedMedia() { ++countedMediaPlaying_; }
    int CountedMediaPlaying() const { return countedMediaPlaying_; }
    // The effect the page is shown with; null for none.
    void SetTransition(std::unique_ptr<platform::TransitionEffect> effect);
    platform::TransitionEffect* Transition() const { return transition_.get(); }
    const tSettingsValues& Settings() const { return settings_; }
    const tPageFormHost& Host() const { return host_; }

    void Log(int code, const QString& text) const;
    void LogVerbose(int code, const QString& text) const;
    void LogDebug(int code, const QString& text) const;
    QString Substitute(const QString& text) const;
    qint64 Now() const;

    const QStringList& PlayPauseFileList() const { return playPauseFileList_; }
    const QStringList& TextList() const { return textList_; }
    int MediaControlCount() const { return int(playPauseStopList_.size()); }
    bool PageEnding() const { return pageEnding_; }
    bool MediaStarted() const { return mediaStarted_; }
    bool MediaStopped() const { return mediaStopped_; }
    bool MediaPaused() const { return paused_; }
    bool MediaFreed() const { return mediaFreed_; }
    QString PendingEventScript() const { return pendingEventScript_; }
    qint64 PageStartTime() const { return pageStartTime_; }

    QTimer* PageTimer;
    QTimer* ErrorCloseNOW;
    QTimer* HoldPageTimer;
    QTimer* CancelEventsWatchdog;
    QTimer* AutoGIFUpdate;

private:
    tPageFormHost host_;
    const tSettingsValues& settings_;
    std::unique_ptr<tVorlaneProduct> product_;
    std::unique_ptr<platform::TransitionEffect> transition_;
    QString mediaFolder_;
    QString pageKey_;
    QString previousPageKey_;
    QString pendingEventScript_;
    QStringList playPauseFileList_;
    QStringList textList_;
    std::vector<std::unique_ptr<tPageMedia>> playPauseStopList_;
    std::vector<tTransparentAnimatedGIF*> gifList_;
    std::vector<tTransparentOverlayLabel*> variableListRefresh_;
    int countedMediaPlaying_ = 0;
    int stillHereMode_ = 0;
    int watchdogTicks_ = 0;
    qint64 pageStartTime_ = 0;
    qint64 displayTimeBase_ = 0;
    qint64 pauseTime_ = 0;
    bool preview_ = false;
    bool interactive_ = false;
    bool pageEnding_ = false;
    bool loadError_ = false;
    bool loadErrorAtShow_ = false;
    bool shown_ = false;
    bool mediaStopped_ = true;
    bool paused_ = false;
    bool mediaStarted_ = false;
    bool mediaFreed_ = false;
    bool everStarted_ = false;
    bool busy_ = true;
};
