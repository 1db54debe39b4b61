/*
 * A panel that plays one video through the media engine and keeps its own record of what the
 * stream reported. LoadVideo opens the source and turns the result into status codes and metadata
 * pairs; the engine's end and error callbacks become status codes too. HandleStatus and
 * HandleMetadata then set the started, paused, size and duration fields that the getters and
 * PaintToBitmap read. Loading leaves the video paused at 0, so Play has to follow it.
 */
#include "core/controls/media/FLVPlayer.h"

#include "platform/media/MediaEngine.h"

#include <QFileInfo>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

TFLVPlayer::TFLVPlayer(QWidget* owner) : QWidget(owner), engine_(std::make_unique<platform::MediaEngine>())
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    engine_->OnEnd = [this] { HandleStatus(QStringLiteral("NetStream.Play.Stop")); };
    engine_->OnError = [this](const QString&) { HandleStatus(QStringLiteral("NetStream.Play.Failed")); };
    video_ = engine_->VideoWidget(this);
    video_->setGeometry(rect());
    video_->hide();
}

// Defined here, where MediaEngine is a complete type; the header only declares it, and unique_ptr
// needs the whole type to delete it.
TFLVPlayer::~TFLVPlayer() = default;

bool TFLVPlayer::LoadVideo(const QString& source)
{
    // A missing local file returns before any field changes, so what was loaded earlier stays as
    // it was.
    const bool network = source.contains(QStringLiteral("://"));
    if (!network && !QFileInfo(source).isFile())
        return false;
    source_ = source;
    duration_ = kDefaultDuration;
    width_ = height_ = 0;
    started_ = false;
    failed_ = false;
    reports_ = 0;
    // The engine's open is bounded by its own wait limit, well inside the ten seconds a stream
    // is given to start.
    if (engine_->Open(source)) {
        HandleStatus(QStringLiteral("NetStream.Play.Start"));
        const QSize size = engine_->VideoSize();
        if (size.width() > 0)
            HandleMetadata(QStringLiteral("width"), QString::number(size.width()));
        if (size.height() > 0)
            HandleMetadata(QStringLiteral("height"), QString::number(size.height()));
        // HandleMetadata expects seconds, so a length of 4000 ms goes in as 4.000 and comes back
        // as 4000. A length of 0 is not reported and leaves the default.
        if (engine_->Length() > 0)
            HandleMetadata(QStringLiteral("duration"), QString::number(engine_->Length() / 1000.0, 'f', 3));
    } else {
        HandleStatus(QStringLiteral("NetStream.Play.StreamNotFound"));
    }
    paused_ = true;
    engine_->Seek(0);
    engine_->SetVolume(volume_ / 100.0);
    video_->setVisible(started_ && engine_->HasVideo());
    return started_;
}

void TFLVPlayer::HandleMetadata(const QString& key, const QString& value)
{
    const QString name = key.trimmed().toUpper();
    if (name == QLatin1String("WIDTH")) {
        width_ = value.trimmed().toInt();
    } else if (name == QLatin1String("HEIGHT")) {
        height_ = value.trimmed().toInt();
    } else if (name == QLatin1String("DURATION")) {
        // Text that is not a number converts to 0 and so gives the default as well.
        const qint32 ms = qint32(std::lround(value.trimmed().toDouble() * 1000));
        duration_ = ms == 0 ? kDefaultDuration : ms;
    } else {
        return;
    }
    ++reports_;
}

void TFLVPlayer::HandleStatus(const QString& code)
{
    const QString status = code.toUpper();
    if (status == QLatin1String("NETSTREAM.PLAY.STOP")) {
        if (OnPlayEnd)
            OnPlayEnd(*this);
    } else if (status == QLatin1String("NETSTREAM.PLAY.START") || status == QLatin1String("NETSTREAM.PLAY.EMPTY")) {
        // A repeated start changes nothing and adds no report.
        if (!started_) {
            started_ = true;
            ++reports_;
        }
    } else if (status == QLatin1String("NETSTREAM.FAILED") || status == QLatin1String("NETSTREAM.PLAY.FAILED") ||
               status == QLatin1String("NETSTREAM.PLAY.STREAMNOTFOUND")) {
        started_ = false;
        failed_ = true;
        // A failed stream no longer plays: the page sees its item as ended, not running.
        paused_ = true;
    }
}

void TFLVPlayer::Play()
{
    engine_->Play();
    paused_ = false;
}

void TFLVPlayer::Pause()
{
    if (!paused_) {
        paused_ = true;
        engine_->Pause();
    }
}

void TFLVPlayer::Stop()
{
    // Back at the start, while the picture shown stays until the video plays again.
    paused_ = true;
    engine_->Stop();
}

void TFLVPlayer::SeekTo(qint64 milliseconds)
{
    engine_->Seek(milliseconds);
}

qint64 TFLVPlayer::GetPlayPosition() const
{
    return engine_->Position();
}

void TFLVPlayer::SetVolume(int value)
{
    // Dividing by 656 keeps the result below 100: 65535 gives 99, and anything under 656 gives 0.
    volume_ = std::clamp(value, 0, 65535) / 656;
    engine_->SetVolume(volume_ / 100.0);
}

void TFLVPlayer::SetPlayerBounds(const QRect& bounds)
{
    bounds_ = bounds;
    // From here on resizeEvent leaves the picture where it was put.
    customBounds_ = true;
    // The picture only moves: the stream keeps playing where it was.
    video_->setGeometry(bounds_);
}

QRect TFLVPlayer::PlayerBounds() const
{
    return video_->geometry();
}

void TFLVPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!customBounds_)
        video_->setGeometry(rect());
}

void TFLVPlayer::PaintToBitmap(QImage& bitmap) const
{
    // Both sides must be known; a width alone still gives 320 x 240. The frame is stretched to
    // fill the bitmap, which stays black when the engine has none.
    const QSize size = width_ < 1 || height_ < 1 ? QSize(320, 240) : QSize(width_, height_);
    bitmap = QImage(size, QImage::Format_RGB32);
    bitmap.fill(Qt::black);
    const QImage frame = engine_->CurrentFrame();
    if (!frame.isNull()) {
        QPainter painter(&bitmap);
        painter.drawImage(bitmap.rect(), frame);
    }
}
