/*
 * Runs one page on a frameless window, from building its controls through playing, pausing and
 * ending to freeing them. ShowPage builds the page through PreparePage, starts a transition where
 * one is pending and then StartMedia; from there PageTimer decides when EndPage asks the host for
 * what comes next. The builder hands controls, GIFs, labels and scroll boxes to the Add methods,
 * and they stay in lists until FreeMedia clears them. The new form owns the form it replaces and
 * takes it down on KillOldPageTimer, first stopped, then freed. Contact with the player goes
 * through optional callbacks in host_, and state flags such as busy_, paused_ and pageEnding_ link
 * the timers.
 */
#include "player/page/form/VorlaneForm.h"


#include "core/controls/media/TransparentAnimatedGIF.h"
#include "core/controls/items/TransparentLabel.h"
#include "core/lang/AdvancedEvents.h"
#include "core/lang/DateTimeFormat.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "feedhelper/StoryBounds.h"
#include "platform/gui/DisplayAwake.h"
#include "platform/gui/Stacking.h"
#include "platform/media/MediaWaits.h"
#include "platform/transitions/TransitionEffect.h"
#include "player/text/threaddedScroll.h"
#include "player/page/parts/FormTransitions.h"
#include "player/page/form/FlashWebItems.h"
#include "player/page/form/ItemMonitor.h"
#include "player/PlayerLog.h"
#include "player/PlayerVariables.h"
#include "player/debug/Toolbox.h"
#include "player/page/form/VorlaneDisplay.h"
#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <exception>
#include <optional>
#include <utility>


// Created on first use, so a page that never asks for a monitor has none; StartMedia and StopMedia
// test the pointer itself instead of calling this, which would create one.
tItemMonitor& TVorlaneFrm::ItemMonitor()
{
    if (!itemMonitor_)
        itemMonitor_ = std::make_unique<tItemMonitor>(*this);
    return *itemMonitor_;
}
tPageFeedSource::~tPageFeedSource() = default;

namespace {

// The timer is created stopped and repeats once started. A handler that must act once, such as
// HoldPageTimerTimer, therefore stops its timer as its first step. The owner widget frees it.
QTimer* MakeTimer(QWidget* owner, int interval)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(interval);
    timer->setSingleShot(false);
    return timer;
}

}  // namespace

// Only sets up the window, the timers and the event filter. No timer is started here; ShowPage and
// StartMedia do that once there is a page to run.
TVorlaneFrm::TVorlaneFrm(tPageFormHost host, const tSettingsValues& settings, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), host_(std::move(host)), settings_(settings)
{
    setWindowTitle(QStringLiteral("f"));
    platform::SetStackLayer(this, platform::tStackLayer::Page);
    resize(403, 193);
    PageTimer = MakeTimer(this, 250);
    ErrorCloseNOW = MakeTimer(this, 250);
    HoldPageTimer = MakeTimer(this, 1000);
    CancelEventsWatchdog = MakeTimer(this, 1000);
    AutoGIFUpdate = MakeTimer(this, 20);
    KillOldPageTimer = MakeTimer(this, 500);
    TransparentScroller = MakeTimer(this, 15);
    connect(PageTimer, &QTimer::timeout, this, [this] { PageTimerTimer(); });
    connect(ErrorCloseNOW, &QTimer::timeout, this, [this] { ErrorCloseNOWTimer(); });
    connect(HoldPageTimer, &QTimer::timeout, this, [this] { HoldPageTimerTimer(); });
    connect(CancelEventsWatchdog, &QTimer::timeout, this, [this] { CancelEventsWatchdogTimer(); });
    connect(AutoGIFUpdate, &QTimer::timeout, this, [this] { AutoGIFUpdateTimer(); });
    connect(KillOldPageTimer, &QTimer::timeout, this, [this] { KillOldPageTimerTimer(); });
    // The scroll updater exists only after AddScrollingTextBox and goes again in FreeMedia, so it
    // is tested at each tick. Exceptions end here because they must not travel through Qt's event
    // loop.
    connect(TransparentScroller, &QTimer::timeout, this, [this] {
        try {
            if (scrollUpdater_)
                scrollUpdater_->InterfaceStep();
        } catch (...) {
        }
    });
    ShowCancelEventsMarker(false);
    // Clicks and keys anywhere on the page reach its actions, whatever control is under them.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // Texts built from now on are current: only later changes of variables refresh them.
    lang::VariableLanguage::Instance().VariablesChanged = false;
    LogDebug(999, QStringLiteral("TVorlaneFrm.FormCreate() Exited"));
}

// The order matters: LogPageShown reads the product, and FreeMedia needs both the product and the
// feed source for its last feed advance, so those two are released only afterwards.
TVorlaneFrm::~TVorlaneFrm()
{
    // No click or key may reach a form that is being taken apart.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    // Each step runs even when one before it failed.
    auto step = [this](const char* text, auto&& action) {
        // An exception that left a destructor would terminate the program, so it is swallowed
        // here, step by step.
        try {
            LogDebug(999, QString::fromLatin1(text));
            action();
        } catch (...) {
        }
    };
    step("FormDestroy entered", [] {});
    step("LogPageShown", [this] { LogPageShown(); });
    // The cover draws from the effect, which goes before the child widgets do.
    step("Transition.Free", [this] {
        // Cleared before the cover is deleted: a hosted cover's destroyed signal calls
        // ShowAfterHostedTransition, which would otherwise show the form in the middle of its
        // destruction.
        showAfterTransition_ = false;
        delete transitionCover_.data();
    });
    step("FreeMedia()", [this] { FreeMedia(); });
    step("KillPreviousPage", [this] { KillPreviousPage(); });
    step("Product.Free", [this] { product_.reset(); });
    step("FeedSource.Free", [this] { ownedFeedSource_.reset(); });
    step("Toolbox.Free", [this] { toolbox_.reset(); });
    step("FormDestroy done", [] {});
}

// Takes a source the caller keeps owning; it must stay alive until FreeMedia has run. Passing the
// pointer that is already owned here leaves that ownership as it is.
void TVorlaneFrm::SetFeedSource(tPageFeedSource* source)
{
    if (source != ownedFeedSource_.get())
        ownedFeedSource_.reset();
    feedSource_ = source;
}

void TVorlaneFrm::SetFeedSource(std::unique_ptr<tPageFeedSource> source)
{
    // The assignment frees the source owned before, so feedSource_ has to be pointed at the new
    // one right after.
    ownedFeedSource_ = std::move(source);
    feedSource_ = ownedFeedSource_.get();
}

void TVorlaneFrm::SetProduct(std::unique_ptr<tVorlaneProduct> page)
{
    product_ = std::move(page);
    // A working copy of the key. EndPage may overwrite it with a built-in key, while
    // product_->pageId goes on naming the real page.
    pageKey_ = product_ ? product_->pageId : QString();
}

void TVorlaneFrm::SetTransition(std::unique_ptr<platform::TransitionEffect> effect)
{
    transition_ = std::move(effect);
}

void TVorlaneFrm::Log(int code, const QString& text) const
{
    if (host_.Log)
        host_.Log(code, text);
}

void TVorlaneFrm::LogVerbose(int code, const QString& text) const
{
    if (host_.LogVerbose)
        host_.LogVerbose(code, text);
}

void TVorlaneFrm::LogDebug(int code, const QString& text) const
{
    if (host_.LogDebug)
        host_.LogDebug(code, text);
}

QString TVorlaneFrm::Substitute(const QString& text) const
{
    return host_.Substitute ? host_.Substitute(text) : lang::SubstituteVariables(text);
}

// The flag belongs to the shared language instance and describes its latest expansion, so it is
// read directly after the substitution, before another text can change it.
QString TVorlaneFrm::Substitute(const QString& text, bool& timeDependent) const
{
    const QString expanded = Substitute(text);
    timeDependent = lang::VariableLanguage::Instance().TimeDependent;
    return expanded;
}

// Milliseconds from the host's clock, or else since the first call in this process. The zero point
// is arbitrary, so only differences between two answers mean anything.
qint64 TVorlaneFrm::Now() const
{
    if (host_.Clock)
        return host_.Clock();
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

// The line is logged with code 906 when media start and with 907 when they stop; StopMedia then
// empties the list.
void TVorlaneFrm::AddPlayedFile(const QString& fileName)
{
    playPauseFileList_.append(fileName);
}

// The form owns the control from here on. StartMedia, PauseTheMedia and StopMedia act on the
// controls in the order they were added.
void TVorlaneFrm::AddMediaControl(std::unique_ptr<tPageMedia> control)
{
    playPauseStopList_.push_back(std::move(control));
}

void TVorlaneFrm::AddShownText(const QString& text)
{
    // A ticker's text may join many stories: the line keeps as much of it as a story's title
    // holds, and says how long it was.
    QString shown = text.size() <= story_bounds::kTitleChars
                        ? text
                        : CutStoryText(text, story_bounds::kTitleChars) + QStringLiteral(" (%1 characters)").arg(text.size());
    // Control characters, such as line breaks and tabs, become spaces, so a text with several
    // lines stays on one log line.
    for (QChar& c : shown)
        if (c.unicode() < 32)
            c = u' ';
    textList_.append(shown);
}

// Only the pointer is kept, for AutoGIFUpdateTimer; FreeMedia drops it without deleting the GIF.
void TVorlaneFrm::AddGif(tTransparentAnimatedGIF* gif)
{
    gifList_.push_back(gif);
}

// The label must carry its unexpanded text in the property "rawText", because RefreshLabel builds
// the shown text from that. timeDependent decides whether it is also refreshed while no variable
// has changed.
void TVorlaneFrm::AddVariableText(tTransparentOverlayLabel* label, bool timeDependent)
{
    variableListRefresh_.push_back({label, timeDependent});
}

// The form's own Toolbox, which only a preview makes, comes before the host's. A failure to write
// the line must not disturb playback.
void TVorlaneFrm::ToolsLine(const QString& line) const
{
    try {
        if (toolbox_)
            toolbox_->AddLine(line);
        else if (host_.ToolsLine)
            host_.ToolsLine(line);
    } catch (...) {
    }
}

void TVorlaneFrm::ShowCancelEventsMarker(bool visible) const
{
    try {
        if (host_.CancelEventsMarker)
            host_.CancelEventsMarker(visible);
    } catch (...) {
    }
}

void TVorlaneFrm::HandDebugWindowSkip() const
{
    try {
        // Skip ends the page on screen as its own end does: page finished, to the control form.
        if (host_.DebugSkipTarget)
            host_.DebugSkipTarget([post = host_.PostToControl] {
                // The callback holds a copy of the post function and not the form, so calling it
                // after this form has been freed touches nothing of the form.
                if (post)
                    post(1124);
            });
    } catch (...) {
    }
}

void TVorlaneFrm::PlacePreview()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const int count = int(screens.size());
    // Wraps the screen number into the range 0 to count - 1, negative ones too. With 3 screens, 4
    // becomes 1, and -1 becomes (-1 + 3) % 3 = 2.
    const int index = ((settings_.screen % count) + count) % count;
    setGeometry(screens.at(index)->geometry());
}

void TVorlaneFrm::MakePreviewToolbox()
{
    // A page preview has no control form: the page is its Toolbox's control window, so closing
    // the Toolbox closes the page.
    try {
        toolbox_ = std::make_unique<TTools>();
        toolbox_->SetModes(signOff_, false, false);
        toolbox_->OnClose = [form = QPointer<TVorlaneFrm>(this)] {
            if (form)
                form->close();
        };
        // Top right corner of the page, 20 pixels in from both edges. The form must already be
        // placed, which is why PlacePreview runs first.
        toolbox_->move(geometry().x() + geometry().width() - 20 - toolbox_->width(), geometry().y() + 20);
        toolbox_->show();
        if (product_)
            PlayerVariables().Run(product_->entryEvents, "On Entry");
    } catch (...) {
    }
}

// Runs the page's exit events, then the script EndPage left for a timeout or click, then refreshes
// the texts, so that they show what both scripts changed. Each part runs even if the one before it
// threw.
void TVorlaneFrm::RunLeavingScripts()
{
    if (!product_)
        return;
    try {
        PlayerVariables().Run(product_->exitEvents, "On Exit");
    } catch (...) {
    }
    try {
        // The stored script is emptied before it runs, so a second call, even one made from within
        // the script, does not run it again.
        const lang::tAdvancedEvents pending = std::exchange(pendingEventScript_, lang::tAdvancedEvents());
        PlayerVariables().Run(pending, "On Timeout/Click");
    } catch (...) {
    }
    try {
        RefreshVariableTexts();
    } catch (...) {
    }
}

// Builds the page and brings it on screen. A load error in the player frees the media and leaves
// the end of the page to ErrorCloseNOW; a preview goes on and shows what could be built.
void TVorlaneFrm::ShowPage()
{
    // The page on screen goes on moving while this one's media come up. Not for the "Are you
    // still there" overlay, which the control form keeps where what the served events run (the
    // engineer screen) could free it in the middle of its build.
    std::optional<platform::MediaWaitsServeEvents> serving;
    if (pageKey_ != QLatin1String(kStillHerePageKey))
        serving.emplace();
    LogDebug(999, QStringLiteral("FormShow() Entered"));
    if (preview_) {
        PlacePreview();
        if (!host_.ToolsLine && !toolbox_)
            MakePreviewToolbox();
    }
    if (product_) {
        try {
            if (feedSource_)
                feedSource_->BeforePrepare();
            PreparePage(*product_, *this, settings_.fastresize, mediaFolder_, preview_);
        } catch (...) {
            // A build that threw counts as a load error; the code goes on, so that AfterPrepare
            // still follows BeforePrepare.
            loadError_ = true;
        }
        if (feedSource_)
            feedSource_->AfterPrepare();
        // When GetPageErrors() answers true, the page plays in spite of the error. Clearing the
        // flag also keeps the page out of the count of error pages in a row and lets LogPageShown
        // report it.
        if (loadError_ && product_->GetPageErrors())
            loadError_ = false;
    }
    if (loadError_ && !preview_) {
        StopMedia(false, true);
        StopMedia(true, true);
        FreeMedia();
        ErrorCloseNOW->start();
    } else {
        try {
            // The page comes in with its Flash movies drawn, through a transition (which shows the
            // new page as it is now) or at once.
            QElapsedTimer held;
            held.start();
            if (!isVisible() &&
                !WaitForItemFirstFrames(*this, flashHoldLimitMs_ > 0 ? flashHoldLimitMs_ : kFirstFrameHoldMs,
                                        host_.ChangeCutShort))
                LogDebug(999, QStringLiteral("Page not held longer for the Flash movies' first frames"));
            firstFrameHoldMs_ = int(held.elapsed());
            // Comes before the show() at the end of this method, because it sets
            // showAfterTransition_ when the run is drawn in another window.
            StartTransition();
            PageTimer->start();
            // The old page is stopped one interval after this page has started and freed one
            // interval later, so its cost does not fall on the start.
            KillOldPageTimer->start();
            StartMedia();
            pageStartTime_ = Now();
            if (preview_) {
                ToolsLine(QStringLiteral("Page Started."));
                try {
                    if (host_.PreviewStarted)
                        host_.PreviewStarted();
                } catch (...) {
                }
            }
            shown_ = true;
            ShowCancelEventsMarker(pageEnding_);
            HandDebugWindowSkip();
            busy_ = false;
        } catch (...) {
            Log(0, QStringLiteral("Exception in FormShow(): ") + ExceptionText(std::current_exception()));
        }
        LogDebug(999, QStringLiteral("FormShow() Exited"));
    }
    showDone_ = true;
    // Kept separately because CheckForOldPageErrors clears loadError_ before it frees the form,
    // while LogPageShown, called from the destructor, still has to know.
    loadErrorAtShow_ = loadError_;
    setWindowTitle(QStringLiteral("VORLANE - ") + (product_ ? product_->title : QString()));
    if (loadErrorAtShow_) {
        Log(756, pageKey_ + QChar(250) + QStringLiteral("An item on this page had an error") +
                     (loadErrorItem_.isEmpty() ? QString() : QStringLiteral(": ") + loadErrorItem_));
        // A preview shows what could be built, but its media stay still.
        try {
            // On a page that took the error branch above, the media are already freed; FreeMedia
            // then returns at once through mediaFreed_.
            StopMedia(false, true);
            StopMedia(true, true);
            FreeMedia();
        } catch (...) {
        }
    }
    // With a hosted transition the old window stays in front until the run ends, and
    // ShowAfterHostedTransition shows this form instead.
    if (!showAfterTransition_)
        show();
}

// Needs an effect, a picture of the old page, and a product with a transition time above zero.
// StartTransition empties the old picture, so this turns false once the run has been prepared.
bool TVorlaneFrm::TransitionPending() const
{
    return transition_ && !oldPicture_.isNull() && product_ && product_->transtime > 0;
}

// Draws the change from the old page to the new one in a cover widget. The cover lies in the old
// page's window if that is still visible, otherwise in this form. A failed Prepare leaves the page
// to show without an effect.
void TVorlaneFrm::StartTransition()
{
    if (!TransitionPending())
        return;
    try {
        // The new page as it will show, at the form's size; the old picture is brought to the same
        // size once here so that no frame needs scaling.
        QImage newPicture = grab().toImage();
        PaintItemFirstFrames(*this, newPicture);
        const QImage oldPicture = oldPicture_.size() == newPicture.size()
                                      ? oldPicture_
                                      : oldPicture_.scaled(newPicture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Releases the memory of the full-screen picture, which is no longer needed as a member.
        oldPicture_ = QImage();
        if (!transition_->Prepare(oldPicture, newPicture)) {
            LogDebug(999, QStringLiteral("Transition not shown: ") + transition_->LastError());
            return;
        }
        QWidget* host = transitionHost_ && transitionHost_->isVisible() ? transitionHost_.data() : this;
        const bool hosted = host != this;
        // The cover works on *transition_ by reference, so it has to go before the effect does.
        // When the run ends, a cover in this form is removed with deleteLater, so that it is not
        // destroyed beneath a call of its own; a hosted one stays until its window goes.
        auto* cover = new TFormTransitions(host, *transition_, transition_->Milliseconds, [this] { return Now(); },
                                           [this, hosted] {
                                               if (hosted)
                                                   ShowAfterHostedTransition();
                                               else if (transitionCover_)
                                                   transitionCover_->deleteLater();
                                           });
        transitionCover_ = cover;
        if (hosted) {
            cover->SetKeepLastFrame(true);
            showAfterTransition_ = true;
            // Should the old window go before the run ends, this form shows at once.
            connect(cover, &QObject::destroyed, this, [this] { ShowAfterHostedTransition(); });
        }
        cover->Start();
    } catch (...) {
        // Without the effect the page simply shows at once.
        showAfterTransition_ = false;
        // showAfterTransition_ is already false here, so the destroyed signal of a hosted cover
        // does nothing and ShowPage shows the form itself.
        delete transitionCover_.data();
        LogDebug(999, QStringLiteral("Transition not shown: ") + ExceptionText(std::current_exception()));
    }
}

// Called by the end of the run, by the destruction of the cover and by CompleteHostedTransition.
// The flag lets only the first of them show and raise the form.
void TVorlaneFrm::ShowAfterHostedTransition()
{
    if (!showAfterTransition_)
        return;
    showAfterTransition_ = false;
    show();
    platform::RaisePage(this);
}

// Cuts a hosted run short and waits, for timeoutMs at the longest, until this form is exposed, so
// that the old window can go without a gap. Does nothing without a cover or when the cover lies in
// this form.
void TVorlaneFrm::CompleteHostedTransition(int timeoutMs, const std::function<void()>& keepAlive)
{
    if (!transitionCover_ || transitionCover_->parentWidget() == this)
        return;
    transitionCover_->Finish();
    ShowAfterHostedTransition();
    // The old window may only go once this one is on screen with its page drawn.
    QElapsedTimer waited;
    waited.start();
    const QPointer<TVorlaneFrm> alive(this);
    // alive is tested first at each round, because events served in the loop may free this form.
    // The 10 ms slices keep keepAlive called regularly.
    while (alive && !(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < timeoutMs) {
        if (keepAlive)
            keepAlive();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // repaint() draws at once, where update() would leave the drawing to a later event.
    if (alive && windowHandle() && windowHandle()->isExposed())
        repaint();
}

bool TVorlaneFrm::TransitionRunning() const
{
    return transitionCover_ && transitionCover_->Running();
}

bool TVorlaneFrm::ErrorCloseRunning() const
{
    return ErrorCloseNOW->isActive();
}

// Starts the media for the first time or after a pause. It resets the watchdog and logs played
// files and shown texts before the timers run. Works as the counterpart of both PauseTheMedia and
// StopMedia.
void TVorlaneFrm::StartMedia()
{
    LogDebug(999, QStringLiteral("StartMedia() Entered"));
    mediaStopped_ = false;
    busy_ = false;
    watchdogTicks_ = 0;
    CancelEventsWatchdog->start();
    if (paused_) {
        // Moves the start forward by the length of the pause, so paused time does not count as
        // play time. Started at 1000, paused at 5000 and resumed at 9000, the start becomes 5000,
        // and the page has played 4000 ms, as it had at the pause.
        pageStartTime_ += Now() - pauseTime_;
        paused_ = false;
    } else {
        pageStartTime_ = Now();
    }
    if (!product_)
        return;
    // Restores the page's own key in case EndPage replaced it with a built-in one.
    pageKey_ = product_->pageId;
    for (const QString& line : std::as_const(playPauseFileList_))
        if (!line.trimmed().isEmpty())
            Log(906, line);
    // Each control has its own try, so one that cannot play does not keep the others silent.
    for (auto& control : playPauseStopList_) {
        try {
            control->Play();
        } catch (...) {
            LogDebug(999, QStringLiteral("StartMedia: ") + ExceptionText(std::current_exception()));
        }
    }
    for (const QString& line : std::as_const(textList_))
        Log(715, line);
    // Emptied so that a resume after a pause does not log the same texts again.
    textList_.clear();
    if (itemMonitor_)
        itemMonitor_->Start();
    PageTimer->setInterval(250);
    PageTimer->start();
    // Base for the page's display time and the countdown, set anew at each start, unlike
    // pageStartTime_, which is carried across pauses.
    displayTimeBase_ = Now();
    if (!gifList_.empty())
        AutoGIFUpdate->start();
    if (scrollUpdater_) {
        scrollUpdater_->Start();
        TransparentScroller->start();
    }
    shown_ = true;
    mediaStarted_ = true;
    // Stays set when the media stop, unlike mediaStarted_; LogPageShown uses it to tell whether
    // the page ran at all.
    everStarted_ = true;
    LogDebug(999, QStringLiteral("StartMedia() Exited"));
}

// Events may be served during a stop only while the form is closing, has not been killed, and the
// host reports a running page change. A failing host callback counts as no.
bool TVorlaneFrm::StopServesEvents(bool final) const
{
    try {
        // A final stop belongs to freeing the form, which the served events could do a second time.
        return !final && closing_ && !killed_ && host_.PageChangeRunning && host_.PageChangeRunning();
    } catch (...) {
        return false;
    }
}

// Stops the timers, the scroller, the monitor and then the controls. May be called repeatedly: the
// error path first makes a non-final pass and then a final one. final and hideVideo go on to each
// control.
void TVorlaneFrm::StopMedia(bool final, bool hideVideo)
{
    // The guard lives until the method returns, so events are served during the waits of all the
    // controls below, not just one.
    std::optional<platform::MediaWaitsServeEvents> serving;
    if (StopServesEvents(final))
        serving.emplace();
    LogDebug(999, QStringLiteral("StopMedia() Entered"));
    // Read before the flags are cleared. Only media that were playing or paused get their 907
    // lines, so a stop before the first start logs no end.
    const bool wasRunning = mediaStarted_ || paused_;
    mediaStarted_ = false;
    AutoGIFUpdate->stop();
    TransparentScroller->stop();
    if (scrollUpdater_)
        scrollUpdater_->Stop();
    if (itemMonitor_)
        itemMonitor_->Stop();
    watchdogTicks_ = 0;
    busy_ = true;
    CancelEventsWatchdog->stop();
    shown_ = false;
    PageTimer->stop();
    if (product_) {
        if (wasRunning) {
            for (const QString& line : std::as_const(playPauseFileList_))
                if (!line.trimmed().isEmpty())
                    Log(907, line);
            playPauseFileList_.clear();
        }
        // Every control is asked to stop, even after one of them fails: a failing control must
        // never leave the others playing.
        for (auto& control : playPauseStopList_) {
            try {
                control->Stop(final, hideVideo);
            } catch (...) {
                LogDebug(999, QStringLiteral("StopMedia: ") + ExceptionText(std::current_exception()));
            }
        }
    }
    paused_ = false;
    // From here PauseTheMedia does nothing until StartMedia clears the flag again.
    mediaStopped_ = true;
    LogDebug(999, QStringLiteral("StopMedia() Exited"));
}

// Holds the media so that StartMedia can resume them: the lists stay filled, and the moment of the
// pause is kept in pauseTime_ for moving the start time. hold is passed on to each control.
void TVorlaneFrm::PauseTheMedia(bool hold)
{
    if (mediaStopped_)
        return;
    std::optional<platform::MediaWaitsServeEvents> serving;
    if (StopServesEvents(false))
        serving.emplace();
    CancelEventsWatchdog->stop();
    mediaStarted_ = false;
    AutoGIFUpdate->stop();
    TransparentScroller->stop();
    if (scrollUpdater_)
        scrollUpdater_->Stop();
    if (itemMonitor_)
        itemMonitor_->Stop();
    busy_ = true;
    if (!product_)
        return;
    LogDebug(999, QStringLiteral("PauseTheMedia() Entered"));
    for (auto& control : playPauseStopList_) {
        try {
            control->Pause(hold);
        } catch (...) {
        }
    }
    PageTimer->stop();
    paused_ = true;
    pauseTime_ = Now();
    LogDebug(999, QStringLiteral("PauseTheMedia() Exited"));
}

// Lets go of everything the page plays or refreshes, once per form; later calls return at the
// flag, which is set before the work begins. StartMedia has nothing left to play afterwards.
void TVorlaneFrm::FreeMedia()
{
    if (mediaFreed_)
        return;
    mediaFreed_ = true;
    LogDebug(999, QStringLiteral("FreeMedia() Entered"));
    LogDebug(999, QStringLiteral("FreeMedia: SignalRSSFeedAdvance"));
    // Done first, while the product and the feed source are both certain to be there still.
    SignalRSSFeedAdvance();
    PageTimer->stop();
    // The controls must be stopped before the list that owns them is cleared below.
    StopMedia(true, false);
    // This list and variableListRefresh_ hold plain pointers to widgets; emptying them keeps a
    // later tick or refresh from reaching a widget that has gone.
    gifList_.clear();
    // The kick at idle time is cut off before the updater it calls is destroyed.
    QObject::disconnect(idleKick_);
    scrollUpdater_.reset();
    variableListRefresh_.clear();
    itemMonitor_.reset();
    playPauseStopList_.clear();
    // The product can outlive the controls, so its items must not keep pointers to panels.
    if (product_)
        for (auto& item : product_->items)
            item->panel = nullptr;
    LogDebug(999, QStringLiteral("FreeMedia() Exited"));
}

void TVorlaneFrm::AutoGIFUpdateTimer()
{
    for (tTransparentAnimatedGIF* gif : gifList_) {
        try {
            gif->Animate();
        } catch (...) {
            break;
        }
    }
}

// Runs every 250 ms while the page plays: keeps the display awake, refreshes variable texts, ends
// the page when its time is up and writes the countdown.
void TVorlaneFrm::PageTimerTimer()
{
    try {
        // An unattended screen must not blank while its pages play; a page with the screen-sleep
        // plug-in lets the display sleep.
        if (!screenSleep_)
            platform::KeepDisplayAwake();
        if (!product_)
            return;
        // While a hosted transition runs the form is still hidden, and refreshing its texts would
        // be wasted work.
        if (isVisible())
            RefreshVariableTexts(false);
        const qint32 time = product_->time;
        // A negative time means that this timer never ends the page.
        if (time < 0)
            return;
        // Time 0 lasts until no counted media are left, which ConsumeItemLoop tracks. A time of 10
        // ends at the first tick more than 10000 ms after the base, so normally up to a quarter of
        // a second late.
        if (time == 0 && countedMediaPlaying_ <= 0)
            EndPage(true);
        else if (time > 0 && Now() - displayTimeBase_ > qint64(time) * 1000)
            EndPage(true);
        if (host_.DebugPageTime)
            host_.DebugPageTime(QString::number((Now() - displayTimeBase_) / 1000) + u'/' + QString::number(time));
        if (settings_.ShowCountdown)
            UpdateCountdown();
    } catch (...) {
    }
}

namespace {

// Gives the text for the time left, in milliseconds, or an empty text in the dark phase of the
// blinking. With 29300 left, 29 seconds are shown; with 28700 left the remainder 700 is above 500
// and nothing is shown.
QString CountdownText(qint64 remaining)
{
    // The page can run slightly past its time before a tick ends it; the countdown then stays at
    // zero.
    remaining = std::max<qint64>(0, remaining);
    // The last 30 seconds blink: the second half of every second shows nothing.
    if (remaining < 30000 && remaining % 1000 > 500)
        return {};
    // As a time of day, the way page texts format times (hours wrap at a day).
    const QTime time = QTime(0, 0).addMSecs(int(remaining % 86400000));
    return lang::FormatDateTimePattern(QStringLiteral("hh:nn:ss"), QDateTime(QDate(1899, 12, 30), time),
                                       lang::VariableLanguage::Instance().Environment().Locale());
}

}  // namespace

void TVorlaneFrm::UpdateCountdown()
{
    const QString text = CountdownText(qint64(product_->time) * 1000 - (Now() - displayTimeBase_));
    const QString name = QStringLiteral("TIMEREMAINING");
    // Written only when the text differs, so four ticks a second do not set the same value again
    // and again.
    if (lang::VariableLanguage::Instance().UserVariables.GetValue(name) != text)
        lang::SetUserVariable(name, text, QByteArray());
}

void TVorlaneFrm::RefreshLabel(tTransparentOverlayLabel* label) const
{
    // Always expanded from the raw text, since the shown text no longer contains the variables.
    label->SetText(Substitute(label->property("rawText").toString()));
}

void TVorlaneFrm::RefreshVariableTexts()
{
    RefreshVariableTexts(true);
}

// Without force, all labels are refreshed after a variable changed, and otherwise only the
// time-dependent ones, provided the setting allows it. With force, all are refreshed whatever the
// setting, and events are served so that the new texts get painted.
void TVorlaneFrm::RefreshVariableTexts(bool force)
{
    if (!force && !(settings_.AutoUpdateVariableText && !variableListRefresh_.empty()))
        return;
    auto& language = lang::VariableLanguage::Instance();
    if (language.VariablesChanged || force) {
        // Cleared before the labels are rebuilt, so a variable changed during the rebuilding is
        // picked up at the next tick.
        language.VariablesChanged = false;
        for (const tVariableText& entry : variableListRefresh_) {
            try {
                RefreshLabel(entry.label);
            } catch (...) {
            }
        }
        if (force) {
            // Input is switched off while events are served, and the earlier value is put back,
            // which need not have been true.
            const bool wasEnabled = inputEnabled_;
            inputEnabled_ = false;
            // What the served events run may take this page down (the engineer screen asked for
            // while a scan changes the page): nothing of it is touched after that.
            const QPointer<TVorlaneFrm> alive(this);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
            if (alive)
                inputEnabled_ = wasEnabled;
        }
        return;
    }
    try {
        for (const tVariableText& entry : variableListRefresh_)
            if (entry.timeDependent)
                RefreshLabel(entry.label);
    } catch (...) {
    }
}

// Takes over the box and rebuilds the labels after each one. The first box creates the updater,
// which all scrolling texts of the page then share.
void TVorlaneFrm::AddScrollingTextBox(std::unique_ptr<tTextBoxData> box)
{
    if (!scrollUpdater_) {
        scrollUpdater_ = std::make_unique<tThreaddedScrollUpdate>(this, settings_.UseVSYNC, mediaFolder_);
        // The tag of a scrolling text is the id of its feed, so a notification moves that feed on
        // by one.
        scrollUpdater_->SetNotifyHandler([this](tScrollingTransparentLabel&, qint64, int32_t tag) {
            ScrollFeedAdvance(tag);
        });
        scrollUpdater_->SetPresentationChangedHandler([this](const QString& text) { LogDebug(999, text); });
        // Right after the application was idle the plain texts step sooner.
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            idleKick_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (scrollUpdater_)
                    scrollUpdater_->Kick();
            });
    }
    // Read now, because the box is moved away on the next line and must not be used after that.
    const bool timerThread = box && box->effects.pictureOn;
    scrollUpdater_->AddTextBox(std::move(box));
    scrollUpdater_->BuildLabels();
    if (timerThread && scrollUpdater_->VerticalSync())
        LogDebug(999, scrollUpdater_->PresentationText());
}

void TVorlaneFrm::ScrollFeedAdvance(int feedId)
{
    if (!feedSource_)
        return;
    try {
        feedSource_->AdvanceOne(feedId);
    } catch (...) {
    }
}

// Applies the page's feed controls once per form. The flag is set before the call, so an exception
// does not lead to a second advance.
void TVorlaneFrm::SignalRSSFeedAdvance()
{
    if (feedsAdvanced_ || !product_ || !feedSource_)
        return;
    feedsAdvanced_ = true;
    try {
        LogDebug(999, QStringLiteral("SignalRSSFeedAdvance() Entered"));
        feedSource_->ApplyFeedControls(product_->feedControls);
        LogDebug(999, QStringLiteral("SignalRSSFeedAdvance() Exited"));
    } catch (...) {
    }
}

// Hands the replaced form over to this one. If an earlier one is still waiting, it is freed first,
// so at most one old page hangs on a form.
void TVorlaneFrm::SetPreviousPage(std::unique_ptr<TVorlaneFrm> old)
{
    std::lock_guard lock(KillingSec);
    if (previousPage_)
        CheckForOldPageErrors(previousPage_);
    previousPage_ = std::move(old);
    // Zero makes the timer begin with the stopping step for the new arrival, whatever step the one
    // before it had reached.
    killOldPageTag_ = 0;
    // A form that is already running starts freeing it now; otherwise its show does.
    if (previousPage_ && showDone_ && !ErrorCloseNOW->isActive())
        KillOldPageTimer->start();
}

// Takes the old page down over two ticks: at tag 0 it stops the media and starts the timer again,
// at tag 1 it frees the form. While a transition still runs in the old window it only waits for
// another interval.
void TVorlaneFrm::KillOldPageTimerTimer()
{
    KillOldPageTimer->stop();
    if (!previousPage_)
        return;
    // The transition is drawn in the old page's window: it goes once the run has ended.
    if (transitionCover_ && transitionCover_->Running() && transitionCover_->window() == previousPage_.get()) {
        KillOldPageTimer->start();
        return;
    }
    const bool wasBusy = busy_;
    busy_ = true;
    try {
        if (killOldPageTag_ == 0) {
            // Stopped first; freed on the next tick, so the two costs fall on different frames.
            previousPage_->StopMedia(true, false);
            killOldPageTag_ = 1;
            KillOldPageTimer->start();
        } else {
            try {
                KillPreviousPage();
            } catch (...) {
            }
        }
    } catch (...) {
        LogDebug(999, QStringLiteral("Warning: Exception in KillOldPageTimer: ") + ExceptionText(std::current_exception()));
    }
    busy_ = wasBusy;
}

// Frees the old form at once, without the two steps. CheckForOldPageErrors empties the pointer, so
// calling this again, as the destructor may after the timer did, finds nothing to do.
void TVorlaneFrm::KillPreviousPage()
{
    LogDebug(999, QStringLiteral("KillPreviousPage() Entered"));
    {
        std::lock_guard lock(KillingSec);
        LogDebug(999, QStringLiteral("KillPreviousPage() Locked"));
        if (previousPage_) {
            try {
                CheckForOldPageErrors(previousPage_);
            } catch (...) {
                Log(999, QStringLiteral("KillPreviousPage() Exception"));
            }
        }
    }
    LogDebug(999, QStringLiteral("KillPreviousPage() Exited"));
}

void TVorlaneFrm::KillPage()
{
    // Set first: it keeps FormClose from calling CloseControl and StopServesEvents from letting
    // events in while the form is being freed.
    killed_ = true;
    auto step = [this](const char* text, auto&& action) {
        LogDebug(999, QString::fromLatin1(text));
        try {
            action();
        } catch (...) {
            LogDebug(999, ExceptionText(std::current_exception()));
        }
    };
    step("Kill:1", [] {});
    step("Kill:2 Hide", [this] { hide(); });
    step("Kill:3 Close", [this] { FormClose(); });
    step("Kill:4 FreeMedia", [this] { FreeMedia(); });
    LogDebug(999, QStringLiteral("Kill:5 done"));
}

// Counts error pages in a row, then kills and frees the form. The pointer is the caller's own, so
// reset() empties it there as well.
void TVorlaneFrm::CheckForOldPageErrors(std::unique_ptr<TVorlaneFrm>& form)
{
    if (!form)
        return;
    // What is needed after the form is gone.
    const tPageFormHost host = form->host_;
    const int limit = form->settings_.MaxPageErrorsInARow;
    static int processCount = 0;
    // The host's counter is used if it has one, otherwise one shared by all forms of the process.
    // Either way it outlives the form, as a count across pages must.
    int& count = host.ErrorPagesInARow ? *host.ErrorPagesInARow : processCount;
    try {
        form->LogVerbose(999, QStringLiteral("Freeing old page"));
        // Has to come before the flag is cleared below. One page without an error sets the count
        // back to zero.
        if (form->loadError_)
            ++count;
        else
            count = 0;
        form->loadError_ = false;
        form->LogDebug(999, QStringLiteral("Screen.Kill"));
        form->KillPage();
        form->LogDebug(999, QStringLiteral("freeandnil(Screen);"));
        form.reset();
        // With a limit of 3, the fourth error page in a row makes the count 4 and triggers the
        // message; the count then starts again from zero. The form is gone by now, so only the
        // copied host is used.
        if (count > limit) {
            count = 0;
            if (host.Log)
                host.Log(300, QStringLiteral("Too many pages in a row caused errors."));
            if (host.PostToControl)
                host.PostToControl(1036);
        }
    } catch (...) {
        if (host.Log)
            host.Log(999, QStringLiteral("Exception in CheckForOldPageErrors(): ") + ExceptionText(std::current_exception()));
    }
}

// Shared by closeEvent and KillPage. It stops the media without the final flag; the final stop
// follows in FreeMedia.
void TVorlaneFrm::FormClose()
{
    CancelEventsWatchdog->stop();
    shown_ = false;
    PageTimer->stop();
    try {
        StopMedia(false, false);
    } catch (...) {
        Log(891, QStringLiteral("FormClose() ") + ExceptionText(std::current_exception()));
    }
    // Only a player page closed on its own account reports to the control form; a page that is
    // being killed or a preview does not.
    if (!preview_ && !killed_ && host_.CloseControl)
        host_.CloseControl();
    // A web page that never drew (its renderer did not start) keeps the unseen window it draws
    // in open, so the last window's close cannot be what ends a preview.
    if (preview_ && host_.PreviewClosed)
        host_.PreviewClosed();
}

void TVorlaneFrm::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

// Uses up one pass of an item and answers whether it plays again. A count of 2 goes to 1 and plays
// again; the next end brings it to 0, stores -1 and answers false. A count that is 0 from the
// start is never reduced and loops without end.
bool TVorlaneFrm::ConsumeItemLoop(int index)
{
    if (!product_)
        return false;
    tDisplayItem* item = product_->GetItem(index);
    if (!item)
        return true;
    if (item->loopCount > 0) {
        --item->loopCount;
        if (item->loopCount == 0) {
            // One counted item fewer; when none is left, PageTimerTimer ends a page whose time is
            // 0. The lower bound keeps the counter from turning negative.
            countedMediaPlaying_ = std::max(0, countedMediaPlaying_ - 1);
            item->loopCount = -1;
        }
    }
    return item->loopCount != -1;
}

// Called at the end of a pass. Answers true when the control was started again and false when it
// now holds at its end, when its passes were already used up, or when an exception came in
// between.
bool TVorlaneFrm::MediaFinished(tPageMedia& control, int index, const QString& finishedText, const QString& loopText,
                                const QString& stopText)
{
    Q_UNUSED(stopText);
    if (!product_)
        return false;
    // Two watchers see the end of a pass (the item monitor near the end, the stream at its end);
    // once the item holds at its end, a later end belongs to the pass already ended.
    if (const tDisplayItem* held = product_->GetItem(index); held && held->loopCount == -1)
        return false;
    try {
        if (ConsumeItemLoop(index)) {
            ToolsLine(loopText);
            const tDisplayItem* item = product_->GetItem(index);
            const tMediaSettings media = item ? item->GetMediaSettings() : tMediaSettings{};
            // A further pass begins at the cue start if cue points are on, otherwise at the
            // beginning.
            control.SetPosition(media.cuePointsOn ? media.cueStart : 0);
            control.Play();
            LogVerbose(999, QStringLiteral("LOOP: ") + loopText);
            return true;
        }
        control.Pause(true);
        LogVerbose(999, QStringLiteral("LOOP: ") + finishedText);
        ToolsLine(finishedText);
    } catch (...) {
    }
    return false;
}

// The same pass counting as MediaFinished, but the GIF is only sent back to its first frame; its
// steps go on coming from AutoGIFUpdateTimer.
bool TVorlaneFrm::GIFAnimationFinished(tTransparentAnimatedGIF& control, int index)
{
    if (!product_)
        return false;
    if (ConsumeItemLoop(index)) {
        ToolsLine(QStringLiteral("GIF Animation looping..."));
        LogVerbose(999, QStringLiteral("LOOP: GIF Animation looping..."));
        control.SeekTo(0);
        return true;
    }
    LogVerbose(999, QStringLiteral("LOOP: GIF Animation Finished"));
    ToolsLine(QStringLiteral("GIF Animation Finished"));
    return false;
}

// Decides what follows the page and tells the host. Built-in pages and load errors are settled
// first; only then does the page's own timeout action count. Scripts are not run here but stored
// in pendingEventScript_ for RunLeavingScripts.
void TVorlaneFrm::EndPage(bool counted)
{
    Q_UNUSED(counted);
    // Stopped first, so the next tick cannot end the same page again; branches that keep the page
    // running start it anew.
    PageTimer->stop();
    if (preview_) {
        // A preview never asks for another page.
        ToolsLine(QStringLiteral("Page Stopped."));
        return;
    }
    if (!product_) {
        PageTimer->start();
        return;
    }
    auto post = [this](quint32 message) {
        if (host_.PostToControl)
            host_.PostToControl(message);
    };
    if (pageKey_ == QLatin1String(kReshowPageKey)) {
        pageEnding_ = true;
        post(1126);
        return;
    }
    if (pageKey_ == QLatin1String(kStillHerePageKey) || pageKey_ == QLatin1String(kTitlePageKey)) {
        pageEnding_ = true;
        post(1124);
        return;
    }
    // A page that failed to load does not follow its own timeout target. Its key is replaced by a
    // built-in one; the product keeps the real id.
    if (loadError_) {
        pageEnding_ = true;
        pageKey_ = QLatin1String(kStillHerePageKey);
        post(1124);
        return;
    }
    // Variables in the target are filled in at the moment the page ends, so the target can depend
    // on what happened while it was shown.
    const QString target = Substitute(product_->GetTimeoutTarget());
    const lang::tAdvancedEvents& onTimeout = product_->timeoutEvents;
    switch (product_->GetTimeoutAction()) {
    // Here the target is a number of seconds: "15" holds the page for 15000 ms, after which
    // HoldPageTimerTimer sends QUIT.
    case 1: {
        bool ok = false;
        const int seconds = target.trimmed().toInt(&ok);
        if (ok)
            pendingEventScript_ = onTimeout;
        if (ok && seconds > 0) {
            HoldPageTimer->setInterval(seconds * 1000);
            HoldPageTimer->start();
            CancelEventsWatchdog->stop();
            LogVerbose(902, QStringLiteral("Holding page for ") + QString::number(seconds) + QStringLiteral(" seconds"));
        } else {
            PageTimer->start();
        }
        break;
    }
    // The target is a page id, handed to the host through its barcode queue. pageEnding_ stays set
    // so that the watchdog can step in if no change follows.
    case 2:
        LogVerbose(902, QStringLiteral("Jumping to page with ID ") + target);
        pendingEventScript_ = onTimeout;
        pageEnding_ = true;
        ShowCancelEventsMarker(true);
        if (host_.QueueBarcode)
            host_.QueueBarcode(target);
        break;
    case 3:
        LogVerbose(902, QStringLiteral("Returning to previous page (ID=") + previousPageKey_);
        pendingEventScript_ = onTimeout;
        if (!previousPageKey_.isEmpty()) {
            pageEnding_ = true;
            ShowCancelEventsMarker(true);
            if (host_.QueueBarcode)
                host_.QueueBarcode(previousPageKey_);
        }
        break;
    case 4:
        pageEnding_ = true;
        pageKey_ = QLatin1String(kStillHerePageKey);
        pendingEventScript_ = onTimeout;
        post(1124);
        PageTimer->start();
        break;
    default:
        pageEnding_ = true;
        pendingEventScript_ = onTimeout;
        // Only an interactive page with a mode below 2 posts 1125; all others take the built-in
        // key and post 1124, like a plain end of page.
        if (interactive_ && stillHereMode_ < 2) {
            post(1125);
        } else {
            pageKey_ = QLatin1String(kStillHerePageKey);
            post(1124);
        }
        break;
    }
}

void TVorlaneFrm::HoldPageTimerTimer()
{
    HoldPageTimer->stop();
    // The end of the hold is the page command "QUIT", with all that a command does: its Toolbox
    // line, the cancel-events marker, and nothing at all when the page is already ending.
    SWFFSCommand(nullptr, QStringLiteral("QUIT"), QString());
}

// Reached one interval after ShowPage met a load error, so the end is asked for from the event
// loop and not from within ShowPage.
void TVorlaneFrm::ErrorCloseNOWTimer()
{
    ErrorCloseNOW->stop();
    EndPage(false);
}

// Rescues a page whose requested change never came. It counts seconds only while pageEnding_ is
// set: ticks 1 to 10 return, and the eleventh clears the flag, hides the marker and logs code 699.
void TVorlaneFrm::CancelEventsWatchdogTimer()
{
    if (!pageEnding_)
        return;
    if (++watchdogTicks_ <= 10)
        return;
    pageEnding_ = false;
    ShowCancelEventsMarker(false);
    // With PageTimer running, its next ticks judge the page's time again; with it stopped nothing
    // else would, so the end is asked for once more from here.
    if (!PageTimer->isActive())
        EndPage(false);
    watchdogTicks_ = 0;
    Log(699, QStringLiteral("CancelEventsWatchdog() Fired"));
}

// Called from the destructor, while the product still exists. Previews, pages with a load error
// and pages whose media never started are left out.
void TVorlaneFrm::LogPageShown()
{
    if (preview_ || loadErrorAtShow_ || !everStarted_)
        return;
    // Uptime is added before the key is looked at, so the built-in pages count towards it although
    // they get no 751 line.
    if (host_.AddUptime)
        host_.AddUptime(Now() - pageStartTime_);
    // The page's own key: ending a page marks the stored key as built-in to steer the next page,
    // and that mark must not swallow the proof that this page played.
    const QString key = product_ ? product_->pageId : QString();
    if (key.isEmpty())
        return;
    if (key == QLatin1String(kTitlePageKey) || key == QLatin1String(kStillHerePageKey) ||
        key == QLatin1String(kReshowPageKey))
        return;
    // The page id, the character 250 as separator, and the time since the page's start in
    // milliseconds, without the pauses it was resumed from.
    Log(751, key + QChar(250) + QString::number(Now() - pageStartTime_));
}
