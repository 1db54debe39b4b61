#pragma once
#include "platform/transitions/TransitionEffect.h"

namespace platform {

// Keeps the old picture until the end and then shows the new one in a single step, so the
// change happens without a blank or half-drawn screen in between.
class TFlickerFreeTransition : public TransitionEffect
{
protected:
    void Draw(double progress, QImage& frame) override;
};

}  // namespace platform
