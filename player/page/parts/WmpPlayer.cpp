#include "player/page/parts/WmpPlayer.h"

#include "platform/media/MediaEngine.h"

#include <QResizeEvent>

TWMPNotifyPlayer::TWMPNotifyPlayer(QWidget* owner)
    : QWidget(owner), engine_(std::make_unique<platform::MediaEngine>())
{
    engine_->OnEnd = [this] { SetPlayState(wmppsMediaEnded); };
    // A stream that fails stops, as the player's own control does: its play state no longer
    // says it plays, so the page sees that the item has ended.
    engine_->OnError = [this](const QString&) {
        ErrorMark = true;
        if (playState_ == wmppsPlaying)
            SetPlayState(wmppsStopped);
    };
    video_ = engine_->VideoWidget(this);
    video_->setGeometry(rect());
    video_->hide();
}

TWMPNotifyPlayer::~TWMPNotifyPlayer()
{
    OnPlayStateChange = nullptr;
    WmpCloseAndWait(*this);
}

void TWMPNotifyPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Stretched to fit, as the page sets it.
    video_->setGeometry(rect());
}

void TWMPNotifyPlayer::SetPlayState(int state)
{
    if (state == playState_)
        return;
    playState_ = state;
    if (OnPlayStateChange)
        OnPlayStateChange(*this, state);
}

void TWMPNotifyPlayer::GaveUp(const QString& what)
{
    if (Log)
        Log(what + QStringLiteral(": no answer within ") + QString::number(platform::MediaEngine::kWaitLimitMs) +
            QStringLiteral(" ms, going on"));
}

void TWMPNotifyPlayer::SetVolumeSetting(int volume)
{
    volume_ = std::clamp(volume, 0, 100);
    engine_->SetVolume(volume_ / 100.0);
}

bool TWMPNotifyPlayer::Open(const QString& url)
{
    SetPlayState(wmppsTransitioning);
    if (!engine_->Open(url)) {
        ErrorMark = true;
        openState_ = wmposPlaylistOpenNoMedia;
        SetPlayState(wmppsUndefined);
        if (engine_->LastError() == QLatin1String("The media did not open in time"))
            GaveUp(QStringLiteral("WMP open"));
        return false;
    }
    openState_ = wmposMediaOpen;
    engine_->SetVolume(volume_ / 100.0);
    video_->setVisible(engine_->HasVideo());
    SetPlayState(wmppsReady);
    return true;
}

void TWMPNotifyPlayer::Close()
{
    engine_->Close();
    openState_ = wmposUndefined;
    video_->hide();
    SetPlayState(wmppsUndefined);
}

void TWMPNotifyPlayer::DoPlay()
{
    if (engine_->Play())
        SetPlayState(wmppsPlaying);
}

void TWMPNotifyPlayer::DoPause()
{
    if (!engine_->IsOpen())
        return;
    if (!engine_->Pause())
        GaveUp(QStringLiteral("WMP pause"));
    SetPlayState(wmppsPaused);
}

void TWMPNotifyPlayer::DoStop()
{
    if (!engine_->IsOpen())
        return;
    if (!engine_->Stop())
        GaveUp(QStringLiteral("WMP stop"));
    SetPlayState(wmppsStopped);
}

bool PrepareWmpPlayer(TWMPNotifyPlayer& player, const QString& fileName)
{
    try {
        player.setEnabled(false);
        player.ErrorMark = false;
        // The open waits (bounded) until the file is ready: paused on its first picture.
        if (!player.Open(fileName))
            return false;
        return !player.ErrorMark;
    } catch (...) {
        return false;
    }
}

void WmpPlay(TWMPNotifyPlayer& player)
{
    player.DoPlay();
}

bool IsWmpPaused(TWMPNotifyPlayer& player)
{
    return player.PlayState() == TWMPNotifyPlayer::wmppsPaused;
}

void WmpTogglePause(TWMPNotifyPlayer& player)
{
    if (IsWmpPaused(player))
        player.DoPlay();
    else
        player.DoPause();
}

void WmpStopAndWait(TWMPNotifyPlayer& player)
{
    // The engine's stop returns once stopped, or logs and goes on after its limit.
    player.DoStop();
}

void WmpCloseAndWait(TWMPNotifyPlayer& player)
{
    player.Close();
}

void WmpSeek(TWMPNotifyPlayer& player, qint64 milliseconds)
{
    const int state = player.PlayState();
    player.Engine().Seek(milliseconds);
    if (state == TWMPNotifyPlayer::wmppsPlaying)
        player.DoPlay();
}

qint64 WmpGetPosition(TWMPNotifyPlayer& player)
{
    return player.Engine().Position();
}

qint64 WmpGetDuration(TWMPNotifyPlayer& player)
{
    return player.Engine().IsOpen() ? player.Engine().Length() : 0;
}

int WmpGetImageWidth(TWMPNotifyPlayer& player)
{
    return player.Engine().VideoSize().width();
}

int WmpGetImageHeight(TWMPNotifyPlayer& player)
{
    return player.Engine().VideoSize().height();
}

void SetWmpVolume(TWMPNotifyPlayer& player, int volume)
{
    player.SetVolumeSetting(volume);
}
