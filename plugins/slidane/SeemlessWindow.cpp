#include "plugins/slidane/SeemlessWindow.h"

#include "platform/files/Paths.h"
#include "platform/gui/Stacking.h"
#include "platform/process/Process.h"
#include "platform/machine/TickCount.h"
#include "platform/win/Atoms.h"
#include "platform/win/MessageBus.h"
#include "platform/win/MessageWindow.h"
#include "platform/win/WidgetWindows.h"
#include "platform/win/WindowTable.h"
#include "plugins/slidane/SlidePlayback.h"
#include "plugins/slidane/Slides.h"
#include "plugins/slidane/VlnMediaSupport.h"
#include "text/DatetimeCalc.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <cstring>
#include <exception>

namespace {

constexpr int kOverlayMonitorMs = 1000;
constexpr std::uint32_t kOverlayHideAfterMs = 1500;
constexpr std::uint32_t kOverlayQuitAfterMs = 4000;
constexpr int kOverlayMaxCommandBytes = 255;
constexpr int kOverlayMaxAtomName = 1024;
constexpr int kOverlayKeepAboveMs = 20;
// How long after a page's message the show is also redrawn each time it is raised (see below).
constexpr std::uint32_t kOverlayRedrawAfterHostMs = 3000;

// The overlay of this process, for the host callback of the show's media requests.
QPointer<slidane::TSlidaneSeemlessOverlay>& OverlayInstance()
{
    static QPointer<slidane::TSlidaneSeemlessOverlay> overlay;
    return overlay;
}

void OverlayHostCallback(std::int32_t, const char* command, const char* value)
{
    if (slidane::TSlidaneSeemlessOverlay* overlay = OverlayInstance())
        overlay->ForwardToHost(QByteArray(command ? command : ""), QByteArray(value ? value : ""));
}

QString OverlayCopyText(const win::COPYDATASTRUCT& data)
{
    if (!data.lpData || data.cbData == 0)
        return {};
    return QString::fromUtf8(static_cast<const char*>(data.lpData), qsizetype(data.cbData));
}

// The first bytes of text, cut so that no character is split.
QByteArray OverlayCutUtf8(const QByteArray& text, int room)
{
    if (text.size() <= room)
        return text;
    int end = room;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.left(end);
}

}  // namespace

namespace slidane {

std::uint32_t FileStamp(const QString& path)
{
    // A name with wild cards would stamp whatever file happens to match it.
    if (path.isEmpty() || path.contains(u'*') || path.contains(u'?') || !QFileInfo(path).isFile())
        return 0;
    return GetFileDosDateTime(path);
}

TSlidaneSeemlessOverlay::TSlidaneSeemlessOverlay(qint64 hostProcessId, const QString& title)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus),
      slideList_(std::make_unique<TSlideList>()), hostProcessId_(hostProcessId)
{
    setObjectName(QLatin1String(kOverlayClassName));
    platform::SetStackLayer(this, platform::tStackLayer::SeamlessOverlay);
    setWindowTitle(title);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Slidane Overlay"));

    // The mouse pointer stays out of the show until someone right-clicks.
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    cursorHidden_ = true;

    window_ = std::make_unique<win::MessageWindow>(
        QLatin1String(kOverlayClassName), title, true,
        [this](win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) { return WndProc(msg, wParam, lParam); });
    win::BindWidget(window_->Handle(), this);

    playback_ = new TPlayback(this, false);
    playback_->SetSlideList(slideList_.get());
    playback_->SetForwardingMethod(
        [this](const QByteArray& command, const QByteArray& value) { ForwardToHost(command, value); });
    playback_->SetRegionWindow(window_->Handle());

    quitMessage_ = win::RegisterWindowMessage(QStringLiteral("VORLANE_HELPER_QUIT"));
    OverlayInstance() = this;
    SetHostCallback(0, &OverlayHostCallback);
    qApp->installEventFilter(this);
    attachCount_ = 0;
    lastActivity_ = Now();
    // The form takes no input: it is never focused, and the application's filter eats every
    // click and key meant for it (the right click only shows the cursor).

    // A display without a window manager keeps no window above the others: the player's page
    // windows, raised as pages change, would cover the show. While shown, it raises itself again.
    keepAbove_ = new QTimer(this);
    keepAbove_->setInterval(kOverlayKeepAboveMs);
    // Raised back over a page window, the show was not always drawn again: on such a display its
    // area stayed black until the next slide. Page windows come and go around a page change, which
    // the pages' messages announce, so for a while after each one the show is redrawn as well.
    connect(keepAbove_, &QTimer::timeout, this, [this] {
        if (!isVisible() || quitting_)
            return;
        raise();
        if (Now() - lastActivity_ < kOverlayRedrawAfterHostMs)
            update();
    });

    monitor_ = new QTimer(this);
    monitor_->setInterval(kOverlayMonitorMs);
    connect(monitor_, &QTimer::timeout, this, [this] { VorlaneMonitorTimer(); });
    monitor_->start();
}

TSlidaneSeemlessOverlay::~TSlidaneSeemlessOverlay()
{
    qApp->removeEventFilter(this);
    QuitOverlay();
    if (OverlayInstance() == this) {
        OverlayInstance() = nullptr;
        SetHostCallback(0, nullptr);
    }
    if (cursorHidden_)
        QGuiApplication::restoreOverrideCursor();
    if (window_)
        win::UnbindWidget(window_->Handle());
    delete playback_;
    playback_ = nullptr;
    window_.reset();
}

win::HWND TSlidaneSeemlessOverlay::Handle() const
{
    return window_ ? window_->Handle() : 0;
}

std::uint32_t TSlidaneSeemlessOverlay::Now() const
{
    return ticks_ ? ticks_() : platform::TickCount();
}

win::LRESULT TSlidaneSeemlessOverlay::WndProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    // Any error inside the overlay ends it, rather than leave a half-working window on top.
    try {
        if (quitMessage_ != 0 && msg == quitMessage_) {
            QuitOverlay();
            return 0;
        }
        switch (msg) {
        case win::WM_COPYDATA:
            if (!lParam)
                return 0;
            return WMCopyData(wParam, *reinterpret_cast<const win::COPYDATASTRUCT*>(lParam));
        case kOverlayAttach:
            return WMAttach(lParam);
        case kOverlayPlay:
            WMPlay(lParam);
            return 0;
        case kOverlayStop:
            WMStop();
            return 0;
        case kOverlayDetach:
            WMDetach();
            return 0;
        case kOverlayApplyBounds:
            WMApplyBounds();
            return 0;
        default:
            return win::DefWindowProc(Handle(), msg, wParam, lParam);
        }
    } catch (...) {
        QuitOverlay();
        return 0;
    }
}

win::LRESULT TSlidaneSeemlessOverlay::WMCopyData(win::WPARAM wParam, const win::COPYDATASTRUCT& data)
{
    switch (data.dwData) {
    case kCopyMediaFolder:
        mediaFolder_ = platform::IncludeTrailingSlash(OverlayCopyText(data));
        playback_->SetMediaFolder(mediaFolder_);
        hostWindow_ = win::HWND(wParam);
        return 1;
    case kCopySlideFile:
        slideFileName_ = OverlayCopyText(data);
        hostWindow_ = win::HWND(wParam);
        return 1;
    case kCopyBounds: {
        if (data.cbData != 16 || !data.lpData)
            return win::DefWindowProc(Handle(), win::WM_COPYDATA, wParam, 0);
        std::int32_t edges[4];
        std::memcpy(edges, data.lpData, sizeof edges);
        rectangle_ = QRect(edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]);
        haveRectangle_ = true;
        win::PostMessage(Handle(), kOverlayApplyBounds, 0, 0);
        return 1;
    }
    case kCopyPageWindow: {
        if (data.cbData != 4 || !data.lpData)
            return win::DefWindowProc(Handle(), win::WM_COPYDATA, wParam, 0);
        std::uint32_t page = 0;
        std::memcpy(&page, data.lpData, sizeof page);
        // A window manager keeps a focused full-screen page above windows that only ask to
        // stay on top; it keeps the show over the page it is made to stand on.
        platform::StandOver(this, page);
        return 1;
    }
    default:
        return win::DefWindowProc(Handle(), win::WM_COPYDATA, wParam, 0);
    }
}

win::LRESULT TSlidaneSeemlessOverlay::WMAttach(win::LPARAM lParam)
{
    hostWindow_ = win::HWND(lParam);
    lastActivity_ = Now();
    // The list is read only from inside the media folder; a name that leaves it stamps 0.
    const std::uint32_t stamp = FileStamp(SlideFilePath(mediaFolder_, slideFileName_));
    if (stamp == loadedStamp_) {
        ++attachCount_;
        return 1;  // the same file: a show that is playing goes on untouched
    }
    if (playing_)
        playback_->Stop();
    const bool loaded = LoadSlideFile(mediaFolder_, slideFileName_, playback_->Params(), *slideList_);
    if (loaded)
        loadedStamp_ = stamp;
    if (playing_)
        playback_->Play();
    // A refused instance fails its load and never detaches: counted, it would keep the overlay
    // on screen until the host ends. Uncounted, an overlay nobody holds hides and ends.
    if (!loaded)
        return 0;
    ++attachCount_;
    return 1;
}

void TSlidaneSeemlessOverlay::WMPlay(win::LPARAM lParam)
{
    hostWindow_ = win::HWND(lParam);
    if (!playing_)
        playback_->Play();
    playing_ = true;
    lastActivity_ = Now();
    ShowOverlay();
}

void TSlidaneSeemlessOverlay::WMStop()
{
    lastActivity_ = Now();
}

void TSlidaneSeemlessOverlay::WMDetach()
{
    --attachCount_;
    lastActivity_ = Now();
}

void TSlidaneSeemlessOverlay::WMApplyBounds()
{
    if (!haveRectangle_ || geometry() == rectangle_)
        return;
    setGeometry(rectangle_);
    playback_->SetSize(rectangle_.width(), rectangle_.height(), true);
}

void TSlidaneSeemlessOverlay::ShowOverlay()
{
    if (quitting_)
        return;
    if (!isVisible())
        show();
    raise();
}

void TSlidaneSeemlessOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    WMApplyBounds();
    keepAbove_->start();
}

void TSlidaneSeemlessOverlay::hideEvent(QHideEvent* event)
{
    keepAbove_->stop();
    QWidget::hideEvent(event);
}

void TSlidaneSeemlessOverlay::VorlaneMonitorTimer()
{
    try {
        monitor_->stop();
        if (hostProcessId_ <= 0 || !platform::IsProcessRunning(hostProcessId_)) {
            QuitOverlay();
            return;
        }
        if (attachCount_ <= 0) {
            const std::uint32_t idle = Now() - lastActivity_;
            if (idle > kOverlayHideAfterMs && isVisible()) {
                hide();
            } else if (idle > kOverlayQuitAfterMs) {
                QuitOverlay();
                return;
            }
        } else if (!isVisible()) {
            ShowOverlay();
        }
        monitor_->start();
    } catch (...) {
        QuitOverlay();
    }
}

void TSlidaneSeemlessOverlay::QuitOverlay()
{
    if (window_)
        window_->SetCaption(QString());  // instances no longer find it
    const bool first = !quitting_;
    quitting_ = true;
    playing_ = false;
    if (monitor_)
        monitor_->stop();
    if (keepAbove_)
        keepAbove_->stop();
    if (playback_)
        playback_->Stop();
    if (!first)
        return;
    close();
    if (onQuit_)
        onQuit_();
}

void TSlidaneSeemlessOverlay::closeEvent(QCloseEvent* event)
{
    if (quitting_ || !isVisible())
        event->accept();
    else
        event->ignore();
}

bool TSlidaneSeemlessOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (cursorHidden_) {
            QGuiApplication::restoreOverrideCursor();
            cursorHidden_ = false;
        }
        return true;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (watched->isWidgetType() && (watched == this || isAncestorOf(static_cast<QWidget*>(watched))))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TSlidaneSeemlessOverlay::ForwardToHost(const QByteArray& command, const QByteArray& value)
{
    QByteArray data = command;
    data.append('\x01');
    data.append(value);
    data = OverlayCutUtf8(data, kOverlayMaxCommandBytes);
    win::COPYDATASTRUCT copy;
    copy.dwData = kCopyHostCommand;
    copy.cbData = win::DWORD(data.size());
    copy.lpData = data.data();
    const win::LRESULT answer =
        win::SendMessage(hostWindow_, win::WM_COPYDATA, Handle(), reinterpret_cast<win::LPARAM>(&copy));
    if (answer == 0)
        return;
    const auto atom = win::ATOM(answer);
    const QString text = win::GlobalGetAtomName(atom).left(kOverlayMaxAtomName);
    win::GlobalDeleteAtom(atom);
    if (text.isEmpty())
        return;
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        StoreHostAnswer(text, QString());
    else
        StoreHostAnswer(text.left(equals), text.mid(equals + 1));
}

void RunSeemlessOverlay(const QByteArray& commandLine)
{
    std::unique_ptr<QApplication> ownApplication;
    if (!qApp) {
        static int argc = 1;
        static char name[] = "Slidane";
        static char* argv[] = {name, nullptr};
        ownApplication = std::make_unique<QApplication>(argc, argv);
    }
    const QString line = QString::fromUtf8(commandLine).left(255);
    const qsizetype underscore = line.indexOf(u'_');
    const QString idText = underscore < 0 ? line : line.left(underscore);
    const QString title = underscore < 0 ? QString() : line.mid(underscore + 1);
    bool ok = false;
    qint64 hostProcessId = idText.trimmed().toLongLong(&ok);
    if (!ok)
        hostProcessId = 0;
    try {
        TSlidaneSeemlessOverlay overlay(hostProcessId, title);
        overlay.SetOnQuit([] { QCoreApplication::quit(); });
        if (!overlay.Quitting())
            QApplication::exec();
    } catch (...) {
        // Whatever went wrong, the process ends: vlnrun returns once this does.
    }
}

}  // namespace slidane

