#pragma once
#include "platform/transitions/TransitionEffect.h"

#include <QStringList>

#include <memory>

namespace slidane {

// Number of transitions; every stored transition number is taken modulo this.
constexpr unsigned kTransitionCount = 55;

// The transition names by number (position = the number stored in pages and slides).
QStringList TransitionNames();

// A new, unprepared effect for a transition number (taken modulo kTransitionCount) running for
// duration milliseconds (at least 10). quality picks the finer settings of the effects that
// have them. Number 0 gives no effect without quality (the new picture shows at once) and an
// effect of 1 ms that changes the picture in a single step with it.
std::unique_ptr<platform::TransitionEffect> CreateTransitionEffect(unsigned number, int duration, bool quality);

}  // namespace slidane
