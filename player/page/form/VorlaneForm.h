#pragma once
// The borderless form that shows one page: it owns a copy of the page, the controls of its items,
// the lists through which the page's media are started, paused, stopped and freed together, and
// the timers that end the page.
#include "player/AppSettings.h"
#include "core/controls/media/DisplayMedia.h"
#include "player/page/parts/FormTransitions.h"
#include "core/lang/AdvancedEvents.h"
#include <QDateTime>
#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

class QCloseEvent;
class QTimer;
namespace platform {
class TransitionEffect;
}
class TFeedControList;
class TInt64List;
class TTools;
class tThreaddedScrollUpdate;
struct tTextBoxData;
class tVorlaneProduct;
class tTransparentAnimatedGIF;
class tTransparentOverlayLabel;
class tItemMonitor;

// What the page form needs from the player around it.
struct tPageFormHost {
    std::function<void(int code, const QString& text)> Log;
    std::function<void(int code, const QString& text)> LogVerbose;
    std::function<void(int code, const QString& text)> LogDebug;
    std::function<void(quint32 message)> PostToControl;     // wParam and lParam 0
    std::function<void(const QString& key)> QueueBarcode;   // shows the page with that key
    std::function<qint64()> Clock;                          // multimedia time in ms
    // Variable expansion; when empty the program-wide variable language expands (whose flags say
    // whether a text used the clock and whether variables changed).
    std::function<QString(const QString&)> Substitute;
    // The control form's count of pages with errors in a row; null: one count for the whole process.
    int* ErrorPagesInARow = nullptr;
    // Closing a page form by hand (not a preview, not being killed) closes the control form.
    std::function<void()> CloseControl;
    // The daily page-time counter: the milliseconds a page was shown.
    std::function<void(qint64 milliseconds)> AddUptime;
    // A line for the Toolbox of previews; empty when there is none.
    std::function<void(const QString& line)> ToolsLine;
    // A preview page has started: message 1044 to the window that waits for it; empty when none waits.
    std::function<void()> PreviewStarted;
    // The debug window, when it is open: its cancel-events marker (an end request is waiting for
    // the page change) and its page-time field.
    std::function<void(bool visible)> CancelEventsMarker;
    std::function<void(const QString& text)> DebugPageTime;
    // Where its "Skip" goes, handed over once the page has started.
    std::function<void(std::function<void()> skip)> DebugSkipTarget;
    // A message to the control form with its parameters, sent (waiting for it) or posted; empty
    // when there is no control form.
    std::function<void(bool send, quint32 message, quintptr wParam, qintptr lParam)> MessageToControl;
    // The answer of a feed query; empty when there is no feed source to ask.
    std::function<QString(const QString& query)> AnswerFeedQuery;
    // The project's helpers and scripts folders.
    std::function<QString()> HelpersFolder;
    std::function<QString()> ScriptsFolder;
    // True while the control form replaces its page (no second change can begin then): the media
    // of the page being replaced keep the program's events served while they settle.
    std::function<bool()> PageChangeRunning;
    // True when the page change that shows this page is to end at once (a stop or the engineer
    // screen was asked for meanwhile, a preview closed): the show waits no longer for the page's
    // movies to draw.
    std::function<bool()> ChangeCutShort;
    // A preview page was closed: the preview ends, whatever its items are still doing.
    std::function<void()> PreviewClosed;
};

// Where the page's feeds come from (the RSS cache thread or a feed client). Once per page form the
// page's feed controls are applied to it, so the feeds move on to their next stories.
class tPageFeedSource {
public:
    virtual ~tPageFeedSource();
    virtual void ApplyFeedControls(const TFeedControList& controls) = 0;
    // The copy the source keeps is brought up to date (or held) before a page is built, and let
    // go after the build, also after an error: the items of one page read one copy of the feeds.
    virtual void BeforePrepare() {}
    virtual void AfterPrepare() {}
    // True for the player's own cache of the feeds, false for a client of the helper.
    virtual bool IsCache() const { return false; }
    virtual bool HelperRunning() const { return false; }
    virtual int StoryCount(int feedId) { return 0; }
    // The feeds in the source's order: how many, the ID at a list index (-1 past the end), a name.
    virtual int FeedCount() { return 0; }
    virtual int FeedIdAt(int index) { return -1; }
    virtual QString FeedName(int feedId) { return {}; }
    // A ticker's text: one line (vertical: title and description on lines of their own, stories
    // apart by blank lines), in reverse story order when asked; offsets get where each story starts.
    virtual QString FeedText(int feedId, TInt64List* offsets, bool vertical, bool reverse) { return {}; }
    // Kind 0..4 of a story (title, description, media file, media description, link); empty when
    // unknown. Its date; the present moment when unknown.
    virtual QString StoryField(int feedId, int story, int kind) { return {}; }
    virtual QDateTime StoryDate(int feedId, int story);
    // Field 0..7 of a story for a still text (title, description, media description, media file,
    // link, date, time, date and time), made from the two above.
    virtual QString FieldText(int feedId, int story, int field);
    // A story of the feed came into view on a ticker: the feed moves on by one.
    virtual void AdvanceOne(int feedId) {}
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
    // A page sign-off preview: the Toolbox the preview makes offers only "Ok, Close Page".
    void SetSignOff(bool on) { signOff_ = on; }
    // The Toolbox a preview made for itself when none was handed in; null otherwise.
    TTools* OwnToolbox() const { return toolbox_.get(); }
    void SetInteractive(bool on) { interactive_ = on; }
    void SetStillHereMode(int mode) { stillHereMode_ = mode; }
    void SetPreviousPageKey(const QString& key) { previousPageKey_ = key; }
    // The feed source handed in by the creator: borrowed, or owned and freed with the form.
    void SetFeedSource(tPageFeedSource* source);
    void SetFeedSource(std::unique_ptr<tPageFeedSource> source);
    tPageFeedSource* FeedSource() const { return feedSource_; }

    // Flags the page change sets.
    void SetClosing(bool on) { closing_ = on; }
    bool Closing() const { return closing_; }
    void SetRunning(bool on) { running_ = on; }
    bool Running() const { return running_; }
    void SetTriggered(bool on) { triggered_ = on; }
    bool Triggered() const { return triggered_; }
    void SetInputEnabled(bool on) { inputEnabled_ = on; }
    bool InputEnabled() const { return inputEnabled_; }
    void SetStopText(const QString& text) { stopText_ = text; }
    const QString& StopText() const { return stopText_; }

    // The form that showed before this one; it is stopped 500 ms and freed 1000 ms after this
    // form's start (KillOldPageTimer), or when this form is freed.
    void SetPreviousPage(std::unique_ptr<TVorlaneFrm> old);
    TVorlaneFrm* PreviousPage() const { return previousPage_.get(); }
    void KillPreviousPage();
    void KillOldPageTimerTimer();
    // Hides, closes and frees the media of this form without closing the control form.
    void KillPage();
    bool Killed() const { return killed_; }
    // Kills and frees the form, resets the pointer and counts pages with errors in a row; too many
    // put the player out of order (message 1036).
    static void CheckForOldPageErrors(std::unique_ptr<TVorlaneFrm>& form);
    // The close handler: stops the page; a page form closed by hand ends the player.
    void FormClose();

    // Re-expands the still texts that hold variables. Without an argument the refresh is forced,
    // as the page change asks before it replaces the page: every label is expanded again and
    // waiting messages are handled for up to a second with input off.
    void RefreshVariableTexts();
    void RefreshVariableTexts(bool force);
    // Applies the page's feed controls to the feed source, once per form.
    void SignalRSSFeedAdvance();
    bool FeedsAdvanced() const { return feedsAdvanced_; }

    // The picture of the page shown before, grabbed by the page change before this form shows.
    void SetOldPicture(const QImage& picture) { oldPicture_ = picture; }
    // The window of the page going, when it stays on screen during the change: the transition
    // is drawn in it and this form shows when the transition ends. A window that is already on
    // screen takes the frames at once, where a new one first has to be mapped and its buffers
    // filled, which at full screen costs more than the whole build of a page.
    void SetTransitionHost(QWidget* window) { transitionHost_ = window; }
    // Ends a transition drawn in the old page's window and puts this form on screen, painted,
    // waiting for the window system at most timeoutMs (keepAlive runs while it waits). Nothing
    // to do when the transition ran in this form or has not started.
    void CompleteHostedTransition(int timeoutMs, const std::function<void()>& keepAlive);
    bool TransitionRunning() const;
    // How long the last show waited for the page's Flash movies to draw before its transition.
    int FirstFrameHoldMs() const { return firstFrameHoldMs_; }
    // The longest the show waits for the page's Flash movies to draw before the page comes in;
    // 0: the usual hold, which a warm Ruffle page keeps. A page that the start-up splash still
    // covers may wait for Ruffle's cold start.
    void SetFlashHoldLimit(int ms) { flashHoldLimitMs_ = ms; }
    TFormTransitions* TransitionCover() const { return transitionCover_.data(); }
    bool ErrorCloseRunning() const;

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
    // A medium of item index reached its end: true when it plays again (from its cue start, or
    // from the beginning), false when it holds its last picture. The stop text is not used.
    bool MediaFinished(tPageMedia& control, int index, const QString& finishedText, const QString& loopText,
                       const QString& stopText);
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
    // Hands a moving text to the form's scroll updater, made with the first one.
    void AddScrollingTextBox(std::unique_ptr<tTextBoxData> box);
    tThreaddedScrollUpdate* ScrollUpdater() const { return scrollUpdater_.get(); }
    // The scroll updater's report that a story of a ticker came into view.
    void ScrollFeedAdvance(int feedId);
    // A label whose text holds variables; timeDependent marks one that used the clock (re-expanded
    // on every tick rather than only when variables change).
    void AddVariableText(tTransparentOverlayLabel* label, bool timeDependent = false);
    void SetLoadError(bool on) { loadError_ = on; }
    bool LoadError() const { return loadError_; }
    // The item whose error broke the page (its name and file), which the page's error line names.
    void SetLoadErrorItem(const QString& item) { loadErrorItem_ = item; }
    const QString& LoadErrorItem() const { return loadErrorItem_; }
    bool LoadErrorSeenAtShow() const { return loadErrorAtShow_; }
    void AddCountedMedia() { ++countedMediaPlaying_; }
    // A page with the screen-sleep plug-in lets the display sleep while it shows.
    void SetScreenSleep(bool on) { screenSleep_ = on; }
    bool ScreenSleep() const { return screenSleep_; }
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
    // The same; timeDependent tells whether the expansion used the clock.
    QString Substitute(const QString& text, bool& timeDependent) const;
    qint64 Now() const;

    const QStringList& PlayPauseFileList() const { return playPauseFileList_; }
    const QStringList& TextList() const { return textList_; }
    int MediaControlCount() const { return int(playPauseStopList_.size()); }
    // The media whose cue ranges, fades and ends are watched while the page runs.
    tItemMonitor& ItemMonitor();
    bool PageEnding() const { return pageEnding_; }
    bool MediaStarted() const { return mediaStarted_; }
    bool MediaStopped() const { return mediaStopped_; }
    bool MediaPaused() const { return paused_; }
    bool MediaFreed() const { return mediaFreed_; }
    // The event script the page change runs when it leaves this page: the page's "On Timeout"
    // script once the page has ended (an item's click script once clicks exist).
    const lang::tAdvancedEvents& PendingEventScript() const { return pendingEventScript_; }
    // Leaving the page: its "On Exit" script, then the pending event script ("On Timeout/Click").
    void RunLeavingScripts();
    qint64 PageStartTime() const { return pageStartTime_; }

    QTimer* PageTimer;
    QTimer* ErrorCloseNOW;
    QTimer* HoldPageTimer;
    QTimer* CancelEventsWatchdog;
    QTimer* AutoGIFUpdate;
    QTimer* KillOldPageTimer;
    QTimer* TransparentScroller;
    // Guards freeing the previous page form, which the timer and the destructor can both reach.
    std::recursive_mutex KillingSec;

    // Page actions: clicks, keys and the commands that media, clicks and timers send to the page.
    // sender: the item's control the command came from (a plug-in item, a movie), or null.
    void SWFFSCommand(QObject* sender, const QString& command, const QString& arguments);
    // A movie's external call (its request an "invoke" document): answers the return value.
    QString SWFCall(QObject* flash, const QString& request);
    // True when name is a special function; value then holds its answer.
    bool RunSpecialFunction(const QString& name, QString& value);
    QString AnswerFeedQuery(const QString& query);
    // A press at a point of the form (form coordinates): true when the press is consumed.
    bool ApplicationEvents1Message(QEvent::Type type, Qt::MouseButton button, QPoint formPoint,
                                   QWidget* receiver);
    // Input that a plug-in's worker passed on from the plug-in's own windows to its panel: a
    // press (at a point of the panel) is a press on the page; the pointer's activity, a right
    // click and Escape go to the control form as its own input would.
    void PluginPanelInput(QWidget& panel, quint32 message, QPoint panelPoint);
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetSenderVariable(QObject* sender, const QString& name, const QString& value);
    void AskForPage(const QString& key);
    void StartTransition();
    // A transition will run when the page shows: an effect, the old page's picture, a time.
    bool TransitionPending() const;
    void ShowAfterHostedTransition();
    void PlacePreview();
    void MakePreviewToolbox();
    void ToolsLine(const QString& line) const;
    void ShowCancelEventsMarker(bool visible) const;
    // Whether the media waits of a stop or pause of this form may serve the program's events:
    // only for the page the control form is replacing, whose stop nothing served can free.
    bool StopServesEvents(bool final) const;
    void HandDebugWindowSkip() const;
    void UpdateCountdown();
    void RefreshLabel(tTransparentOverlayLabel* label) const;

    tPageFormHost host_;
    const tSettingsValues& settings_;
    std::unique_ptr<tVorlaneProduct> product_;
    std::unique_ptr<platform::TransitionEffect> transition_;
    QString mediaFolder_;
    QString pageKey_;
    QString previousPageKey_;
    lang::tAdvancedEvents pendingEventScript_;
    QStringList playPauseFileList_;
    QStringList textList_;
    std::vector<std::unique_ptr<tPageMedia>> playPauseStopList_;
    std::unique_ptr<tItemMonitor> itemMonitor_;
    std::vector<tTransparentAnimatedGIF*> gifList_;
    struct tVariableText {
        tTransparentOverlayLabel* label;
        bool timeDependent;
    };
    std::vector<tVariableText> variableListRefresh_;
    std::unique_ptr<TVorlaneFrm> previousPage_;
    std::unique_ptr<TTools> toolbox_;
    tPageFeedSource* feedSource_ = nullptr;
    std::unique_ptr<tThreaddedScrollUpdate> scrollUpdater_;
    QMetaObject::Connection idleKick_;
    std::unique_ptr<tPageFeedSource> ownedFeedSource_;
    QImage oldPicture_;
    QPointer<TFormTransitions> transitionCover_;
    QPointer<QWidget> transitionHost_;
    int firstFrameHoldMs_ = 0;
    int flashHoldLimitMs_ = 0;
    // The show waits for a transition drawn in the old page's window.
    bool showAfterTransition_ = false;
    QString stopText_;
    int killOldPageTag_ = 0;
    int countedMediaPlaying_ = 0;
    int stillHereMode_ = 0;
    int watchdogTicks_ = 0;
    qint64 pageStartTime_ = 0;
    qint64 displayTimeBase_ = 0;
    qint64 pauseTime_ = 0;
    bool preview_ = false;
    bool signOff_ = false;
    bool interactive_ = false;
    bool pageEnding_ = false;
    bool loadError_ = false;
    QString loadErrorItem_;
    bool loadErrorAtShow_ = false;
    bool shown_ = false;
    bool showDone_ = false;
    bool mediaStopped_ = true;
    bool paused_ = false;
    bool mediaStarted_ = false;
    bool mediaFreed_ = false;
    bool everStarted_ = false;
    bool busy_ = true;
    bool closing_ = false;
    bool running_ = false;
    bool triggered_ = false;
    bool inputEnabled_ = false;
    bool killed_ = false;
    bool feedsAdvanced_ = false;
    bool screenSleep_ = false;
    bool inFlashExternalCall_ = false;
    bool commandFromClick_ = false;
    // The tick of the last click handed to a plug-in; none before the first, so that a click soon
    // after the machine started is not taken for a repeat.
    std::optional<quint32> lastForwardedClick_;
    // One press travels through several widgets; it is acted on once.
    const QEvent* lastPressSeen_ = nullptr;
    quint64 lastPressStamp_ = 0;
    QEvent::Type lastPressType_ = QEvent::None;
};
