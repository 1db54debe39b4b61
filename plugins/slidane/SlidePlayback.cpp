#include "plugins/slidane/SlidePlayback.h"

#include "core/controls/items/WindowRegion.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/files/Paths.h"
#include "platform/machine/TickCount.h"
#include "platform/transitions/TransitionEffect.h"
#include "platform/win/Atoms.h"
#include "platform/win/MessageWindow.h"
#include "platform/win/WidgetWindows.h"
#include "plugins/slidane/VlnMediaSupport.h"
#include "plugins/slidane/myTransitions.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <utility>

namespace slidane {
namespace {

constexpr int kPlaybackTickMs = 10;
constexpr win::ULONG_PTR kOverlayCommandCode = 200;
// How long one frame of a slide transition stays on screen.
constexpr int kPlaybackFrameMs = 15;

// Shows the frames of a running transition over the whole panel.
class TSlideTransitionCanvas : public QWidget {
public:
    explicit TSlideTransitionCanvas(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void SetFrame(const QImage& frame) { frame_ = frame; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (!frame_.isNull())
            p.drawImage(rect(), frame_);
    }

private:
    QImage frame_;
};

QWidget* MakePlaybackBuffer(QWidget* parent)
{
    auto* buffer = new QWidget(parent);
    buffer->setAutoFillBackground(true);
    QPalette pal = buffer->palette();
    pal.setColor(QPalette::Window, Qt::black);
    buffer->setPalette(pal);
    buffer->setGeometry(0, 0, parent->width(), parent->height());
    return buffer;
}

}  // namespace

std::recursive_mutex& SlideChangeLock()
{
    static std::recursive_mutex lock;
    return lock;
}

TPlayback::TPlayback(QWidget* owner, bool editMode) : QWidget(owner), editMode_(editMode)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    bufferA_ = MakePlaybackBuffer(this);
    bufferB_ = MakePlaybackBuffer(this);
    timer_ = new QTimer(this);
    timer_->setInterval(0);
    timer_->setSingleShot(false);
    connect(timer_, &QTimer::timeout, this, [this] { TimerTick(); });
    holdTimer_ = new QTimer(this);
    holdTimer_->setSingleShot(true);
    holdTimer_->setInterval(kFlashSlideHoldMs);
    connect(holdTimer_, &QTimer::timeout, this, [this] { PresentHeldSlide(); });
    window_ = std::make_unique<win::MessageWindow>(
        QStringLiteral("TPlayback"), QString(), false,
        [this](win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
            if (msg == win::WM_COPYDATA && lParam)
                return WMCopyData(*reinterpret_cast<const win::COPYDATASTRUCT*>(lParam));
            return win::DefWindowProc(hwnd, msg, wParam, lParam);
        });
    if (window_->Handle())
        win::BindWidget(window_->Handle(), this);
}

TPlayback::~TPlayback()
{
    FreeMedia(preview_, false);
    DropHeldSlide();
    Stop();
    FreeMedia(currentMedia_, true);
    timer_->stop();
    effect_.reset();
    if (window_ && window_->Handle())
        win::UnbindWidget(window_->Handle());
    window_.reset();
}

void TPlayback::SetCommandCallback(VlnCommandCallbackA callback, std::int32_t handle)
{
    callback_ = callback;
    handle_ = handle;
}

win::HWND TPlayback::PlaybackWindow() const
{
    return window_ ? window_->Handle() : 0;
}

QWidget* TPlayback::RegionWidget() const
{
    QWidget* w = regionWindow_ ? win::WidgetFromHandle(regionWindow_) : nullptr;
    return w ? w : const_cast<TPlayback*>(this);
}

void TPlayback::SetSeeThrough(bool seeThrough)
{
    if (QWidget* w = RegionWidget())
        ApplyWindowRegion(*w, seeThrough ? tWindowRegion(QRegion()) : tWindowRegion());
}

QWidget* TPlayback::FrontBuffer() const
{
    return aInFront_ ? bufferA_ : bufferB_;
}

QWidget* TPlayback::BackBuffer() const
{
    return aInFront_ ? bufferB_ : bufferA_;
}

void TPlayback::SetSize(int width, int height, bool realign)
{
    resize(width, height);
    for (QWidget* buffer : {bufferA_, bufferB_}) {
        buffer->setGeometry(0, 0, width, height);
        // Media fill their buffer whatever its size.
        for (QWidget* child : buffer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setGeometry(buffer->rect());
    }
    if (preview_)
        preview_->setGeometry(rect());
    if (realign && currentMedia_)
        currentMedia_->update();
}

void TPlayback::Cue()
{
    if (editMode_ || playing_ || cued_ || currentMedia_ || !slideList_)
        return;
    const int first = NextSlideIndex(*slideList_, -1, clock_ ? clock_() : QDateTime::currentDateTime());
    if (first < 0)
        return;
    bufferA_->show();
    bufferA_->raise();
    bufferB_->hide();
    aInFront_ = false;
    cueing_ = true;
    ShowNextSlide(first);
    cueing_ = false;
    cued_ = currentMedia_ && currentIndex_ == first;
}

void TPlayback::Play()
{
    if (editMode_)
        return;
    if (std::exchange(cued_, false) && currentMedia_ && !playing_) {
        // The cued slide is on screen already: it plays from now on.
        passCounter_ = 0;
        playing_ = true;
        stop_ = false;
        const TSlide& slide = (*slideList_)[currentIndex_];
        ReportMediaState(slide.FileName, true);
        PlayMediaControl(currentMedia_);
        displayTime_ = std::uint32_t(slide.DisplayTime) * 1000u;
        startTick_ = platform::TickCount();
        timer_->stop();
        timer_->setInterval(kPlaybackTickMs);
        timer_->start();
        return;
    }
    if (playing_)
        Stop();
    DropHeldSlide();
    passCounter_ = 0;
    currentIndex_ = -1;
    playing_ = true;
    MarkFinished();
    waiting_ = false;
    FreeMedia(currentMedia_, true);
    finished_ = false;
    bufferA_->show();
    bufferA_->raise();
    bufferB_->hide();
    aInFront_ = false;
    timer_->stop();
    timer_->setInterval(kPlaybackTickMs);
    SetSeeThrough(false);
    TimerTick();
}

void TPlayback::Stop()
{
    if (editMode_ || !playing_)
        return;
    stop_ = true;
    playing_ = false;
    timer_->stop();
    timer_->setInterval(0);
    DropHeldSlide();
    MarkFinished();
    if (currentMedia_)
        StopMediaControl(currentMedia_);
}

void TPlayback::TimerTick()
{
    if (editMode_)
        return;
    timer_->stop();
    // The slide before keeps its place, and its time runs on, until the held one comes in.
    if (held_)
        return;
    if (platform::TickCount() - startTick_ >= displayTime_ && !waiting_)
        MarkFinished();
    if (finished_ && slideList_) {
        const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
        const int next = NextSlideIndex(*slideList_, currentIndex_, now);
        if (next < 0) {
            // Nothing may be shown now: the page shows through until a slide qualifies.
            SetSeeThrough(true);
        } else if (next > currentIndex_) {
            ShowNextSlide(next);
        } else {
            // The search came round past the end of the list, or back to the same slide when it
            // is the only one eligible: a pass is complete. The second case counts too, although
            // the slide shows again without a wrap: left uncounted, a show of one slide (or one
            // that only one slide's schedule allows) would never reach its loop count, so its
            // loop-end action would never run and a page waiting for the show's end would hold
            // that slide for ever.
            ++passCounter_;
            if (params_.LoopCount != 0 && passCounter_ >= params_.LoopCount) {
                // The command may make the host close this show: nothing of it is touched after.
                switch (params_.LoopEndAction) {
                case 1:
                    if (!params_.JumpPage().isEmpty())
                        ReportToHost("JUMP", params_.JumpPage().toUtf8());
                    return;
                case 2:
                    ReportToHost("FINISH", QByteArray());
                    return;
                case 3:
                    ReportToHost("QUIT", QByteArray());
                    return;
                default:
                    MarkFinished();
                    return;
                }
            }
            ShowNextSlide(next);
        }
    }
    if (timer_->interval() != 0)
        timer_->start();
}

void TPlayback::ShowNextSlide(int index)
{
    if (editMode_ || !slideList_)
        return;
    std::lock_guard lock(SlideChangeLock());
    finished_ = false;
    waiting_ = false;
    mediaFolder_ = platform::IncludeTrailingSlash(mediaFolder_);
    if (index < 0 || index >= slideList_->Count())
        return;
    const int previous = currentIndex_;
    currentIndex_ = index;
    effect_ = CreateTransitionEffect((*slideList_)[index].TransitionNumber, (*slideList_)[index].TransitionTime,
                                     PlayerSettings().HighQualityTransitions);
    const TSlide slide = (*slideList_)[index];

    QWidget* front = FrontBuffer();
    QWidget* target = BackBuffer();
    front->show();
    target->hide();

    QWidget* control = nullptr;
    bool transparent = false;
    if (!slide.IsBlank()) {
        // The one rule of stored names: a full name as it is, an address as it stands, any other
        // inside the media folder.
        const QString path = platform::ResolveMediaName(mediaFolder_, slide.FileName);
        if (!path.isEmpty())
            control = CreateMediaControl(path, target, handle_);
        // A slide that cannot be shown is passed over; the log says which file was tried, once
        // per run of the show rather than at every pass.
        if (!control && !cueing_ && passCounter_ == 0) {
            QPointer<TPlayback> alive(this);
            ReportToHost("LOG", QByteArray("885,Slidane: cannot show the slide ") +
                                    platform::TriedFileName(mediaFolder_, slide.FileName, true).toUtf8());
            if (!alive)
                return;
        }
    } else if (slide.Transparent) {
        SetSeeThrough(true);
        transparent = true;
        control = CreatePictureControl(target, QImage());
    } else {
        QImage colour(1, 1, QImage::Format_RGB32);
        colour.setPixel(0, 0, qRgb(slide.Colour & 0xFF, (slide.Colour >> 8) & 0xFF, (slide.Colour >> 16) & 0xFF));
        control = CreatePictureControl(target, colour);
    }
    if (!control) {
        MarkFinished();
        return;
    }
    QPointer<TPlayback> self(this);
    SetMediaEndHandler(control, [self] {
        if (self)
            self->GraphComplete();
    });
    control->setGeometry(target->rect());
    control->show();

    // A movie shows nothing until its first frame has run: the slide waits for it out of sight,
    // as a page waits for its movies. (A cued slide is waited for by the page it comes in with.)
    auto* movie = qobject_cast<vln::flash::TShockwaveFlash*>(control);
    if (movie && !cueing_ && !movie->FirstFrameDrawn()) {
        held_ = control;
        heldIndex_ = index;
        heldFromIndex_ = previous;
        currentIndex_ = previous;
        // From the event loop: the transition that follows runs for a while, never inside the
        // movie's own call.
        connect(
            movie, &vln::flash::TShockwaveFlash::firstFrameDrawn, this,
            [this, movie] {
                if (held_ == movie)
                    PresentHeldSlide();
            },
            Qt::QueuedConnection);
        holdTimer_->start();
        return;
    }
    PresentSlide(control, slide, transparent);
}

void TPlayback::PresentHeldSlide()
{
    holdTimer_->stop();
    QWidget* control = std::exchange(held_, nullptr);
    const int index = std::exchange(heldIndex_, -1);
    heldFromIndex_ = -1;
    if (!control || !slideList_ || index < 0 || index >= slideList_->Count()) {
        // Passed over, as a slide that cannot be shown is; the one before stays until the next.
        MarkFinished();
        if (slideList_ && index >= 0 && index < slideList_->Count())
            currentIndex_ = index;
        if (timer_->interval() != 0)
            timer_->start();
        return;
    }
    {
        std::lock_guard lock(SlideChangeLock());
        currentIndex_ = index;
        const TSlide slide = (*slideList_)[index];
        QPointer<TPlayback> self(this);
        PresentSlide(control, slide, false);
        if (!self)
            return;
    }
    if (timer_->interval() != 0)
        timer_->start();
}

void TPlayback::DropHeldSlide()
{
    holdTimer_->stop();
    QPointer<QWidget> control = std::exchange(held_, nullptr);
    if (heldFromIndex_ >= 0 || heldIndex_ >= 0)
        currentIndex_ = heldFromIndex_;
    heldIndex_ = heldFromIndex_ = -1;
    FreeMedia(control, false);
}

void TPlayback::PresentSlide(QWidget* control, const TSlide& slide, bool transparent)
{
    QWidget* target = BackBuffer();
    QPointer<TPlayback> self(this);
    bool withTransition = false;
    if (currentMedia_) {
        StopMediaControl(currentMedia_);
        if (effect_) {
            try {
                const QImage oldPicture = grab(QRect(0, 0, width(), height())).toImage();
                QImage newPicture = target->grab().toImage();
                // A movie out of sight shows in no grab: its first frame, as its control keeps it.
                if (auto* movie = qobject_cast<vln::flash::TShockwaveFlash*>(control)) {
                    const QImage frame = movie->FirstFramePicture();
                    if (!frame.isNull()) {
                        QPainter p(&newPicture);
                        p.drawImage(control->geometry().topLeft(), frame);
                    }
                }
                withTransition = effect_->Prepare(oldPicture, newPicture);
            } catch (...) {
                withTransition = false;
            }
        }
    }
    aInFront_ = !aInFront_;
    bufferA_->setVisible(aInFront_);
    bufferB_->setVisible(!aInFront_);
    waiting_ = slide.WaitForMedia != 0;
    FreeMedia(currentMedia_, false);
    if (!cueing_)
        ReportMediaState(slide.FileName, true);
    if (!self)
        return;
    if (!transparent)
        SetSeeThrough(false);
    if (!cueing_)
        PlayMediaControl(control);

    if (withTransition && effect_) {
        auto* canvas = new TSlideTransitionCanvas(this);
        canvas->setGeometry(rect());
        canvas->raise();
        canvas->show();
        effect_->OnAbortQuery = [self](platform::TransitionEffect&, bool& abort) { abort = self && self->stop_; };
        stop_ = false;
        try {
            QElapsedTimer frameClock;
            effect_->Execute([&](const QImage& frame) {
                frameClock.start();
                canvas->SetFrame(frame);
                canvas->repaint();
                const qint64 rest = kPlaybackFrameMs - frameClock.elapsed();
                if (rest > 0)
                    QThread::msleep(static_cast<unsigned long>(rest));
            });
        } catch (...) {
            effect_.reset();
        }
        delete canvas;
    }
    displayTime_ = std::uint32_t(slide.DisplayTime) * 1000u;
    startTick_ = platform::TickCount();
    currentMedia_ = control;
}

void TPlayback::MarkFinished()
{
    finished_ = true;
    waiting_ = false;
    if (currentIndex_ >= 0 && slideList_ && currentIndex_ < slideList_->Count())
        ReportMediaState((*slideList_)[currentIndex_].FileName, false);
}

void TPlayback::GraphComplete()
{
    if (waiting_)
        MarkFinished();
}

void TPlayback::ReportToHost(const QByteArray& command, const QByteArray& value)
{
    if (callback_) {
        // The host may end the page, and with it this show, while it handles the command.
        QPointer<TPlayback> self(this);
        try {
            callback_(handle_, command.constData(), value.constData());
        } catch (...) {
        }
        if (!self)
            return;
    }
    if (forward_)
        forward_(command, value);
}

void TPlayback::ReportMediaState(const QString& name, bool shown)
{
    if (shown == reported_)
        return;
    reported_ = shown;
    ReportToHost("LOG", (shown ? QByteArray("906,") : QByteArray("907,")) + name.toUtf8());
}

win::LRESULT TPlayback::WMCopyData(const win::COPYDATASTRUCT& data)
{
    if (data.dwData != kOverlayCommandCode || !data.lpData)
        return 0;
    const QByteArray bytes(static_cast<const char*>(data.lpData), qsizetype(data.cbData));
    const qsizetype split = bytes.indexOf('\x01');
    const QByteArray command = split < 0 ? bytes : bytes.left(split);
    const QByteArray value = split < 0 ? QByteArray() : bytes.mid(split + 1);
    const QByteArray upper = command.toUpper();
    if (upper != "GET" && upper != "CALL") {
        ReportToHost(command, value);
        return 0;
    }
    const QString text = QString::fromUtf8(value);
    const qsizetype eq = text.indexOf(u'=');
    const QString name = eq < 0 ? text : text.left(eq);
    const QString request = (eq < 0 ? QString() : text.mid(eq + 1)).left(255);
    const QString answer = upper == "GET" ? AskHost(request) : CallHost(request);
    return win::GlobalAddAtom(name + u'=' + answer);
}

void TPlayback::ShowEditPreview()
{
    if (!slideList_)
        return;
    bufferA_->hide();
    bufferB_->hide();
    FreeMedia(preview_, false);
    for (const TSlide& slide : *slideList_) {
        if (slide.IsBlank())
            continue;
        QWidget* control = CreateMediaControl(ResolvePreviewMedia(slide.FileName), this, 0);
        if (control) {
            control->setGeometry(rect());
            control->show();
            preview_ = control;
            break;
        }
    }
}

void TPlayback::FreeMedia(QPointer<QWidget>& control, bool stopFirst)
{
    if (!control)
        return;
    QWidget* c = control;
    control = nullptr;
    if (stopFirst)
        StopMediaControl(c);
    FreeMediaControl(c);
}

}  // namespace slidane
