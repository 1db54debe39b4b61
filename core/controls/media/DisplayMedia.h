#pragma once
// The playable controls of a page, driven as one family: the player's page form and the editor's
// preview forms start, pause, stop, seek and free every kind through the same routines. Each kind
// wraps its control (which its Qt parent owns) and tells how it plays.
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;
class TFLVPlayer;
class TQTMovie;
class tTransparentAnimatedGIF;
class tVorlaneMediaFile;
namespace platform {
class MediaEngine;
}

// A medium of the page, started, paused and stopped with the others. A call may throw; the
// routines below go on with the next control.
class tPageMedia {
public:
    virtual ~tPageMedia();
    virtual void Play() = 0;
    // hold: a pause by the user (or a hold of the page) rather than the page going away.
    virtual void Pause(bool hold) = 0;
    // final: the page is going; hideVideo: the picture is taken off the screen at once.
    virtual void Stop(bool final, bool hideVideo) = 0;
    // Moves to a position in milliseconds; media that cannot seek ignore it.
    virtual void SetPosition(qint64 milliseconds);
    // Length and position in milliseconds; 0 for media without them.
    virtual qint64 Length();
    virtual qint64 Position();
    // Volume 0 to 65535; media without sound ignore it.
    virtual void SetVolume(int value);
    // Whether it is playing now (a medium without a running state answers true).
    virtual bool IsRunning();
    // The medium reached its end (or the end of its cue range): its own end handler runs.
    virtual void MediaEnded();
    // The control the medium drives, freed with it by FreeDisplayMedia; null when it has none.
    virtual QObject* Control() const { return nullptr; }
};

// The family: each call works on a medium of any kind and never throws; a kind that does not have
// the operation ignores it, and a null medium is left alone.
void PlayDisplayMedia(tPageMedia* control);
void PauseDisplayMedia(tPageMedia* control, bool hold);
void StopDisplayMedia(tPageMedia* control, bool final, bool hideVideo);
qint64 GetDisplayMediaLength(tPageMedia* control);
qint64 GetDisplayMediaPosition(tPageMedia* control);
void SetDisplayMediaPosition(tPageMedia* control, qint64 milliseconds);
void SetDisplayMediaVolume(tPageMedia* control, int value);
// Stops the medium unless it already is, closes it and frees it with its control.
void FreeDisplayMedia(std::unique_ptr<tPageMedia> control, bool alreadyStopped);

// What a medium does when it reaches its end: the owning form's end handler.
using tMediaEndHandler = std::function<void(tPageMedia& medium)>;

// A medium whose end goes to a handler given by the form that built it.
class tEndingMedia : public tPageMedia {
public:
    explicit tEndingMedia(tMediaEndHandler onEnd) : onEnd_(std::move(onEnd)) {}
    void MediaEnded() override;

private:
    tMediaEndHandler onEnd_;
};

// A video item: the engine's pipeline. A stop empties the pipeline (it cannot play again until a
// file is opened anew) unless keepBuilt answers true for that stop: the player keeps it built over
// a stop that is not the last one when fast blanking is on; the editor never does. A stop keeps
// the place and the picture shown, so that a clip that has ended holds its last picture.
class tGraphMedia final : public tEndingMedia {
public:
    static constexpr int kPauseRetryMs = 500;

    tGraphMedia(std::unique_ptr<platform::MediaEngine> engine, tMediaEndHandler onEnd,
                std::function<bool(bool final)> keepBuilt = {});
    ~tGraphMedia() override;
    // Whether the end of the pipeline reaches the end handler (off while cue points watch it).
    void AttachComplete(bool on) { completeAttached_ = on; }
    void Play() override;
    void Pause(bool hold) override;
    void Stop(bool final, bool hideVideo) override;
    void SetPosition(qint64 ms) override;
    qint64 Length() override;
    qint64 Position() override;
    // 0 to 65535 on the video kind's 0 to 10000 scale.
    void SetVolume(int value) override;
    bool IsRunning() override;
    platform::MediaEngine& Engine() { return *engine_; }

private:
    std::unique_ptr<platform::MediaEngine> engine_;
    std::function<bool(bool)> keepBuilt_;
    bool completeAttached_ = false;
};

// A sound or movie item: the movie control. Its end arrives through the movie's own stop event,
// which the builder hands to MediaEnded. Pausing keeps its place; stopping rewinds it.
class tQTMedia final : public tEndingMedia {
public:
    tQTMedia(TQTMovie* movie, tMediaEndHandler onEnd);
    ~tQTMedia() override;
    void Play() override;
    void Pause(bool hold) override;
    void Stop(bool final, bool hideVideo) override;
    void SetPosition(qint64 ms) override;
    qint64 Length() override;
    qint64 Position() override;
    // The whole range 0 to 65535 maps onto the movie's 0 to 256, so fades and levels below full
    // are heard as set.
    void SetVolume(int value) override;
    bool IsRunning() override;
    QObject* Control() const override;

private:
    QPointer<TQTMovie> movie_;
};

// An FLV item.
class tFlvMedia final : public tEndingMedia {
public:
    tFlvMedia(TFLVPlayer* player, tMediaEndHandler onEnd);
    ~tFlvMedia() override;
    void Play() override;
    void Pause(bool hold) override;
    // Pauses and goes back to the start.
    void Stop(bool final, bool hideVideo) override;
    void SetPosition(qint64 ms) override;
    qint64 Length() override;
    qint64 Position() override;
    void SetVolume(int value) override;
    bool IsRunning() override;
    QObject* Control() const override;

private:
    QPointer<TFLVPlayer> player_;
};

// An animated GIF. restartOnPlay: playing starts again at the first frame (the editor's preview,
// where play follows a pause or a stop) rather than going on where it stopped (the player's page,
// which plays once). Length is one pass through the frames; the position is in milliseconds.
class tGifMedia final : public tPageMedia {
public:
    tGifMedia(tTransparentAnimatedGIF* gif, bool restartOnPlay);
    void Play() override;
    void Pause(bool hold) override;
    void Stop(bool final, bool hideVideo) override;
    void SetPosition(qint64 ms) override;
    qint64 Length() override;
    qint64 Position() override;
    QObject* Control() const override;

private:
    QPointer<tTransparentAnimatedGIF> gif_;
    bool restartOnPlay_;
};

// A plug-in item: playing plays it, pausing and stopping stop it, freeing closes it.
class tPluginMedia final : public tPageMedia {
public:
    explicit tPluginMedia(tVorlaneMediaFile* panel);
    ~tPluginMedia() override;
    void Play() override;
    void Pause(bool hold) override;
    void Stop(bool final, bool hideVideo) override;
    QObject* Control() const override;

private:
    QPointer<tVorlaneMediaFile> panel_;
};
