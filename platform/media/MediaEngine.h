#pragma once
// The one media player behind every video and sound control: a GStreamer pipeline that decodes a
// file, hands its pictures to a Qt widget and reports its end and its errors on the thread that
// owns it. Every wait inside is bounded, so a stuck decoder never holds the caller for long, and
// inside a MediaWaitsServeEvents scope an engine that allows it keeps its thread's events served.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {

// Starts GStreamer once per process; false when it cannot start.
bool InitGStreamer();

// Pipelines of the engine that GStreamer has not freed yet, and the process's threads, so that
// tests can prove that nothing outlives the pages that played it.
int LiveMediaPipelines();
int ProcessThreadCount();
// Memory mapped for the decoders' pictures, in use or kept for the next pipeline; it stays below a
// fixed bound however many pipelines come and go.
qint64 FrameMemoryBytes();

struct tMediaFrameSlot;

// Shows the engine's latest picture, stretched over the widget (or the part of the picture set as
// source rectangle); black until the first picture. Keeps the last picture when the engine goes,
// and the picture a stop left on the screen while the engine rewinds behind it.
class MediaVideoWidget : public QWidget {
    Q_OBJECT

public:
    explicit MediaVideoWidget(std::shared_ptr<tMediaFrameSlot> slot, QWidget* parent = nullptr);
    ~MediaVideoWidget() override;
    // The part of the picture that is shown; an empty rectangle shows all of it.
    void SetSourceRect(const QRect& rect);
    QRect SourceRect() const { return source_; }
    // The picture currently shown (null before the first one).
    QImage CurrentFrame() const;
    // Pictures painted so far.
    int PaintedFrames() const { return painted_; }

protected:
    void paintEvent(class QPaintEvent* event) override;

private:
    std::shared_ptr<tMediaFrameSlot> slot_;
    QRect source_;
    int painted_ = 0;
};

class MediaEngine : public QObject {
public:
    // How long any wait for the pipeline may take before the call gives up.
    static constexpr int kWaitLimitMs = 5000;
    // How often the pipeline's messages are read.
    static constexpr int kBusIntervalMs = 20;
    // How long one look at the pipeline waits before the thread's events are served again.
    static constexpr int kServeSliceMs = 10;

    explicit MediaEngine(QObject* parent = nullptr);
    ~MediaEngine() override;
    MediaEngine(const MediaEngine&) = delete;
    MediaEngine& operator=(const MediaEngine&) = delete;

    // How long an open waits in all for a local file whose pipeline is still coming up.
    static constexpr int kColdStartLimitMs = 20000;

    // Opens a file (or a URL) and leaves it paused on its first picture. False, with LastError,
    // when it cannot be decoded: an error, or a URL not ready within waitLimitMs. A local file
    // still coming up after waitLimitMs, without an error and still reporting progress, is
    // waited for while it reports something at least every kWaitLimitMs, up to kColdStartLimitMs.
    // silent: no sound output (frame grabs).
    bool Open(const QString& fileOrUrl, bool silent = false, int waitLimitMs = kWaitLimitMs);
    // Frees the pipeline; the engine can open again.
    void Close();
    bool IsOpen() const;
    const QString& FileName() const { return fileName_; }
    const QString& LastError() const { return lastError_; }

    bool Play();
    // Waits at most waitLimitMs for the pipeline to settle; false when it has not by then.
    bool Pause(int waitLimitMs = kWaitLimitMs);
    // Pauses and goes back to the start. The picture shown stays on the screen until the next
    // play, seek or open: a clip that has ended goes on showing its last picture.
    bool Stop();
    bool IsPlaying() const { return playing_; }
    // Moves to a position; a paused pipeline shows the picture there.
    bool Seek(qint64 milliseconds);
    qint64 Position() const;
    qint64 Length() const;
    // 0 to 1 (linear); kept when nothing is open and applied to the next file.
    void SetVolume(double volume);
    double Volume() const { return volume_; }
    // Lets this engine's waits serve the thread's events inside a MediaWaitsServeEvents scope
    // (off: its waits block, scope or not). Its owner turns it on when nothing that the events
    // run can reach into the owner in the middle of its call (a plug-in's engines stay off).
    void SetWaitsServeEvents(bool on) { servesEvents_ = on; }
    // Plays again from the start when the end is reached instead of reporting the end.
    void SetLoop(bool on) { loop_ = on; }
    bool Loop() const { return loop_; }

    bool HasVideo() const;
    bool HasAudio() const;
    QSize VideoSize() const;

    // The widget the pictures go to, made on first use (parent as given; the caller or its parent
    // owns it). Hiding it hides the video.
    MediaVideoWidget* VideoWidget(QWidget* parent = nullptr);
    QImage CurrentFrame() const;
    // The picture at a position, taken from a paused pipeline; a null image when there is none.
    QImage GrabFrame(qint64 milliseconds);

    // Called on the owner's thread; set before Play. A local file cut short while it plays (it
    // was made shorter than it was when opened) reaches its early end as an error, which says
    // so, rather than as its end.
    std::function<void()> OnEnd;
    std::function<void(const QString& error)> OnError;

private:
    struct Pipeline;
    // soundRetry: a sound output that fails to open is chosen again and the open tried once more.
    bool Open(const QString& fileOrUrl, bool silent, int waitLimitMs, bool soundRetry);
    void HandleMessage(void* message);
    // Why the end reached is not the file's end: it was cut short since it was opened; empty when not.
    QString CutShort() const;
    void ReadBus();
    // One look at the pipeline's state, waiting at most sliceMs for a change under way; inside a
    // serving scope the thread's events are served first. gone: the engine, or the pipeline the
    // look began on, went meanwhile (nothing of the engine may be touched then).
    int LookAtState(int sliceMs, int& current, bool& gone);
    // Waits at most limitMs for the pipeline to settle in state; false when it has not, or gone.
    bool WaitForState(int state, int limitMs, bool& gone);
    bool WaitForState(int state, int limitMs = kWaitLimitMs);
    void ApplyVolume();
    // Moves to a position without touching what the screen holds.
    bool SeekTo(qint64 milliseconds);

    std::unique_ptr<Pipeline> pipe_;
    std::shared_ptr<tMediaFrameSlot> slot_;
    QPointer<MediaVideoWidget> widget_;
    class QTimer* busTimer_;
    QString fileName_;
    QString lastError_;
    // The local file as it was opened (an address: none), to tell an end it was cut short to.
    struct OpenedFile {
        QString path;
        qint64 size = -1;
        quint64 device = 0;
        quint64 inode = 0;
    } opened_;
    double volume_ = 1.0;
    bool loop_ = false;
    bool playing_ = false;
    bool servesEvents_ = false;
    // Waits under way; the bus is left to them meanwhile.
    int waiting_ = 0;
};

// Width, height and length in ms of a file's media; false when it cannot be decoded.
bool ProbeMedia(const QString& file, int& width, int& height, qint64& lengthMs);

}  // namespace platform
