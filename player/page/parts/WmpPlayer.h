#pragma once
// The media-player kind of video control: a player with play and open states, an error mark
// set by its error events, and the set-up and small operations the page uses. Every wait for a
// state ends after 5 s at most, logs, and lets the page go on.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {
class MediaEngine;
}

class TWMPNotifyPlayer : public QWidget {
    Q_OBJECT

public:
    // Play states.
    enum : int {
        wmppsUndefined = 0,
        wmppsStopped = 1,
        wmppsPaused = 2,
        wmppsPlaying = 3,
        wmppsMediaEnded = 8,
        wmppsTransitioning = 9,
        wmppsReady = 10,
    };
    // Open states.
    enum : int { wmposUndefined = 0, wmposPlaylistOpenNoMedia = 6, wmposMediaOpen = 13 };

    explicit TWMPNotifyPlayer(QWidget* owner = nullptr);
    ~TWMPNotifyPlayer() override;

    int PlayState() const { return playState_; }
    int OpenState() const { return openState_; }
    // Set by the player's error events.
    bool ErrorMark = false;
    // Volume 0 to 100.
    int Volume() const { return volume_; }
    void SetVolumeSetting(int volume);
    platform::MediaEngine& Engine() { return *engine_; }

    std::function<void(TWMPNotifyPlayer& player, int newState)> OnPlayStateChange;
    // A wait that reached its limit.
    std::function<void(const QString& text)> Log;

    // The player's own controls, used by the operations below.
    bool Open(const QString& url);
    void Close();
    void DoPlay();
    void DoPause();
    void DoStop();

protected:
    void resizeEvent(class QResizeEvent* event) override;

private:
    void SetPlayState(int state);
    void GaveUp(const QString& what);

    std::unique_ptr<platform::MediaEngine> engine_;
    QWidget* video_ = nullptr;
    int playState_ = wmppsUndefined;
    int openState_ = wmposUndefined;
    int volume_ = 100;
};

// Opens a file silently and leaves it ready (paused at its start). False when it cannot be opened.
bool PrepareWmpPlayer(TWMPNotifyPlayer& player, const QString& fileName);
void WmpPlay(TWMPNotifyPlayer& player);
bool IsWmpPaused(TWMPNotifyPlayer& player);
void WmpTogglePause(TWMPNotifyPlayer& player);
void WmpStopAndWait(TWMPNotifyPlayer& player);
void WmpCloseAndWait(TWMPNotifyPlayer& player);
// Moves to a position; a playing player keeps playing, a paused one stays paused.
void WmpSeek(TWMPNotifyPlayer& player, qint64 milliseconds);
qint64 WmpGetPosition(TWMPNotifyPlayer& player);
qint64 WmpGetDuration(TWMPNotifyPlayer& player);
int WmpGetImageWidth(TWMPNotifyPlayer& player);
int WmpGetImageHeight(TWMPNotifyPlayer& player);
void SetWmpVolume(TWMPNotifyPlayer& player, int volume);
