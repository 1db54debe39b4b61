/*
 * Turns a transition number and a quality flag into a configured effect object, and lists the
 * names that go with the numbers. CreateTransitionEffect reduces the number modulo
 * kTransitionCount, lets MakeEffect choose the class and its options, and then sets the running
 * time itself. The name table and the number ranges in MakeEffect are tied by position alone, so
 * moving an entry in one means moving it in the other, and changes what a stored number stands
 * for.
 */
#include "plugins/slidane/myTransitions.h"

#include "platform/transitions/BlendTransition.h"
#include "platform/transitions/BlockTransition.h"
#include "platform/transitions/FlickerFreeTransition.h"
#include "platform/transitions/RadialTransition.h"
#include "platform/transitions/SlideTransition.h"
#include "platform/transitions/WaterfallTransition.h"

#include <algorithm>

namespace slidane {

using namespace platform;

namespace {

// The index is the transition number. A name too many does not compile, but a missing one does and
// leaves a null pointer at the end.
constexpr const char* kNames[kTransitionCount] = {
    "None", "Fade",
    "Slide Up", "Slide Left", "Slide Down", "Slide Right", "Zoom Out", "Zoom In",
    "Roll Up", "Roll Left", "Roll Down", "Roll Right",
    "Un-Roll Up", "Un-Roll Left", "Un-Roll Down", "Un-Roll Right",
    "Fuzz-Up", "Fuzz-Left", "Fuzz-Down", "Fuzz-Right",
    "Waterfall",
    "Circle Clockwise", "Circle Anticlockwise", "Circle Clockwise x2", "Circle Anticlockwise x2",
    "Circle Clockwise x4", "Circle Anticlockwise x4", "Eyes",
    "Push Up", "Push Left", "Push Down", "Push Right",
    "Horizontal Interlace", "Vertical Interlace", "Interlaced Boxes",
    "Horizontal Blinds", "Vertical Blinds", "Boxed Blinds", "Boxed Swirls",
    "Diagonal Blinds 1", "Diagonal Blinds 2",
    "Pour Up", "Pour Left", "Pour Down", "Pour Right",
    "Circle In", "Circle Out",
    "Random Block In", "Random Puzzle In", "Block Spin In", "Block Spin Out",
    "Puzzle Spin In", "Puzzle Spin Out", "Block Dual Spin", "Puzzle Dual Spin",
};

// The four directions in the order the list repeats them.
constexpr TTEEffectDirection kDirections[4] = {tedUp, tedLeft, tedDown, tedRight};

// Returns the concrete type rather than the base, so that a caller can still set fields such as
// Unroll or BandWidth before handing the effect on.
template <class Effect>
std::unique_ptr<Effect> Make(TTEEffectDirection direction)
{
    auto effect = std::make_unique<Effect>();
    effect->Direction = direction;
    return effect;
}

// Expects n already reduced below kTransitionCount. Whatever the ranges do not catch ends up as a
// block effect, so a new number needs its own range before that point.
std::unique_ptr<TransitionEffect> MakeEffect(unsigned n, bool quality)
{
    if (n == 0) {
        if (!quality)
            return nullptr;
        auto effect = std::make_unique<TFlickerFreeTransition>();
        effect->Pass2Options.DistributedTime = true;
        return effect;
    }
    if (n == 1)
        return std::make_unique<TBlendTransition>();
    if (n >= 2 && n <= 7) {
        constexpr TTEEffectDirection slides[6] = {tedUp, tedLeft, tedDown, tedRight, tedOut, tedIn};
        // Zooms are slides along the depth directions: 6 takes slides[4], tedOut, for "Zoom Out".
        return Make<TSlideTransition>(slides[n - 2]);
    }
    if (n >= 8 && n <= 15) {
        // The remainder picks the direction and the half of the range picks Unroll: 13 gives (13 -
        // 8) % 4 = 1, tedLeft, and is at least 12, hence "Un-Roll Left".
        auto effect = Make<TRollTransition>(kDirections[(n - 8) % 4]);
        effect->Unroll = n >= 12;
        effect->Size = quality ? 200 : 100;
        effect->Use3D = quality;
        return effect;
    }
    if (n >= 16 && n <= 19) {
        auto effect = Make<TWipeTransition>(kDirections[n - 16]);
        effect->BandWidth = quality ? 200 : 100;
        return effect;
    }
    if (n == 20)
        return std::make_unique<TWaterfallTransition>();
    if (n >= 21 && n <= 27) {
        // Style and SubStyle per number, 0 leaving the effect's own default
        constexpr int styles[7][2] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 2}, {3, 4}};
        auto effect = std::make_unique<TRadialTransition>();
        if (styles[n - 21][0])
            effect->Style = styles[n - 21][0];
        if (styles[n - 21][1])
            effect->SubStyle = styles[n - 21][1];
        effect->SmoothingLevel = quality ? 6 : 1;
        return effect;
    }
    if (n >= 28 && n <= 31)
        return Make<TPushTransition>(kDirections[n - 28]);
    if (n >= 32 && n <= 34) {
        auto effect = std::make_unique<TInterlacedTransition>();
        // Number 33 matches neither test and keeps the class defaults for both fields.
        if (n == 32)
            effect->SubStyle = 2;
        if (n == 34)
            effect->Style = 2;
        effect->SmoothingLevel = quality ? 3 : 1;
        return effect;
    }
    if (n >= 35 && n <= 40) {
        auto effect = std::make_unique<TFuseTransition>();
        // Even styles from 2 to 12: 35 gives 0 * 2 + 2 = 2, and 40 gives 5 * 2 + 2 = 12.
        effect->Style = int(n - 35) * 2 + 2;
        return effect;
    }
    if (n >= 41 && n <= 44)
        return Make<TDripTransition>(kDirections[n - 41]);
    if (n == 45 || n == 46) {
        auto effect = std::make_unique<TCircleTransition>();
        if (n == 45)
            effect->SubStyle = 2;
        effect->SmoothingLevel = quality ? 6 : 0;
        return effect;
    }
    // 47 to 54: blocks
    auto effect = std::make_unique<TBlockTransition>();
    // A case names just the fields it changes; the others keep the defaults of TBlockTransition,
    // so a changed default there alters several of these transitions.
    switch (n) {
    case 47: effect->Puzzle = false; effect->Dual = false; break;
    case 48: effect->Puzzle = true; break;
    case 49: effect->Style = 4; break;
    case 50: effect->Style = 4; effect->SubStyle = 2; break;
    case 51: effect->Puzzle = true; effect->Style = 4; break;
    case 52: effect->Puzzle = true; effect->Style = 4; effect->SubStyle = 2; break;
    case 53: effect->Dual = true; effect->Style = 4; break;
    default: effect->Dual = true; effect->Puzzle = true; effect->Style = 4; effect->SubStyle = 2; break;
    }
    effect->Cols = quality ? 50 : 25;
    effect->Rows = quality ? 36 : 18;
    effect->BlockWidth = 0;
    effect->BlockHeight = 0;
    return effect;
}

}  // namespace

QStringList TransitionNames()
{
    QStringList names;
    names.reserve(int(kTransitionCount));
    for (const char* name : kNames)
        names << QString::fromLatin1(name);
    return names;
}

std::unique_ptr<TransitionEffect> CreateTransitionEffect(unsigned number, int duration, bool quality)
{
    const unsigned n = number % kTransitionCount;
    // Null comes back for number 0 without quality and has to be passed on before Milliseconds is
    // written.
    std::unique_ptr<TransitionEffect> effect = MakeEffect(n, quality);
    if (!effect)
        return nullptr;
    if (n == 0)
        effect->Milliseconds = 1;
    else if (n != 20)  // the waterfall keeps its own pace
        effect->Milliseconds = std::max(10, duration);
    return effect;
}

}  // namespace slidane
