// The slide-show plug-in's exports: one media handle per show that a host loads, holding its
// playback panel, slides and options, and the link to a seamless show's overlay process.
#include "core/plugins/PluginAbi.h"
#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/web/OwnPorts.h"
#include "platform/win/MessageBus.h"
#include "platform/win/WidgetWindows.h"
#include "platform/win/WindowTable.h"
#include "plugins/slidane/SlidePlayback.h"
#include "plugins/slidane/Slides.h"
#include "plugins/slidane/VlnMediaSupport.h"
#include "plugins/slidane/ssconfig.h"
#include "text/mymd5.h"

#include "VlnVersion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

// Keeps a table from the number a host holds to the state of one show, and turns the host's calls
// into calls on that show's panel or messages to an overlay process. VlnLoadMedia builds the
// panel, reads the slides and, for a seamless show outside edit mode, finds or starts the overlay
// before the handle enters the table. Sizing, playing and stopping then look the handle up and go
// to the overlay if it has one, otherwise to the panel. VlnCloseMedia takes the handle out of the
// table and frees it. The lock guards the table, not the shows themselves.
#define SLIDANE_EXPORT extern "C" __attribute__((visibility("default")))

VLN_VERSION_INFO("FileVersion=" VLN_VERSION "\n"
                 "FileDescription=Slidane\n"
                 "LongDesc=Plays a scheduled series of pictures, videos, Flash movies, web pages and colours, "
                 "with transitions, in part of a page.\n"
                 "Category=Media\n");
VLN_ICON_FILE(SLIDANE_ICON);

namespace {

using slidane::TPlayback;
using slidane::TSlideList;

constexpr const char* kOverlayClass = "TSlidaneSeemlessOverlay";
constexpr int kOverlayWaitMs = 5000;
// These numbers cross a process boundary, so the overlay must use the same ones. Each is sent with
// the panel's window in both parameters, which tells the overlay which show is speaking.
constexpr win::UINT kOverlayPlay = win::WM_USER + 0;
constexpr win::UINT kOverlayStop = win::WM_USER + 1;
constexpr win::UINT kOverlayDetach = win::WM_USER + 2;
constexpr win::UINT kOverlayAttach = win::WM_USER + 5;
// The longest media folder the overlay's messages carry whole.
constexpr int kOverlayMaxFolderBytes = 255;

// State of one loaded show. OverlayWindow decides the route: 0 means the panel in this process
// plays, anything else means the overlay does and the panel stays hidden.
struct TMediaHandle {
    VlnCommandCallbackA CommandCallback = nullptr;
    VlnChooseMediaCallback ChooseMediaCallback = nullptr;
    win::HWND ParentWindow = 0;
    QString MediaFolder;
    // The panel is a child of the host's widget and may be destroyed along with it. The pointer
    // then turns null, which is why the exports test it before use.
    QPointer<TPlayback> Playback;
    // The panel holds a plain pointer to this list, so the list must outlive the panel.
    std::unique_ptr<TSlideList> Slides;
    win::HWND OverlayWindow = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Playing = false;
    // Kept apart from the panel so that closing can still name the window to the overlay when the
    // panel is already gone.
    win::HWND PlaybackWindow = 0;
    // True when this load launched the overlay, false when it found one already running. Sizing
    // treats the two cases differently.
    bool OverlayStarted = false;
    // Points at PageID while the configuration runs and is null otherwise, so a page ID that
    // arrives at another time is not stored in the handle.
    QString* PageIDBuffer = nullptr;
    QString PageID;
};

std::mutex gSlidaneHandlesLock;
std::map<std::int32_t, std::unique_ptr<TMediaHandle>> gSlidaneHandles;
std::int32_t gSlidaneNextHandle = 0x5D000001;

// The pointer stays owned by the table and the lock is released on return, so it is good only
// until VlnCloseMedia is called for the same number. Zero and unknown numbers give null.
TMediaHandle* FindSlidaneHandle(std::int32_t media)
{
    if (media == 0)
        return nullptr;
    std::lock_guard l(gSlidaneHandlesLock);
    const auto it = gSlidaneHandles.find(media);
    return it == gSlidaneHandles.end() ? nullptr : it->second.get();
}

QString CutSlidaneText(const QString& text)
{
    return QString::fromUtf8(slidane::ShortStringBytes(text, 255));
}

// This library's own file, for the overlay process that runs it again.
QString SlidaneLibraryPath()
{
    // The address of a function in this library is enough for dladdr to name the file it was
    // loaded from. An empty result makes the overlay start fail.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&FindSlidaneHandle), &info) == 0 || !info.dli_fname)
        return {};
    return QFile::decodeName(info.dli_fname);
}

// Sends a text (a short string's characters) as WM_COPYDATA with the code; the target's answer.
win::LRESULT SendCopyData(win::HWND sender, win::HWND target, win::ULONG_PTR code, const QString& text)
{
    // The bytes live on this stack frame. That is enough because SendMessage returns after the
    // target has dealt with the message; a posted message would outlive them.
    QByteArray bytes = slidane::ShortStringBytes(text, 255);
    win::COPYDATASTRUCT data;
    data.dwData = code;
    data.cbData = win::DWORD(bytes.size());
    data.lpData = bytes.data();
    return win::SendMessage(target, win::WM_COPYDATA, sender, reinterpret_cast<win::LPARAM>(&data));
}

// The overlay window of this process for the slide list file: found running, or started through
// vlnrun and waited for. 0 when it cannot be started or does not appear in time.
win::HWND StartSeamlessOverlay(const QString& name, bool& started)
{
    started = false;
    const QString pid = QString::number(::getpid());
    // The title holds this process's number and a hash of the slide file name, so pages of one
    // player that use the same file meet in one overlay, while another player gets its own. For
    // process 4711 the title is "4711|" and the hash, and the argument below is "4711_4711|" and
    // the hash.
    const QString title = pid + u'|' + StringMD5Hex(name);
    if (const win::HWND found = win::FindWindow(QLatin1String(kOverlayClass), title))
        return found;
    const QString library = SlidaneLibraryPath();
    if (library.isEmpty())
        return 0;
    platform::StartInfo start;
    start.program = platform::ExeFolder() + QStringLiteral("vlnrun");
    start.arguments = {library + QStringLiteral(",ExternalSlidaneSeemlessControl"), pid + u'_' + title};
    // The overlay's web slides reach none of the host's ports either.
    start.extraEnvironment = vln::web::OwnPortsEnvironment();
    if (platform::StartProcess(start) == 0)
        return 0;
    // Set as soon as the process runs, even if its window never appears. The caller therefore has
    // to check the returned window as well.
    started = true;
    QElapsedTimer clock;
    clock.start();
    // Looks about every 50 ms for up to five seconds, and blocks the calling thread meanwhile.
    while (clock.elapsed() < kOverlayWaitMs) {
        if (const win::HWND found = win::FindWindow(QLatin1String(kOverlayClass), title))
            return found;
        QThread::msleep(50);
    }
    return 0;
}

// Tells the overlay the screen rectangle of the media area.
void SendOverlayBounds(const TMediaHandle& h)
{
    if (!h.OverlayWindow)
        return;
    QPoint origin(0, 0);
    // A parent that is a widget of this process is mapped through Qt; any other window goes
    // through the window layer.
    if (QWidget* parent = win::WidgetFromHandle(h.ParentWindow))
        origin = parent->mapToGlobal(QPoint(0, 0));
    else
        win::ClientToScreen(h.ParentWindow, origin);
    // Left, top, right, bottom in screen coordinates: a 320 by 240 area whose parent sits at 100,
    // 200 gives 100, 200, 420, 440. Before the first VlnSizeMedia the size is 0 by 0.
    const std::int32_t rect[4] = {origin.x(), origin.y(), origin.x() + h.Width, origin.y() + h.Height};
    win::COPYDATASTRUCT data;
    data.dwData = 102;
    data.cbData = sizeof rect;
    data.lpData = const_cast<std::int32_t*>(rect);
    win::SendMessage(h.OverlayWindow, win::WM_COPYDATA, h.PlaybackWindow, reinterpret_cast<win::LPARAM>(&data));
    // The page's own window: a window manager keeps the overlay over it only as that page's.
    QWidget* parent = win::WidgetFromHandle(h.ParentWindow);
    // A parent that is not a widget of this process leaves this 0, and the overlay then gets the
    // rectangle without a page window.
    std::uint32_t page = parent ? std::uint32_t(parent->window()->winId()) : 0;
    if (page == 0)
        return;
    data.dwData = 103;
    data.cbData = sizeof page;
    data.lpData = &page;
    win::SendMessage(h.OverlayWindow, win::WM_COPYDATA, h.PlaybackWindow, reinterpret_cast<win::LPARAM>(&data));
}

// The panel goes first because it still points at the slide list. Deleting is harmless when the
// host's widget has already destroyed the panel, as the pointer is null by then.
void FreeSlidaneHandle(std::unique_ptr<TMediaHandle> h)
{
    if (!h)
        return;
    delete h->Playback.data();
    h->Slides.reset();
}

// The name the host asks for at index: with a slide list file, index 0 names the file.
QString SlidaneMediaName(TMediaHandle& h, std::int32_t index)
{
    if (!h.Playback || !h.Slides)
        return {};
    // The file takes index 0 and pushes the slides' media up by one, so index 3 asks the list for
    // its name 2. VlnMediaGetCount adds the matching one, and the two must change together.
    if (h.Playback->Params().UseSlideFile) {
        if (index == 0)
            return h.Playback->Params().SlideFile();
        return slidane::MediaNameAt(*h.Slides, index - 1);
    }
    return slidane::MediaNameAt(*h.Slides, index);
}

}  // namespace

SLIDANE_EXPORT void VlnPreviewMediaPreview(VlnPreviewMediaCallback resolver)
{
    slidane::SetPreviewFunction(resolver);
}

SLIDANE_EXPORT std::uint8_t VLNIsMultithreadSafe()
{
    // Its panels, media and dialog are widgets: they live on the GUI thread.
    return 0;
}

// Returns the new show's number, or 0 when it cannot be loaded. The panel is built even for a
// seamless show, because its window identifies the show to the overlay and its parameter block
// holds the settings.
SLIDANE_EXPORT std::int32_t VlnLoadMedia(std::int32_t editMode, const std::uint8_t* params, std::int32_t length,
                                         VlnWindow parent, void* commandCallback,
                                         VlnChooseMediaCallback chooseMedia, const char* mediaFolder)
{
    try {
        slidane::PlayerSettings();
        auto h = std::make_unique<TMediaHandle>();
        std::int32_t id;
        {
            // Held just long enough to take a number. The rest of the load can wait seconds for an
            // overlay and can call the host, and a host that calls back into these exports would
            // block on a lock still held here.
            std::lock_guard l(gSlidaneHandlesLock);
            id = gSlidaneNextHandle++;
            if (gSlidaneNextHandle <= 0)
                gSlidaneNextHandle = 1;
        }
        auto callback = reinterpret_cast<VlnCommandCallbackA>(commandCallback);
        slidane::SetHostCallback(id, callback);
        h->CommandCallback = callback;
        h->ChooseMediaCallback = chooseMedia;
        h->ParentWindow = parent;
        // Kept whole: a folder path may be longer than the overlay's messages carry.
        h->MediaFolder = mediaFolder ? QString::fromUtf8(mediaFolder) : QString();
        h->Slides = std::make_unique<TSlideList>();

        QWidget* parentWidget = win::WidgetFromHandle(parent);
        auto* playback = new TPlayback(parentWidget, editMode != 0);
        h->Playback = playback;
        playback->move(0, 0);
        playback->SetCommandCallback(callback, id);
        playback->SetMediaFolder(h->MediaFolder);
        playback->SetSlideList(h->Slides.get());
        playback->SetRegionWindow(parent);
        h->PlaybackWindow = playback->PlaybackWindow();

        slidane::TSlidaneParams& block = playback->Params();
        slidane::ReadParameterData(params, length, block, *h->Slides);
        // With a slide file, the file supplies the slides. If it cannot be loaded, the show stays
        // loaded but empty and its loop-end settings are cleared, so no page jump is left over
        // from the parameters.
        if (block.UseSlideFile) {
            if (!slidane::LoadSlideFile(h->MediaFolder, block.SlideFile(), block, *h->Slides)) {
                block.LoopCount = 0;
                block.LoopEndAction = 0;
                std::memset(block.JumpPageID, 0, sizeof block.JumpPageID);
                h->Slides->Clear();
            }
        } else {
            // The overlay is found by its slide file's name, so a show without such a file cannot
            // be seamless.
            block.Seamless = 0;
        }

        // In edit mode a seamless show is drawn by its panel like any other, without an overlay.
        if (block.Seamless && !editMode) {
            // The overlay learns the folder through a short string: a longer one would reach it
            // cut, and it would play an empty show from a folder that does not exist.
            if (h->MediaFolder.toUtf8().size() > kOverlayMaxFolderBytes) {
                if (callback)
                    callback(id, "LOG",
                             QByteArray("885,Slidane: a seamless show cannot play from a media folder longer than ")
                                 .append(QByteArray::number(kOverlayMaxFolderBytes))
                                 .append(" bytes: ")
                                 .append(h->MediaFolder.toUtf8())
                                 .constData());
                FreeSlidaneHandle(std::move(h));
                return 0;
            }
            bool started = false;
            h->OverlayWindow = StartSeamlessOverlay(block.SlideFile(), started);
            h->OverlayStarted = started;
            // Stays 0 when no overlay window was found, so the one test below covers both a failed
            // start and an overlay that did not accept the show.
            win::LRESULT answer = 0;
            if (h->OverlayWindow) {
                playback->hide();
                if (parentWidget)
                    parentWidget->hide();
                // Folder, file and attach are sent rather than posted, so the overlay has both
                // names before it is asked to take the show on.
                SendCopyData(h->PlaybackWindow, h->OverlayWindow, 100, h->MediaFolder);
                SendCopyData(h->PlaybackWindow, h->OverlayWindow, 101, block.SlideFile());
                answer = win::SendMessage(h->OverlayWindow, kOverlayAttach, h->PlaybackWindow,
                                          win::LPARAM(h->PlaybackWindow));
            }
            if (answer != 1) {
                FreeSlidaneHandle(std::move(h));
                return 0;
            }
        } else if (parentWidget) {
            playback->show();
        }
        std::lock_guard l(gSlidaneHandlesLock);
        // From here on the other exports can find the show. A load that failed earlier never
        // enters the table, and its number is simply used up.
        gSlidaneHandles[id] = std::move(h);
        return id;
    } catch (...) {
        return 0;
    }
}

SLIDANE_EXPORT void VlnSizeMedia(std::int32_t media, std::int32_t width, std::int32_t height)
{
    TMediaHandle* h = FindSlidaneHandle(media);
    if (!h || !h->Playback)
        return;
    h->Playback->SetSize(width, height, false);
    h->Width = width;
    h->Height = height;
    // A panel that is not yet playing is cued at its new size. A playing one is left alone, and so
    // is one whose show belongs to the overlay.
    if (h->Playback->EditMode())
        h->Playback->ShowEditPreview();
    else if (!h->OverlayWindow && !h->Playing)
        h->Playback->Cue();
    // An overlay that was already running is not moved here, since it may still be showing the
    // previous page's area; VlnPlayMedia moves it. Without an overlay the call returns at once.
    if (!h->Playback->Params().Seamless || h->OverlayStarted)
        SendOverlayBounds(*h);
}

SLIDANE_EXPORT void VlnPlayMedia(std::int32_t media)
{
    TMediaHandle* h = FindSlidaneHandle(media);
    if (!h || !h->Playback)
        return;
    if (h->OverlayStarted)
        SendOverlayBounds(*h);
    if (h->OverlayWindow)
        win::PostMessage(h->OverlayWindow, kOverlayPlay, h->PlaybackWindow, win::LPARAM(h->PlaybackWindow));
    else
        h->Playback->Play();
    h->Playing = true;
    // For an overlay found running this is the moment it moves to this page's area.
    if (h->OverlayWindow)
        SendOverlayBounds(*h);
}

SLIDANE_EXPORT void VlnStopMedia(std::int32_t media)
{
    TMediaHandle* h = FindSlidaneHandle(media);
    if (!h || !h->Playback)
        return;
    if (h->OverlayWindow)
        win::PostMessage(h->OverlayWindow, kOverlayStop, h->PlaybackWindow, win::LPARAM(h->PlaybackWindow));
    else
        h->Playback->Stop();
    h->Playing = false;
}

SLIDANE_EXPORT void VlnCloseMedia(std::int32_t media)
{
    // The handle is moved out under the lock and destroyed after it is released, so tearing down
    // the panel cannot block on the table. A second close of the same number finds nothing and
    // returns.
    std::unique_ptr<TMediaHandle> h;
    {
        std::lock_guard l(gSlidaneHandlesLock);
        const auto it = gSlidaneHandles.find(media);
        if (it == gSlidaneHandles.end())
            return;
        h = std::move(it->second);
        gSlidaneHandles.erase(it);
    }
    // Posted before the panel is freed, while its window still stands for the show. The overlay
    // itself is not told to quit here.
    if (h->OverlayWindow)
        win::PostMessage(h->OverlayWindow, kOverlayDetach, h->PlaybackWindow, win::LPARAM(h->PlaybackWindow));
    FreeSlidaneHandle(std::move(h));
}

SLIDANE_EXPORT void VlnConfigure(std::int32_t media)
{
    TMediaHandle* h = FindSlidaneHandle(media);
    if (!h || !h->Playback)
        return;
    TPlayback& playback = *h->Playback;
    playback.Stop();
    // The configuration works on the live list and block, so copies are taken first and put back
    // if it is cancelled or throws.
    const TSlideList slides = slidane::CopySlideList(*h->Slides);
    const slidane::TSlidaneParams block = playback.Params();
    h->PageID.clear();
    // Opens the way for VlnSetVariable to deliver a page ID while the configuration runs. It must
    // be closed again on each way out, which is why exceptions are caught before the reset.
    h->PageIDBuffer = &h->PageID;
    bool ok = false;
    try {
        ok = slidane::RunSlidaneConfiguration(playback, &playback, h->ChooseMediaCallback, h->CommandCallback,
                                              media, h->PageID);
    } catch (...) {
        ok = false;
    }
    h->PageIDBuffer = nullptr;
    if (!ok) {
        *h->Slides = slides;
        playback.Params() = block;
    }
}

SLIDANE_EXPORT std::int32_t VlnGetParamsLength(std::int32_t media)
{
    TMediaHandle* h = FindSlidaneHandle(media);
    if (!h || !h->Playback)
        return 0;
    return std::int32_t(slidane::ParameterDataLength(h->Playback->Params(), *h->Slides));
}

SLIDANE_EXPORT void VlnGetParams(std::int32_t media, std::uint8_t* buffer)
{
    TMediaHandle* h = FindSlidaneHandle(media);
    if (!h || !h->Playback || !buffer)
        return;
    // Writes as many bytes as VlnGetParamsLength reports for the same settings and slides. The
    // caller must size the buffer by that and change nothing in between.
    const QByteArray data = slidane::WriteParameterData(h->Playback->Params(), *h->Slides);
    std::memcpy(buffer, data.constData(), size_t(data.size()));
}

SLIDANE_EXPORT std::int32_t VlnMediaGetCount(std::int32_t media)
{
    TMediaHandle* h = FindSlidaneHandle(media);
    if (!h || !h->Playback)
        return 0;
    return slidane::CountMediaNames(*h->Slides) + (h->Playback->Params().UseSlideFile ? 1 : 0);
}

SLIDANE_EXPORT std::int32_t VlnMediaGetNameLength(std::int32_t media, std::int32_t index)
{
    // Counts UTF-8 bytes without the closing zero, so the buffer for VlnMediaGetMediaName needs
    // one byte more.
    TMediaHandle* h = FindSlidaneHandle(media);
    return h ? std::int32_t(SlidaneMediaName(*h, index).toUtf8().size()) : 0;
}

SLIDANE_EXPORT void VlnMediaGetMediaName(std::int32_t media, std::int32_t index, char* buffer, std::int32_t capacity)
{
    TMediaHandle* h = FindSlidaneHandle(media);
    if (!h || !buffer || capacity <= 0)
        return;
    const QByteArray name = SlidaneMediaName(*h, index).toUtf8();
    // One byte is kept for the closing zero: with a capacity of 5, a name of 7 bytes is cut to 4.
    // An unknown index that yields an empty name leaves an empty string.
    const qsizetype n = std::min<qsizetype>(name.size(), capacity - 1);
    std::memcpy(buffer, name.constData(), size_t(n));
    buffer[n] = '\0';
}

SLIDANE_EXPORT std::int32_t VlnSetVariable(std::int32_t media, const char* name, const char* value)
{
    if (!name)
        return 0;
    const QString n = QString::fromUtf8(name);
    const QString v = value ? QString::fromUtf8(value) : QString();
    // Stored before the handle is looked up, so an answer that arrives while its show is still
    // loading, and not yet in the table, is kept.
    if (n == QLatin1String(slidane::kHostAnswerName))
        slidane::StoreHostAnswer(n, v);
    TMediaHandle* h = FindSlidaneHandle(media);
    // Cut to 255 bytes, the same limit as the other short strings here.
    if (h && h->PageIDBuffer && n == QLatin1String("GetPageID"))
        *h->PageIDBuffer = CutSlidaneText(v);
    return 0;
}

SLIDANE_EXPORT std::int32_t VlnCallFunction(std::int32_t, const char*, const char*, const char*)
{
    return 0;
}

// Reporting no properties means the host has no index to ask about; the two calls below answer 0
// for whatever they are given and leave the buffers untouched.
SLIDANE_EXPORT std::int32_t VlnGetPropertyCount(std::int32_t)
{
    return 0;
}

SLIDANE_EXPORT std::int32_t VlnGetPropertyNameLength(std::int32_t, std::int32_t)
{
    return 0;
}

SLIDANE_EXPORT std::int32_t VlnGetPropertyDetails(std::int32_t, std::int32_t, char*, void*, std::int32_t)
{
    return 0;
}
