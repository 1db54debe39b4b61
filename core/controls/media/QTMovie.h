#pragma once
// A control that plays one movie file in its area, without a controller bar: the program drives
// it with Play, Stop and Rewind. Movie times are in milliseconds (a time scale of 1000).
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {
class MediaEngine;
}

// The text of a movie-toolbox result code; "" for 0, "Unknown error" for codes not listed.
QString QuickTimeErrorText(int code);

class TQTMovie : public QWidget {
    Q_OBJECT

public:
    explicit TQTMovie(QWidget* owner = nullptr);
    ~TQTMovie() override;

    // Setting a name closes the movie shown and opens the new one (an empty name only closes);
    // a movie that cannot be opened throws std::runtime_error with the reason.
    void SetFileName(const QString& name);
    const QString& FileName() const { return fileName_; }
    void SetKeepScale(bool on);
    bool KeepScale() const { return keepScale_; }
    void SetLooping(bool on);
    bool Looping() const { return looping_; }
    void SetAutoRewind(bool on) { autoRewind_ = on; }
    bool AutoRewind() const { return autoRewind_; }
    void SetColor(const QColor& colour);
    QColor Color() const { return colour_; }

    // Without a movie these do nothing; a failing movie throws. Stop keeps the place; Rewind (and
    // the end of a movie with AutoRewind) goes back to the start while the picture shown stays
    // until the movie plays again.
    void Play();
    void Stop();
    void Rewind();
    bool IsQuickTimeAvailable();
    bool HasMovie() const;
    bool IsPlaying() const;

    qint64 GetPosition() const;
    void SetPosition(qint64 time);
    // -256 to 256, 256 full volume; negative values are silent.
    void SetVolume(int volume);
    int PreferredVolume() const { return preferredVolume_; }
    qint64 Duration() const { return duration_; }
    int TimeScale() const { return 1000; }
    bool HasPicture() const { return hasPicture_; }
    QSize NaturalSize() const { return natural_; }
    // Positive: bars left and right; negative: bars top and bottom.
    int LetterboxOffset() const { return offset_; }
    // Where the picture goes inside the control.
    QRect MovieBox() const { return box_; }
    platform::MediaEngine& Engine() { return *engine_; }

    std::function<void(TQTMovie&)> OnStop;
    std::function<void(TQTMovie&)> OnQuickTimeNotAvailable;

protected:
    void paintEvent(class QPaintEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;

private:
    void OpenMovie(const QString& name);
    void CloseMovie();
    void LayoutMovie();
    void EndOfMovie();

    std::unique_ptr<platform::MediaEngine> engine_;
    QWidget* video_ = nullptr;
    QString fileName_;
    QColor colour_ = Qt::black;
    QRect box_;
    QSize natural_;
    qint64 duration_ = 0;
    int offset_ = 0;
    int preferredVolume_ = 256;
    bool keepScale_ = false;
    bool looping_ = false;
    bool autoRewind_ = true;
    bool hasPicture_ = false;
};
