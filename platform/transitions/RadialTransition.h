#pragma once
#include "platform/transitions/TransitionEffect.h"

namespace platform {

// Clock wipes: a hand sweeps round the centre from twelve o'clock and uncovers the new picture.
// Style: 1 one hand, 2 two opposite hands, 3 four hands. SubStyle: 1 clockwise,
// 2 anticlockwise, 4 "eyes" (two centres side by side, the left one clockwise, the right one
// anticlockwise). SmoothingLevel softens the hand's edge, 0 leaves it hard.
class TRadialTransition : public MaskTransition
{
public:
    int Style = 1;
    int SubStyle = 1;
    int SmoothingLevel = 1;

protected:
    int BuildKeys(std::vector<uint16_t>& keys, int width, int height) override;
    double Softness() const override;
};

// A circle round the centre. Out (SubStyle 1): the new picture grows in a circle from the
// centre. In (SubStyle 2): the old picture shrinks into the centre. SmoothingLevel softens
// the circle's edge, 0 leaves it hard.
class TCircleTransition : public MaskTransition
{
public:
    int SubStyle = 1;
    int SmoothingLevel = 0;

protected:
    int BuildKeys(std::vector<uint16_t>& keys, int width, int height) override;
    double Softness() const override { return m_softness; }

private:
    double m_softness = 0.0;
};

// Interlaced wipes: the frame is cut into strips that wipe in turn from opposite sides.
// SubStyle 1 (Style 1): vertical strips, alternately from the top and the bottom.
// SubStyle 2: horizontal strips, alternately from the left and the right.
// Style 2: a board of boxes, alternately from the left and the right.
// SmoothingLevel softens the wiping edges, 0 leaves them hard.
class TInterlacedTransition : public MaskTransition
{
public:
    int Style = 1;
    int SubStyle = 1;
    int SmoothingLevel = 1;

protected:
    int BuildKeys(std::vector<uint16_t>& keys, int width, int height) override;
    double Softness() const override { return m_softness; }

private:
    double m_softness = 0.0;
};

// Blinds: the frame is cut into equal slats or boxes which all open at once.
// Style 1, 2: horizontal slats; 3, 4: vertical slats; 5, 6: boxes opening from their centre;
// 7, 8: boxes swept round their centre; 9, 10 and 11, 12: diagonal slats of either slope.
class TFuseTransition : public MaskTransition
{
public:
    int Style = 1;

protected:
    int BuildKeys(std::vector<uint16_t>& keys, int width, int height) override;
};

}  // namespace platform
