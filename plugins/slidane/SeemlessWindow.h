#pragma once
// The seamless overlay: a second process of the plug-in (started through vlnrun) that plays one
// slide list file in a borderless window kept above the host's page, so that the show goes on
// while the host changes between pages that hold it. Instances in the host attach, detach and
// say where to draw by window messages; the show's commands go back through the instance that
// spoke last.
#include "platform/win/WinTypes.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace win {
class MessageWindow;
}

namespace slidane {

class TPlayback;
class TSlideList;

// The window class instances look the overlay up by; its title is "<host pid>|<digest>".
inline constexpr const char* kOverlayClassName = "TSlidaneSeemlessOverlay";

// Messages of the instances to the overlay.
inline constexpr win::UINT kOverlayPlay = win::WM_USER + 0;     // posted: play and show
inline constexpr win::UINT kOverlayStop = win::WM_USER + 1;     // posted: counts as activity only
inline constexpr win::UINT kOverlayDetach = win::WM_USER + 2;   // posted
inline constexpr win::UINT kOverlayAttach = win::WM_USER + 5;   // sent: 1 ready, 0 file unusable
inline constexpr win::UINT kOverlayApplyBounds = win::WM_USER + 999;  // 2023, to itself
// WM_COPYDATA codes: to the overlay the media folder, the file name, the screen rectangle
// (left, top, right, bottom as 32-bit integers) and the native window of the page the show lies
// on (32 bits); from the overlay a command of the show.
inline constexpr win::ULONG_PTR kCopyMediaFolder = 100;
inline constexpr win::ULONG_PTR kCopySlideFile = 101;
inline constexpr win::ULONG_PTR kCopyBounds = 102;
inline constexpr win::ULONG_PTR kCopyPageWindow = 103;
inline constexpr win::ULONG_PTR kCopyHostCommand = 200;

// The slide list file's last-write time as a DOS date (high word) and time (low word); 0 when
// there is no such file.
std::uint32_t FileStamp(const QString& path);

class TSlidaneSeemlessOverlay : public QWidget {
public:
    // title is the window's title; hostProcessId the process whose end ends the overlay.
    TSlidaneSeemlessOverlay(qint64 hostProcessId, const QString& title);
    ~TSlidaneSeemlessOverlay() override;

    win::HWND Handle() const;
    TPlayback* Playback() const { return playback_; }
    TSlideList& SlideList() const { return *slideList_; }

    // The message handlers, by the messages above.
    win::LRESULT WMCopyData(win::WPARAM wParam, const win::COPYDATASTRUCT& data);
    win::LRESULT WMAttach(win::LPARAM lParam);
    void WMPlay(win::LPARAM lParam);
    void WMStop();
    void WMDetach();
    void WMApplyBounds();
    void VorlaneMonitorTimer();
    void QuitOverlay();
    // Sends a command of the show to the host window and, for an answer, hands it to the
    // pending request.
    void ForwardToHost(const QByteArray& command, const QByteArray& value);

    // What ends the process's event loop once the overlay quits (the entry point sets it).
    void SetOnQuit(std::function<void()> onQuit) { onQuit_ = std::move(onQuit); }
    // The clock of the idle rules, in milliseconds (the system's tick count unless set).
    void SetTickSource(std::function<std::uint32_t()> ticks) { ticks_ = std::move(ticks); }

    // State, for callers and tests.
    win::HWND HostWindow() const { return hostWindow_; }
    const QString& MediaFolder() const { return mediaFolder_; }
    const QString& SlideFileName() const { return slideFileName_; }
    std::uint32_t LoadedStamp() const { return loadedStamp_; }
    QRect Rectangle() const { return rectangle_; }
    int AttachCount() const { return attachCount_; }
    bool IsPlaying() const { return playing_; }
    bool Quitting() const { return quitting_; }
    qint64 HostProcessId() const { return hostProcessId_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    win::LRESULT WndProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
    std::uint32_t Now() const;
    void ShowOverlay();

    std::unique_ptr<TSlideList> slideList_;
    TPlayback* playback_ = nullptr;  // child of the form
    std::unique_ptr<win::MessageWindow> window_;
    QTimer* monitor_ = nullptr;
    QTimer* keepAbove_ = nullptr;
    win::HWND hostWindow_ = 0;
    QString mediaFolder_;
    QString slideFileName_;
    std::uint32_t loadedStamp_ = 0;
    QRect rectangle_;
    bool haveRectangle_ = false;
    int attachCount_ = 0;
    std::uint32_t lastActivity_ = 0;
    qint64 hostProcessId_ = 0;
    bool playing_ = false;
    bool quitting_ = false;
    bool cursorHidden_ = false;
    win::UINT quitMessage_ = 0;
    std::function<void()> onQuit_;
    std::function<std::uint32_t()> ticks_;
};

// Runs the overlay for the arguments "<host pid>_<title>" until it quits.
void RunSeemlessOverlay(const QByteArray& commandLine);

}  // namespace slidane

