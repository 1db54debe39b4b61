#pragma once
#include "platform/transitions/TransitionEffect.h"

#include <cstdint>
#include <vector>

namespace platform {

// The new picture falls into the frame from the top, column by column, each column starting
// a little earlier or later than its neighbours like water over an edge.
class TWaterfallTransition : public TransitionEffect
{
public:
    ~TWaterfallTransition() override;

protected:
    void Setup() override;
    void Draw(double progress, QImage& frame) override;

private:
    std::vector<double> m_delay;  // per column, in progress
    std::vector<int> m_front;
    // The new picture column after column, each column's pixels from top to bottom, for the
    // banded drawing: a frame reads every column at a height of its own, which in the picture's
    // own order jumps a whole row per pixel.
    std::vector<uint32_t> m_columns;
};

// The new picture pours over the old one in Direction: a front of liquid with drips running
// ahead of it, each drip streaked with the colour at the front.
class TDripTransition : public TransitionEffect
{
public:
    TTEEffectDirection Direction = tedDown;

protected:
    void Setup() override;
    void Draw(double progress, QImage& frame) override;

private:
    std::vector<double> m_drip;  // per line across the motion, drip length in pixels
    double m_longestDrip = 0.0;
    std::vector<int> m_tip;
};

}  // namespace platform
