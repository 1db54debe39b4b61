#pragma once
// A black panel that plays one FLV video (or any file the media engine decodes) and reports its
// metadata and stream status the way the page and the media library expect: the video waits
// paused at its start after loading, its length is 120000 ms until the stream tells otherwise.
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {
class MediaEngine;
}

class TFLVPlayer : public QWidget {
    Q_OBJECT

public:
    static constexpr qint32 kDefaultDuration = 120000;

    explicit TFLVPlayer(QWidget* owner = nullptr);
    ~TFLVPlayer() override;

    // Loads a file or URL and leaves it paused at 0 with the stored volume. False when a local file
    // is missing, when the stream fails or is not found, or when nothing started in time.
    bool LoadVideo(const QString& source);
    void Play();
    void Pause();
    // Pauses and goes back to the start; the picture shown stays until the video plays again.
    void Stop();
    void SeekTo(qint64 milliseconds);
    qint64 GetPlayPosition() const;
    // 0 to 65535, kept as 0 to 99.
    void SetVolume(int value);
    int Volume() const { return volume_; }
    // Gives the picture fixed bounds inside the panel instead of the whole panel.
    void SetPlayerBounds(const QRect& bounds);
    QRect PlayerBounds() const;
    // The current picture at the video's size (320 x 240 when that is unknown).
    void PaintToBitmap(QImage& bitmap) const;

    qint32 Duration() const { return duration_; }
    qint32 VideoWidth() const { return width_; }
    qint32 VideoHeight() const { return height_; }
    bool Paused() const { return paused_; }
    bool Started() const { return started_; }
    const QString& Source() const { return source_; }
    // When set, loading waits for the whole metadata rather than ending on the second report.
    bool WaitForMetadata = false;
    std::function<void(TFLVPlayer&)> OnPlayEnd;

    // The stream's reports: a metadata pair (width, height, duration in seconds) and a status code.
    void HandleMetadata(const QString& key, const QString& value);
    void HandleStatus(const QString& code);
    platform::MediaEngine& Engine() { return *engine_; }

protected:
    void resizeEvent(class QResizeEvent* event) override;

private:
    std::unique_ptr<platform::MediaEngine> engine_;
    QWidget* video_ = nullptr;
    QString source_;
    QRect bounds_;
    qint32 duration_ = kDefaultDuration;
    qint32 width_ = 0;
    qint32 height_ = 0;
    int volume_ = 100;
    int reports_ = 0;
    bool paused_ = false;
    bool started_ = false;
    bool customBounds_ = false;
    bool failed_ = false;
};
