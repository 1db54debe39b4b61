#pragma once
#include "core/controls/forms/ControlTypes.h"
#include "platform/gui/SystemColors.h"

#include <QWidget>

class QPainter;

// Colour 1 blended towards colour 2 by amount (0 = colour 1, 255 = colour 2), channel by channel.
platform::TColor BlendColors(platform::TColor colour1, platform::TColor colour2, int amount);

// Rectangle gradients: colour 1 at the top (left) edge, colour 2 at the bottom (right) edge.
void GradientFillVertical(QPainter& dc, int x, int y, int width, int height, platform::TColor colour1,
                          platform::TColor colour2);
void GradientFillHorizontal(QPainter& dc, int x, int y, int width, int height, platform::TColor colour1,
                            platform::TColor colour2);
// An ellipse filling the rectangle, from the centre colour to the rim colour.
void GradientFillElliptical(QPainter& dc, int x, int y, int width, int height, platform::TColor centre,
                            platform::TColor rim);

// The button bar of the dialogs: a panel filled with a gradient from Color to Color2.
class TGradientPanel : public QWidget {
    Q_OBJECT
public:
    explicit TGradientPanel(QWidget* parent = nullptr);

    platform::TColor Color() const { return color_; }
    void SetColor(platform::TColor colour);
    platform::TColor Color2() const { return color2_; }
    void SetColor2(platform::TColor colour);
    bool Vertical() const { return vertical_; }
    void SetVertical(bool vertical);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    void SetBevelOuter(TBevelCut cut);
    void SetBevelInner(TBevelCut cut);
    void SetBevelWidth(int width);
    void SetBorderWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::TColor color_ = platform::clBtnFace;
    platform::TColor color2_ = platform::clBtnFace;
    bool vertical_ = true;
    QString caption_;
    TAlignment alignment_ = taCenter;
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
};
