#pragma once
#include "platform/transitions/TransitionEffect.h"

#include <vector>

namespace platform {

// The new picture slides in over the old one in Direction (Up: in from the bottom edge).
// tedOut grows the new picture from the centre outwards; tedIn shrinks the old picture into
// the centre, uncovering the new one.
class TSlideTransition : public AxisTransition
{
protected:
    void MapLines(double progress, std::vector<AxisLine>& lines) override;
    void Draw(double progress, QImage& frame) override;

private:
    void DrawZoom(double progress, QImage& frame);
    std::vector<int> m_sourceX;
};

// The new picture pushes the old one out of the frame in Direction.
class TPushTransition : public AxisTransition
{
protected:
    void MapLines(double progress, std::vector<AxisLine>& lines) override;
};

// A roll runs in Direction across the frame. Without Unroll the old picture rolls up and
// uncovers the new one; with Unroll the new picture unrolls over the old one. The roll is a
// shaded band Size pixels wide, drawn as a lit cylinder when Use3D is set.
class TRollTransition : public AxisTransition
{
public:
    bool Unroll = false;
    int Size = 100;
    bool Use3D = false;

protected:
    void MapLines(double progress, std::vector<AxisLine>& lines) override;
};

// A wipe in Direction whose edge is a soft band BandWidth pixels wide, in which the old picture
// fades into the new one.
class TWipeTransition : public AxisTransition
{
public:
    int BandWidth = 100;

protected:
    void MapLines(double progress, std::vector<AxisLine>& lines) override;
};

}  // namespace platform
