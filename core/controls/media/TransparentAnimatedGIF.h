#pragma once
#include "core/controls/items/ImageHelpers.h"
#include "core/controls/items/WindowRegion.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

// One rendered frame: its picture at the control's size, the part of the control it shows and
// the time at which it ends.
struct tTransparentInfo {
    QImage image;
    // std::nullopt for a GIF without transparency (the whole rectangle shows); otherwise the
    // frame's visible pixels, empty when the frame is wholly transparent.
    tWindowRegion region;
    int32_t endTime = 0; // milliseconds from the start of the animation
};

// An animated GIF at the size of its control with its transparent parts cut out of the control.
// All frames are composited and scaled once per load or resize; the owner calls Animate
// periodically (on the GUI thread), which only picks the frame due and shows it.
class tTransparentAnimatedGIF : public QWidget {
public:
    // Answers whether the animation starts again when it passes its end.
    using tLoopHandler = std::function<bool(tTransparentAnimatedGIF& control)>;
    // Milliseconds of a steady clock.
    using tClock = std::function<int64_t()>;

    // scalingMode: 0 plain stretch, 1 smooth stretch, 2 filter resampling. Without smooth
    // transparent scaling a transparent GIF is always stretched plainly, so its transparent
    // pixels keep their exact colour.
    tTransparentAnimatedGIF(QWidget* owner, uint8_t scalingMode, bool smoothTransparentScaling,
                            const tCropRecord* crop);
    ~tTransparentAnimatedGIF() override;

    bool LoadFromFile(const QString& fileName);
    void SetAnimating(bool animating);
    bool Animating() const { return animating_; }
    void SetLoopHandler(tLoopHandler handler) { loopHandler_ = std::move(handler); }
    void Animate();
    void ShowFrame(int index);
    void RenderFrames();
    void PaintFrame(QPainter& painter) const;
    void ResetClock();
    void SeekTo(int64_t milliseconds);
    // The play position in milliseconds: the running time while animating, else the start of the
    // frame shown.
    int64_t Position() const;
    int FrameCount() const { return int(infos_.size()); }

    int CurrentFrame() const { return currentFrame_; }
    int32_t TotalTime() const { return totalTime_; }
    const std::vector<tTransparentInfo>& FrameInfos() const { return infos_; }
    const tWindowRegion& WindowRegion() const { return region_; }
    void SetClock(tClock clock) { clock_ = std::move(clock); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Decoded;
    int64_t Now() const;
    QImage ScaleFrame(const QImage& composite, bool plain) const;

    std::unique_ptr<Decoded> picture_;
    std::vector<tTransparentInfo> infos_;
    uint8_t scalingMode_ = 0;
    tCropRecord crop_;
    int currentFrame_ = -1;
    int64_t startTime_ = 0;
    int32_t totalTime_ = 1;
    bool animating_ = false;
    tLoopHandler loopHandler_;
    int rememberedFrame_ = -1;
    bool smoothTransparentScaling_ = false;
    tWindowRegion region_;
    tClock clock_;
};
