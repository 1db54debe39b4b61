#include "core/controls/media/TransparentAnimatedGIF.h"

#include "platform/imaging/GifDecoder.h"
#include "platform/imaging/Resampler.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <cstdlib>

struct tTransparentAnimatedGIF::Decoded {
    platform::GifPicture gif;
};

namespace {

// Shorter intervals are raised to the period at which the player animates.
constexpr int32_t kMinimumInterval = 20;

int64_t SteadyMilliseconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

}  // namespace

tTransparentAnimatedGIF::tTransparentAnimatedGIF(QWidget* owner, uint8_t scalingMode, bool smoothTransparentScaling,
                                                 const tCropRecord* crop)
    : QWidget(owner),
      picture_(std::make_unique<Decoded>()),
      scalingMode_(scalingMode),
      crop_(crop ? *crop : tCropRecord()),
      smoothTransparentScaling_(smoothTransparentScaling)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

tTransparentAnimatedGIF::~tTransparentAnimatedGIF() = default;

int64_t tTransparentAnimatedGIF::Now() const
{
    return clock_ ? clock_() : SteadyMilliseconds();
}

bool tTransparentAnimatedGIF::LoadFromFile(const QString& fileName)
{
    currentFrame_ = -1;
    infos_.clear();
    picture_->gif = platform::GifPicture();
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        if (!platform::DecodeGif(file.readAll(), picture_->gif))
            return false;
        RenderFrames();
        if (infos_.empty() && width() > 0 && height() > 0)
            return false;
        startTime_ = Now();
        Animate();
        return true;
    } catch (...) {
        infos_.clear();
        currentFrame_ = -1;
        return false;
    }
}

void tTransparentAnimatedGIF::SetAnimating(bool animating)
{
    animating_ = animating;
    rememberedFrame_ = currentFrame_;
}

void tTransparentAnimatedGIF::Animate()
{
    if (!animating_)
        return;
    int64_t t = Now() - startTime_;
    if (t > totalTime_) {
        if (!loopHandler_) {
            t %= totalTime_;
        } else if (loopHandler_(*this)) {
            startTime_ = Now();
            t = 0;
        } else {
            animating_ = false;
        }
    }
    int frame = 0;
    for (size_t i = 0; i < infos_.size(); ++i)
        if (infos_[i].endTime > t) {
            frame = int(i);
            break;
        }
    ShowFrame(frame);
}

void tTransparentAnimatedGIF::ShowFrame(int index)
{
    if (index == currentFrame_ || infos_.empty())
        return;
    index %= int(infos_.size());
    if (index < 0)
        index += int(infos_.size());
    currentFrame_ = index;
    region_ = infos_[size_t(index)].region;
    ApplyWindowRegion(*this, region_);
    update();
}

QImage tTransparentAnimatedGIF::ScaleFrame(const QImage& composite, bool plain) const
{
    const QRect source = crop_.cropOn != 0 || crop_.left || crop_.top || crop_.right || crop_.bottom
                             ? QRect(crop_.left, crop_.top, composite.width() - crop_.left - crop_.right,
                                     composite.height() - crop_.top - crop_.bottom)
                             : composite.rect();
    const QImage cut = source == composite.rect() ? composite : composite.copy(source);
    const QSize target = size();
    const int mode = plain ? 0 : scalingMode_;
    if (mode == 2 && (std::abs(target.width() - cut.width()) >= 16 || std::abs(target.height() - cut.height()) >= 16))
        return platform::Resample(cut, target.width(), target.height(), platform::ResampleFilter::Bell)
            .convertToFormat(QImage::Format_RGB32);
    return cut.scaled(target, Qt::IgnoreAspectRatio,
                      mode == 1 ? Qt::SmoothTransformation : Qt::FastTransformation);
}

void tTransparentAnimatedGIF::RenderFrames()
{
    infos_.clear();
    const platform::GifPicture& gif = picture_->gif;
    if (gif.frames.empty() || width() <= 0 || height() <= 0)
        return;

    // The GIF counts as transparent when any frame has a transparent colour; the first one
    // found stands for the whole picture.
    bool transparent = false;
    QRgb gifTransparent = 0;
    for (const auto& f : gif.frames)
        if (f.hasTransparency) {
            transparent = true;
            gifTransparent = f.transparentColour;
            break;
        }
    auto frameKey = [&](size_t i) {
        const auto& f = gif.frames[i];
        return f.hasTransparency ? f.transparentColour : gifTransparent;
    };

    QImage composite(gif.screen, QImage::Format_RGB32);
    if (composite.isNull())
        return; // a logical screen too large to hold: no frames
    composite.fill(transparent ? gifTransparent : gif.backgroundColour);
    totalTime_ = 1;
    int32_t running = 0;
    const bool sameSize = composite.size() == size();
    const bool plainOnly = transparent && !smoothTransparentScaling_;
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        const auto& frame = gif.frames[i];
        const QImage before = composite;
        {
            QPainter p(&composite);
            p.drawImage(frame.rect.topLeft(), frame.image); // transparent pixels have alpha 0
        }
        tTransparentInfo info;
        info.image = sameSize ? composite : ScaleFrame(composite, plainOnly);
        const int32_t interval = std::max(kMinimumInterval, int32_t(frame.delayMs));
        totalTime_ += interval;
        running += interval;
        info.endTime = running;
        if (transparent) {
            // The mask keeps exact colours even when the frame itself was smoothed.
            const QImage mask = sameSize ? composite : (plainOnly ? info.image : ScaleFrame(composite, true));
            const uint32_t key = uint32_t(qRed(frameKey(i))) | (uint32_t(qGreen(frameKey(i))) << 8)
                               | (uint32_t(qBlue(frameKey(i))) << 16);
            // A wholly transparent frame shows nothing, not a rectangle in the transparent colour.
            info.region = BitmapToRegion(mask, key);
        }
        infos_.push_back(std::move(info));
        switch (frame.disposal) {
        case 2:
            composite.fill(transparent ? frameKey((i + 1) % gif.frames.size()) : gif.backgroundColour);
            break;
        case 3:
            composite = before;
            break;
        default:
            break;
        }
    }
    currentFrame_ = -1;
    ShowFrame(0);
}

void tTransparentAnimatedGIF::PaintFrame(QPainter& painter) const
{
    if (currentFrame_ >= 0 && currentFrame_ < int(infos_.size()))
        painter.drawImage(0, 0, infos_[size_t(currentFrame_)].image);
    else
        painter.fillRect(rect(), Qt::black);
}

void tTransparentAnimatedGIF::ResetClock()
{
    startTime_ = Now();
}

void tTransparentAnimatedGIF::SeekTo(int64_t milliseconds)
{
    startTime_ = Now() - milliseconds;
    const bool was = animating_;
    animating_ = true;
    Animate();
    animating_ = was;
}

int64_t tTransparentAnimatedGIF::Position() const
{
    if (infos_.empty())
        return 0;
    if (animating_)
        return (Now() - startTime_) % totalTime_;
    return currentFrame_ > 0 ? infos_[size_t(currentFrame_ - 1)].endTime : 0;
}

void tTransparentAnimatedGIF::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintFrame(p);
}

void tTransparentAnimatedGIF::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int shown = currentFrame_;
    RenderFrames();
    currentFrame_ = -1;
    ShowFrame(shown < 0 ? 0 : shown);
}
