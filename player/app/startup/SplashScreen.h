#pragma once
#include "player/app/startup/SplashMachine.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QEventLoop;
class QLabel;
class QTimer;
class TWindowsWaitingGradient;
class tCallbackPaintPanel;

// The start-up splash: the picture, the status lines of the start-up log, a busy bar, and the
// 40 ms timer that walks the start-up sequence. The caller's steps do the start-up work; the
// splash itself does the parts that are its own (start-up sound and busy bar, the fades, stopping
// the bar), so those three steps of the caller are not called. In silent start the same sequence
// runs without ever showing the window.
class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    using TickSource = std::function<qint64()>;

    // ticks: milliseconds of a steady clock for the fades (a monotonic clock when not given).
    TfrmSplash(tSplashSteps& steps, bool silent, bool safeMode, QWidget* parent = nullptr, TickSource ticks = {});
    ~TfrmSplash() override;

    // Shows the splash (unless silent) and runs the sequence until it ends: Ok to start the page
    // loop, Cancel to fail, Terminate when the process must end (too many players, or the splash
    // was closed before the sequence finished).
    tSplashMachine::Result RunModal();

    // Asks, before RunModal, that a visible splash stay on screen after an Ok, without its
    // fade-out, until LeaveOverFirstFrame takes it away.
    void KeepAfterStart();
    // Once a window for which isPage answers true has drawn its first frame (or after limitMs),
    // the splash fades out over it, hides, and calls gone. A splash that is not on screen calls
    // gone at once.
    void LeaveOverFirstFrame(const std::function<bool(QWidget*)>& isPage, int limitMs, std::function<void()> gone);

    // The settings' log listener during start-up: every line except codes 308 and 758 becomes a
    // status line.
    void AddStatus(int code, const QString& text);
    // AddStatus as a listener that is safe to keep after the splash is gone. The splash detaches
    // it from the settings object when it is destroyed.
    std::function<void(int, const QString&)> StatusListener();
    QStringList StatusLines() const { return lbStatus; }

    void StartBusy();
    void StopBusy();
    // 0 (transparent) to 255 (opaque); the window shows it where the platform can.
    void SetAlpha(int alpha);
    int Alpha() const { return m_alpha; }
    int State() const { return m_machine->State(); }

    // The monitor the splash goes on (see SplashPlacement).
    static int SplashMonitor();
    // Records this program's path as "mainexe" under HKLM "software\quenlow\vorlane", where the
    // feed helper and the slide-show plug-in look for the player's folder. Errors are ignored.
    static void WritePlayerExePath();
    // Writes the start-up sound as "player.mp3" into folder unless a file of exactly its size is
    // already there. Errors are ignored.
    static void SaveStartupSound(const QString& folder);
    // The start-up sound: a short chime made here, as a complete sound file.
    static QByteArray StartupSound();
    // The splash picture "PLAYER_SPLASH", 600 x 354.
    static QImage SplashImage();
    // The maker's notice line, with the year (never before 2009) as end year.
    static QString CopyNotice(int year);

    // Plays a sound file without waiting; the platform's player unless replaced (tests).
    std::function<void(const QString& path)> PlaySound;

    QLabel* imgSplash = nullptr;
    tCallbackPaintPanel* pbText = nullptr;
    QLabel* lblCopy = nullptr;
    QWidget* Panel1 = nullptr;
    TWindowsWaitingGradient* busyBox = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class FormSteps;

    void FormCreate();
    void Timer1Timer();
    void pbTextPaint(QPainter& canvas, int width, int height);
    void StartSound();
    void Finish();
    void FadeOut();

    bool m_silent;
    QString m_folder;
    QImage m_image;
    QImage m_textBuffer;
    QStringList lbStatus;
    std::unique_ptr<FormSteps> m_formSteps;
    std::unique_ptr<tSplashMachine> m_machine;
    tSplashMachine::Result m_result = tSplashMachine::Result::Running;
    QEventLoop* m_loop = nullptr;  // the running RunModal's loop, not owned
    bool m_listenerHandedOut = false;
    bool m_keepAfterStart = false;
    int m_alpha = 255;
    // While leaving: which windows are pages, the fade-out's timer and clock, and whom to tell.
    std::function<bool(QWidget*)> m_isPage;
    QTimer* m_leaveTimer = nullptr;
    TickSource m_ticks;
    qint64 m_fadeOutStart = -1;
    std::function<void()> m_gone;
};
