/*
 * Turns generic play, pause, stop, seek and volume calls into the calls of five different players,
 * behind a base class whose optional operations do nothing or return a default. Callers enter
 * through the free functions, which check for null, limit numbers and swallow exceptions; the
 * medium then converts units and forwards to its player. For video, the end travels the other way,
 * from the engine's callback through MediaEnded to the stored handler. The video medium owns its
 * engine, while the others hold a QPointer that turns null if the control is deleted elsewhere, so
 * they test it before use.
 */
#include "core/controls/media/DisplayMedia.h"

#include "core/controls/media/FLVPlayer.h"
#include "core/controls/media/QTMovie.h"
#include "core/controls/media/TransparentAnimatedGIF.h"
#include "core/plugins/VorlaneMediaType.h"
#include "platform/media/GraphVideoWindow.h"
#include "platform/media/MediaEngine.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

tPageMedia::~tPageMedia() = default;
void tPageMedia::SetPosition(qint64) {}
qint64 tPageMedia::Length() { return 0; }
qint64 tPageMedia::Position() { return 0; }
void tPageMedia::SetVolume(int) {}
bool tPageMedia::IsRunning() { return true; }
void tPageMedia::MediaEnded() {}

void PlayDisplayMedia(tPageMedia* control)
{
    try {
        if (control)
            control->Play();
    } catch (...) {
    }
}

void PauseDisplayMedia(tPageMedia* control, bool hold)
{
    try {
        if (control)
            control->Pause(hold);
    } catch (...) {
    }
}

void StopDisplayMedia(tPageMedia* control, bool final, bool hideVideo)
{
    try {
        if (control)
            control->Stop(final, hideVideo);
    } catch (...) {
    }
}

qint64 GetDisplayMediaLength(tPageMedia* control)
{
    try {
        // A null medium, an exception and a negative length all give 0, so callers cannot tell
        // them apart.
        return control ? std::max<qint64>(0, control->Length()) : 0;
    } catch (...) {
        return 0;
    }
}

qint64 GetDisplayMediaPosition(tPageMedia* control)
{
    try {
        return control ? std::max<qint64>(0, control->Position()) : 0;
    } catch (...) {
        return 0;
    }
}

void SetDisplayMediaPosition(tPageMedia* control, qint64 milliseconds)
{
    try {
        if (control)
            control->SetPosition(std::max<qint64>(0, milliseconds));
    } catch (...) {
    }
}

void SetDisplayMediaVolume(tPageMedia* control, int value)
{
    try {
        // Limiting here keeps the scaling in each medium within range: 70000 becomes 65535 and -5
        // becomes 0.
        if (control)
            control->SetVolume(std::clamp(value, 0, 65535));
    } catch (...) {
    }
}

void FreeDisplayMedia(std::unique_ptr<tPageMedia> control, bool alreadyStopped)
{
    if (!control)
        return;
    if (!alreadyStopped)
        StopDisplayMedia(control.get(), false, false);
    // The control is fetched while the medium still exists to name it. If closing the medium
    // deletes the control, the QPointer turns null and the delete below does nothing.
    QPointer<QObject> owned;
    try {
        owned = control->Control();
    } catch (...) {
    }
    // The medium closes what it plays as it goes; the control goes after it.
    try {
        control.reset();
    } catch (...) {
    }
    delete owned.data();
}

void tEndingMedia::MediaEnded()
{
    if (onEnd_)
        onEnd_(*this);
}

tGraphMedia::tGraphMedia(std::unique_ptr<platform::MediaEngine> engine, tMediaEndHandler onEnd,
                         std::function<bool(bool)> keepBuilt)
    : tEndingMedia(std::move(onEnd)), engine_(std::move(engine)), keepBuilt_(std::move(keepBuilt))
{
    // The callback holds a bare this, so the destructor has to clear it. The flag is read when the
    // end arrives, so AttachComplete can change it at any time.
    engine_->OnEnd = [this] {
        if (completeAttached_)
            MediaEnded();
    };
}

tGraphMedia::~tGraphMedia()
{
    engine_->OnEnd = nullptr;
    engine_->Close();
}

void tGraphMedia::Play()
{
    if (!engine_->IsPlaying())
        engine_->Play();
}

void tGraphMedia::Pause(bool hold)
{
    // Play does not attach the end again: after such a pause AttachComplete(true) is needed before
    // an end reaches the handler.
    if (!hold)
        completeAttached_ = false;
    // A pipeline that does not settle at once is asked again, but never for longer than the
    // limit: a decoder that hangs must not hold the form.
    QElapsedTimer waited;
    waited.start();
    // Each try is given only the time left, 380 ms once 120 have passed. A pause that still fails
    // at the limit is not reported.
    while (!engine_->Pause(int(std::max<qint64>(0, kPauseRetryMs - waited.elapsed()))) && engine_->IsOpen() &&
           waited.elapsed() < kPauseRetryMs)
        QThread::msleep(1);
}

void tGraphMedia::Stop(bool final, bool hideVideo)
{
    completeAttached_ = false;
    if (hideVideo)
        platform::HideGraphVideoWindow(*engine_);
    // A stopped graph keeps its place and its picture: a clip that has ended goes on showing its
    // last picture while its page goes, instead of jumping back to its first.
    engine_->Pause();
    if (!keepBuilt_ || !keepBuilt_(final))
        engine_->Close();
}

void tGraphMedia::SetPosition(qint64 ms)
{
    engine_->Seek(ms);
}

qint64 tGraphMedia::Length()
{
    return engine_->Length();
}

qint64 tGraphMedia::Position()
{
    return engine_->Position();
}

void tGraphMedia::SetVolume(int value)
{
    // The integer division rounds down to whole ten-thousandths: 32768 gives 5000 and so 0.5,
    // while values below 7 give 0.
    engine_->SetVolume((qint64(value) * 10000 / 65535) / 10000.0);
}

bool tGraphMedia::IsRunning()
{
    return engine_->IsPlaying();
}

tQTMedia::tQTMedia(TQTMovie* movie, tMediaEndHandler onEnd) : tEndingMedia(std::move(onEnd)), movie_(movie) {}

tQTMedia::~tQTMedia()
{
    if (movie_) {
        // Cleared first, so that a stop event raised while the file is let go cannot reach a
        // medium being destroyed.
        movie_->OnStop = nullptr;
        movie_->SetFileName(QString());
    }
}

void tQTMedia::Play()
{
    if (movie_)
        movie_->Play();
}

void tQTMedia::Pause(bool)
{
    if (movie_)
        movie_->Stop();
}

void tQTMedia::Stop(bool, bool)
{
    // A stop goes back to the start (a pause keeps the place), so the next play starts over.
    if (movie_)
        movie_->Rewind();
}

void tQTMedia::SetPosition(qint64 ms)
{
    // TimeScale() is the movie's units per second: at 600, 2500 ms becomes 1500 units.
    if (movie_)
        movie_->SetPosition(ms * movie_->TimeScale() / 1000);
}

qint64 tQTMedia::Length()
{
    // Multiplying first keeps fractions of a second: 1500 units at 600 give 2500 ms, where
    // dividing first would give 2000. The scale must not be zero.
    return movie_ ? movie_->Duration() * 1000 / movie_->TimeScale() : 0;
}

qint64 tQTMedia::Position()
{
    return movie_ ? movie_->GetPosition() * 1000 / movie_->TimeScale() : 0;
}

void tQTMedia::SetVolume(int value)
{
    // Rounds down: 32768 gives 128, and values below 256 give 0.
    if (movie_)
        movie_->SetVolume(int(qint64(value) * 256 / 65535));
}

bool tQTMedia::IsRunning()
{
    return movie_ && movie_->IsPlaying();
}

QObject* tQTMedia::Control() const
{
    return movie_.data();
}

tFlvMedia::tFlvMedia(TFLVPlayer* player, tMediaEndHandler onEnd) : tEndingMedia(std::move(onEnd)), player_(player) {}

tFlvMedia::~tFlvMedia()
{
    if (player_) {
        player_->OnPlayEnd = nullptr;
        player_->Engine().Close();
    }
}

void tFlvMedia::Play()
{
    if (player_)
        player_->Play();
}

void tFlvMedia::Pause(bool)
{
    if (player_)
        player_->Pause();
}

void tFlvMedia::Stop(bool, bool)
{
    if (player_)
        player_->Stop();
}

void tFlvMedia::SetPosition(qint64 ms)
{
    if (player_)
        player_->SeekTo(ms);
}

qint64 tFlvMedia::Length()
{
    return player_ ? player_->Duration() : 0;
}

qint64 tFlvMedia::Position()
{
    return player_ ? player_->GetPlayPosition() : 0;
}

void tFlvMedia::SetVolume(int value)
{
    if (player_)
        player_->SetVolume(value);
}

bool tFlvMedia::IsRunning()
{
    return player_ && !player_->Paused();
}

QObject* tFlvMedia::Control() const
{
    return player_.data();
}

tGifMedia::tGifMedia(tTransparentAnimatedGIF* gif, bool restartOnPlay) : gif_(gif), restartOnPlay_(restartOnPlay) {}

void tGifMedia::Play()
{
    if (!gif_)
        return;
    // The clock is reset before animation starts, so the first frame shown already counts from the
    // beginning.
    if (restartOnPlay_)
        gif_->ResetClock();
    gif_->SetAnimating(true);
}

void tGifMedia::Pause(bool)
{
    if (gif_)
        gif_->SetAnimating(false);
}

void tGifMedia::Stop(bool, bool)
{
    // The place is kept, as in a pause; only Play with restartOnPlay_ goes back.
    if (gif_)
        gif_->SetAnimating(false);
}

void tGifMedia::SetPosition(qint64 ms)
{
    if (gif_)
        gif_->SeekTo(ms);
}

qint64 tGifMedia::Length()
{
    return gif_ ? gif_->TotalTime() : 0;
}

qint64 tGifMedia::Position()
{
    return gif_ ? gif_->Position() : 0;
}

QObject* tGifMedia::Control() const
{
    return gif_.data();
}

tPluginMedia::tPluginMedia(tVorlaneMediaFile* panel) : panel_(panel) {}

tPluginMedia::~tPluginMedia()
{
    if (panel_)
        panel_->ClosePlugin();
}

void tPluginMedia::Play()
{
    if (panel_)
        panel_->Play();
}

void tPluginMedia::Pause(bool)
{
    if (panel_)
        panel_->Stop();
}

void tPluginMedia::Stop(bool, bool)
{
    if (panel_)
        panel_->Stop();
}

QObject* tPluginMedia::Control() const
{
    return panel_.data();
}
