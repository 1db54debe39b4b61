/*
 * A widget that plays one movie or sound through the media engine and paints only what the picture
 * does not cover. SetFileName closes the old movie and opens the new one; OpenMovie records size
 * and length, and LayoutMovie turns the size into the rectangle of the video widget and an offset
 * that paintEvent uses for the bars. Playing, stopping and seeking do nothing without a movie and
 * throw when the engine refuses. At the end EndOfMovie rewinds or pauses, then tells the owner
 * through OnStop.
 */
#include "core/controls/media/QTMovie.h"

#include "platform/media/MediaEngine.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <stdexcept>

// 0 means no error and gives an empty text; a code outside the table gives Unknown error. The
// entries are read as UTF-8 because some hold typographic apostrophes.
QString QuickTimeErrorText(int code)
{
    if (code == 0)
        return {};
    static const struct {
        int code;
        const char* text;
    } texts[] = {
        {-2000, "Cannot use this data reference"},
        {-2001, "Problem with this image description"},
        {-2002, "Movie file corrupted"},
        {-2003, "Cannot locate this handler"},
        {-2004, "Cannot open this handler"},
        {-2005, "Component cannot accommodate this data"},
        {-2006, "Media has no media handler"},
        {-2007, "Media has no data handler"},
        {-2008, "This media is corrupted or invalid"},
        {-2009, "This track is corrupted or invalid"},
        {-2010, "This movie is corrupted or invalid"},
        {-2011, "This sample table is corrupted or invalid"},
        {-2012, "This data reference is invalid"},
        {-2013, "This handler is invalid"},
        {-2014, "This duration value is invalid"},
        {-2015, "This time value is invalid"},
        {-2016, "Cannot write to this movie file"},
        {-2017, "The track’s edit list is corrupted"},
        {-2018, "These media don’t match"},
        {-2019, "Your progress procedure returned an error"},
        {-2020, "You haven’t initialized the Movie Toolbox"},
        {-2021, "Cannot locate this file"},
        {-2022, "Error trying to create a single-fork file. This occurs when the file already exists."},
        {-2023, "This edit state is invalid"},
        {-2024, "This edit state is not valid for this movie"},
        {-2025, "Movie or track has been disposed"},
        {-2026, "Cannot locate this user data item"},
        {-2027, "Maximum size must be larger"},
        {-2028, "This track index value is not valid"},
        {-2029, "Cannot locate a track with this ID value"},
        {-2030, "This track is not in this movie"},
        {-2031, "This time value is outside of this track"},
        {-2032, "This time value is outside of this media"},
        {-2033, "This edit index value is not valid"},
        {-2034, "Internal error"},
        {-2035, "Cannot enable this track"},
        {-2036, "Specified rectangle has invalid coordinates"},
        {-2037, "There is no sample with this sample number"},
        {-2038, "There is no chunk with this chunk number"},
        {-2039, "Sample description index value invalid"},
        {-2040, "The chunk cache is corrupted"},
        {-2041, "This sample description is invalid or corrupted"},
        {-2042, "Cannot read from this data source"},
        {-2043, "Cannot write to this data source"},
        {-2044, "Data source is already open for write"},
        {-2045, "You have already closed this data source"},
        {-2046, "End of data"},
        {-2047, "No data reference value found"},
        {-2048, "Toolbox cannot find a movie in the movie file"},
        {-2049, "Invalid data reference"},
    };
    for (const auto& entry : texts)
        if (entry.code == code)
            return QString::fromUtf8(entry.text);
    return QStringLiteral("Unknown error");
}

TQTMovie::TQTMovie(QWidget* owner) : QWidget(owner), engine_(std::make_unique<platform::MediaEngine>())
{
    // Qt then does not clear the widget before paintEvent, so paintEvent has to fill every part
    // the picture leaves free.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(50, 50);
    engine_->OnEnd = [this] { EndOfMovie(); };
}

TQTMovie::~TQTMovie()
{
    CloseMovie();
}

bool TQTMovie::IsQuickTimeAvailable()
{
    const bool available = platform::InitGStreamer();
    if (!available && OnQuickTimeNotAvailable)
        OnQuickTimeNotAvailable(*this);
    return available;
}

bool TQTMovie::HasMovie() const
{
    return engine_->IsOpen();
}

bool TQTMovie::IsPlaying() const
{
    return engine_->IsPlaying();
}

void TQTMovie::SetFileName(const QString& name)
{
    if (!IsQuickTimeAvailable())
        return;
    // CloseMovie clears the name, and it is set again only after OpenMovie returns. If that
    // throws, the widget is left with no file name. An empty name just closes the movie.
    CloseMovie();
    update();
    if (!name.isEmpty()) {
        OpenMovie(name);
        fileName_ = name;
    }
}

void TQTMovie::SetKeepScale(bool on)
{
    if (!IsQuickTimeAvailable())
        return;
    keepScale_ = on;
    LayoutMovie();
    update();
}

void TQTMovie::SetLooping(bool on)
{
    looping_ = on;
    engine_->SetLoop(on);
}

void TQTMovie::SetColor(const QColor& colour)
{
    colour_ = colour;
    update();
}

void TQTMovie::OpenMovie(const QString& name)
{
    if (!engine_->Open(name))
        throw std::runtime_error("Error opening movie file");
    const QSize size = engine_->VideoSize();
    hasPicture_ = engine_->HasVideo() && size.width() > 0;
    // A sound gets 0 x 0, so LayoutMovie keeps the whole client area and paintEvent fills it with
    // the colour.
    natural_ = hasPicture_ ? size : QSize(0, 0);
    duration_ = engine_->Length();
    engine_->SetVolume(std::max(0, preferredVolume_) / 256.0);
    if (hasPicture_) {
        video_ = engine_->VideoWidget(this);
        video_->show();
    }
    LayoutMovie();
}

void TQTMovie::CloseMovie()
{
    fileName_.clear();
    hasPicture_ = false;
    natural_ = QSize();
    duration_ = 0;
    engine_->Close();
    if (video_)
        video_->hide();
}

void TQTMovie::Play()
{
    if (!HasMovie())
        return;
    if (!engine_->Play())
        throw std::runtime_error(QuickTimeErrorText(-2010).toStdString());
}

// This pauses the engine and keeps the position; going back to the start is left to Rewind, which
// calls the engine's Stop.
void TQTMovie::Stop()
{
    if (!HasMovie())
        return;
    if (!engine_->Pause())
        throw std::runtime_error(QuickTimeErrorText(-2010).toStdString());
}

void TQTMovie::Rewind()
{
    if (!HasMovie())
        return;
    // The picture shown stays until the movie plays again.
    if (!engine_->Stop())
        throw std::runtime_error(QuickTimeErrorText(-2015).toStdString());
}

qint64 TQTMovie::GetPosition() const
{
    return HasMovie() ? engine_->Position() : 0;
}

void TQTMovie::SetPosition(qint64 time)
{
    if (HasMovie() && !engine_->Seek(time))
        throw std::runtime_error(QuickTimeErrorText(-2015).toStdString());
}

void TQTMovie::SetVolume(int volume)
{
    // Negative values are kept as the preferred volume but sound as silence: -100 stays -100 while
    // the engine gets 0, and 128 gives 0.5.
    preferredVolume_ = std::clamp(volume, -256, 256);
    engine_->SetVolume(std::max(0, preferredVolume_) / 256.0);
}

void TQTMovie::EndOfMovie()
{
    // A looping movie never gets here: the engine starts it again itself. A movie that rewinds
    // goes back to its start behind its last picture, which stays shown until it plays again.
    if (autoRewind_)
        engine_->Stop();
    else
        engine_->Pause();
    // Called last, so that a movie started again from OnStop is not stopped or paused by the lines
    // above.
    if (OnStop)
        OnStop(*this);
}

// offset_ is above 0 for bars at the sides, below 0 for bars at top and bottom, and 0 when the
// whole client area is used.
void TQTMovie::LayoutMovie()
{
    const QRect client = rect();
    box_ = client;
    offset_ = 0;
    if (keepScale_ && hasPicture_ && natural_.width() > 0 && natural_.height() > 0) {
        const int l = client.left(), t = client.top();
        const int r = client.left() + client.width(), b = client.top() + client.height();
        // 64 bits keep the products below from overflowing.
        const qint64 w = r - l, h = b - t;
        // Compares the two shapes without dividing. A 160 x 120 movie in a 200 x 100 panel gives
        // 16000 < 24000, so the height decides: the width becomes 133, the offset 34, and the
        // picture covers x from 34 to 166. The + 1 rounds half the spare width up; rounded down,
        // the right bar would leave one column unpainted.
        if (h * natural_.width() < w * natural_.height()) {
            const int scaled = int(h * natural_.width() / natural_.height());
            offset_ = (r + 1 - l - scaled) / 2;
            box_ = QRect(QPoint(l + offset_, t), QPoint(l + offset_ + scaled - 1, b - 1));
        } else {
            const int scaled = int(w * natural_.height() / natural_.width());
            offset_ = -((b + 1 - t - scaled) / 2);
            box_ = QRect(QPoint(l, t - offset_), QPoint(r - 1, t - offset_ + scaled - 1));
        }
    }
    if (video_)
        video_->setGeometry(box_);
}

void TQTMovie::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutMovie();
}

void TQTMovie::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!HasMovie() || !hasPicture_) {
        painter.fillRect(rect(), colour_);
        return;
    }
    if (!keepScale_)
        return;
    if (offset_ < 0) {
        painter.fillRect(QRect(0, 0, width(), -offset_), colour_);
        // -offset_ is the height of a bar. A 100 x 200 panel with a 160 x 120 movie has offset
        // -63, so this bar starts at 137.
        painter.fillRect(QRect(0, height() + offset_, width(), -offset_), colour_);
    } else if (offset_ > 0) {
        painter.fillRect(QRect(0, 0, offset_, height()), colour_);
        painter.fillRect(QRect(width() - offset_, 0, offset_, height()), colour_);
    }
}
