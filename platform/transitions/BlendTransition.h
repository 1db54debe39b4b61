#pragma once
#include "platform/transitions/TransitionEffect.h"

namespace platform {

// Fades the old picture into the new one.
class TBlendTransition : public TransitionEffect
{
protected:
    void Draw(double progress, QImage& frame) override;
};

}  // namespace platform
