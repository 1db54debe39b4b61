/*
 * Checks the transition factory against a hand-kept table of names, classes and settings, then
 * draws frames with the effects it makes. The factory tests create effects and look at their
 * fields, partly through Read and ClassOf; the drawing tests call Prepare once with two pictures
 * and then RenderFrame at chosen progress values. Frames are judged without stored images: by a
 * colour sum shared by both pictures, by their distance from the old and the new one, and by
 * comparing two ways of drawing the same frame. The noise pictures come from fixed seeds, so a
 * failure can be repeated with the same input.
 */
#include "plugins/slidane/myTransitions.h"

#include "platform/transitions/BlendTransition.h"
#include "platform/transitions/BlockTransition.h"
#include "platform/transitions/FlickerFreeTransition.h"
#include "platform/transitions/RadialTransition.h"
#include "platform/transitions/SlideTransition.h"
#include "platform/transitions/WaterfallTransition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <typeindex>
#include <typeinfo>

using namespace platform;
using namespace slidane;

namespace {

// One label per effect class, so that the table can name classes as plain constants; ClassOf
// translates them. None stands for number 0 alone, which the first test handles separately because
// that number gives a FlickerFree effect with quality and nothing without.
enum Kind { None, FlickerFree, Blend, Slide, Roll, Wipe, Waterfall, Radial, Push, Interlaced, Fuse, Drip, Circle, Block };

// Holds what the finished object should contain, class defaults included: number 21 expects style
// 1 and subStyle 1 although the factory sets neither. A 0 goes with fields that Read does not
// fetch for that class, such as the style of a circle, so a row and Read have to be changed
// together.
struct Expected {
    const char* name;
    Kind kind;
    TTEEffectDirection direction;  // tedNone where the effect has none
    int style;                     // 0 where not set
    int subStyle;
    bool flag1;  // Unroll for rolls, Puzzle for blocks
    bool flag2;  // Dual for blocks
};

// The whole list: name, effect and the settings that tell the effects of one class apart.
const Expected kList[kTransitionCount] = {
    {"None", None, tedNone, 0, 0, false, false},
    {"Fade", Blend, tedNone, 0, 0, false, false},
    {"Slide Up", Slide, tedUp, 0, 0, false, false},
    {"Slide Left", Slide, tedLeft, 0, 0, false, false},
    {"Slide Down", Slide, tedDown, 0, 0, false, false},
    {"Slide Right", Slide, tedRight, 0, 0, false, false},
    {"Zoom Out", Slide, tedOut, 0, 0, false, false},
    {"Zoom In", Slide, tedIn, 0, 0, false, false},
    {"Roll Up", Roll, tedUp, 0, 0, false, false},
    {"Roll Left", Roll, tedLeft, 0, 0, false, false},
    {"Roll Down", Roll, tedDown, 0, 0, false, false},
    {"Roll Right", Roll, tedRight, 0, 0, false, false},
    {"Un-Roll Up", Roll, tedUp, 0, 0, true, false},
    {"Un-Roll Left", Roll, tedLeft, 0, 0, true, false},
    {"Un-Roll Down", Roll, tedDown, 0, 0, true, false},
    {"Un-Roll Right", Roll, tedRight, 0, 0, true, false},
    {"Fuzz-Up", Wipe, tedUp, 0, 0, false, false},
    {"Fuzz-Left", Wipe, tedLeft, 0, 0, false, false},
    {"Fuzz-Down", Wipe, tedDown, 0, 0, false, false},
    {"Fuzz-Right", Wipe, tedRight, 0, 0, false, false},
    {"Waterfall", Waterfall, tedNone, 0, 0, false, false},
    {"Circle Clockwise", Radial, tedNone, 1, 1, false, false},
    {"Circle Anticlockwise", Radial, tedNone, 1, 2, false, false},
    {"Circle Clockwise x2", Radial, tedNone, 2, 1, false, false},
    {"Circle Anticlockwise x2", Radial, tedNone, 2, 2, false, false},
    {"Circle Clockwise x4", Radial, tedNone, 3, 1, false, false},
    {"Circle Anticlockwise x4", Radial, tedNone, 3, 2, false, false},
    {"Eyes", Radial, tedNone, 3, 4, false, false},
    {"Push Up", Push, tedUp, 0, 0, false, false},
    {"Push Left", Push, tedLeft, 0, 0, false, false},
    {"Push Down", Push, tedDown, 0, 0, false, false},
    {"Push Right", Push, tedRight, 0, 0, false, false},
    {"Horizontal Interlace", Interlaced, tedNone, 1, 2, false, false},
    {"Vertical Interlace", Interlaced, tedNone, 1, 1, false, false},
    {"Interlaced Boxes", Interlaced, tedNone, 2, 1, false, false},
    {"Horizontal Blinds", Fuse, tedNone, 2, 0, false, false},
    {"Vertical Blinds", Fuse, tedNone, 4, 0, false, false},
    {"Boxed Blinds", Fuse, tedNone, 6, 0, false, false},
    {"Boxed Swirls", Fuse, tedNone, 8, 0, false, false},
    {"Diagonal Blinds 1", Fuse, tedNone, 10, 0, false, false},
    {"Diagonal Blinds 2", Fuse, tedNone, 12, 0, false, false},
    {"Pour Up", Drip, tedUp, 0, 0, false, false},
    {"Pour Left", Drip, tedLeft, 0, 0, false, false},
    {"Pour Down", Drip, tedDown, 0, 0, false, false},
    {"Pour Right", Drip, tedRight, 0, 0, false, false},
    {"Circle In", Circle, tedNone, 0, 2, false, false},
    {"Circle Out", Circle, tedNone, 0, 1, false, false},
    {"Random Block In", Block, tedNone, 1, 1, false, false},
    {"Random Puzzle In", Block, tedNone, 1, 1, true, false},
    {"Block Spin In", Block, tedNone, 4, 1, false, false},
    {"Block Spin Out", Block, tedNone, 4, 2, false, false},
    {"Puzzle Spin In", Block, tedNone, 4, 1, true, false},
    {"Puzzle Spin Out", Block, tedNone, 4, 2, true, false},
    {"Block Dual Spin", Block, tedNone, 4, 1, false, true},
    {"Puzzle Dual Spin", Block, tedNone, 4, 2, true, true},
};

// The result is compared for equality with the run-time class of an effect, so an object of a
// derived class would not pass for its base. None gives typeid(void), which no effect object can
// have. Without a default label, compilers can warn when a new Kind has no case here.
std::type_index ClassOf(Kind kind)
{
    switch (kind) {
    case FlickerFree: return typeid(TFlickerFreeTransition);
    case Blend: return typeid(TBlendTransition);
    case Slide: return typeid(TSlideTransition);
    case Roll: return typeid(TRollTransition);
    case Wipe: return typeid(TWipeTransition);
    case Waterfall: return typeid(TWaterfallTransition);
    case Radial: return typeid(TRadialTransition);
    case Push: return typeid(TPushTransition);
    case Interlaced: return typeid(TInterlacedTransition);
    case Fuse: return typeid(TFuseTransition);
    case Drip: return typeid(TDripTransition);
    case Circle: return typeid(TCircleTransition);
    case Block: return typeid(TBlockTransition);
    case None: break;
    }
    return typeid(void);
}

// The settings that the table above names, read back from whichever effect it is.
struct Settings {
    // The initial values equal the table's entries for settings an effect does not have. A field
    // that no branch of Read fills therefore compares equal to tedNone, 0 or false.
    TTEEffectDirection direction = tedNone;
    int style = 0;
    int subStyle = 0;
    bool flag1 = false;
    bool flag2 = false;
};

// Tries the casts one after the other instead of stopping at the first match, because one object
// can satisfy two of them: a roll gives its direction through AxisTransition and its Unroll flag
// through TRollTransition. A cast to a class the object does not have gives null and leaves the
// fields alone. Settings that depend on quality, such as Size or SmoothingLevel, are left out,
// which lets callers compare effects made with different quality.
Settings Read(TransitionEffect& e)
{
    Settings s;
    if (auto* a = dynamic_cast<AxisTransition*>(&e))
        s.direction = a->Direction;
    if (auto* d = dynamic_cast<TDripTransition*>(&e))
        s.direction = d->Direction;
    if (auto* r = dynamic_cast<TRollTransition*>(&e))
        s.flag1 = r->Unroll;
    // The comma joins both assignments into the single statement the if governs, where r is still
    // in scope.
    if (auto* r = dynamic_cast<TRadialTransition*>(&e))
        s.style = r->Style, s.subStyle = r->SubStyle;
    if (auto* i = dynamic_cast<TInterlacedTransition*>(&e))
        s.style = i->Style, s.subStyle = i->SubStyle;
    if (auto* f = dynamic_cast<TFuseTransition*>(&e))
        s.style = f->Style;
    if (auto* c = dynamic_cast<TCircleTransition*>(&e))
        s.subStyle = c->SubStyle;
    if (auto* b = dynamic_cast<TBlockTransition*>(&e))
        s.style = b->Style, s.subStyle = b->SubStyle, s.flag1 = b->Puzzle, s.flag2 = b->Dual;
    return s;
}

}  // namespace

TEST(Transitions, EveryNumberHasItsNameAndEffect)
{
    const QStringList names = TransitionNames();
    // ASSERT and not EXPECT, since the loop indexes names with every number up to
    // kTransitionCount.
    ASSERT_EQ(names.size(), int(kTransitionCount));
    for (unsigned n = 0; n < kTransitionCount; ++n) {
        const Expected& x = kList[n];
        SCOPED_TRACE(testing::Message() << n << " " << x.name);
        EXPECT_EQ(names[int(n)], QString::fromLatin1(x.name));
        // Both runs are held against the same row: quality may change how finely an effect draws,
        // but not its class, direction, style or flags. Number 0 is the exception and leaves the
        // loop body early.
        for (bool quality : {false, true}) {
            auto effect = CreateTransitionEffect(n, 700, quality);
            if (x.kind == None) {
                // none without quality; with it, a one-step change
                if (!quality) {
                    EXPECT_EQ(effect, nullptr);
                    continue;
                }
                ASSERT_NE(effect, nullptr);
                EXPECT_EQ(std::type_index(typeid(*effect)), ClassOf(FlickerFree));
                continue;
            }
            // Stops the test on null, because the lines after it dereference the effect.
            ASSERT_NE(effect, nullptr);
            // The typeid of a dereferenced polymorphic object names its run-time class, not
            // TransitionEffect, the type the pointer is declared with.
            EXPECT_EQ(std::type_index(typeid(*effect)), ClassOf(x.kind));
            const Settings s = Read(*effect);
            EXPECT_EQ(s.direction, x.direction);
            EXPECT_EQ(s.style, x.style);
            EXPECT_EQ(s.subStyle, x.subStyle);
            EXPECT_EQ(s.flag1, x.flag1);
            EXPECT_EQ(s.flag2, x.flag2);
        }
    }
}

TEST(Transitions, FactoryTakesTheNumberModuloAndAMinimumDuration)
{
    // sameAs is the reduced number whose effect this one has to equal. In a row with exists false,
    // milliseconds and sameAs are not looked at.
    struct Case { unsigned number; int duration; bool quality; bool exists; int milliseconds; unsigned sameAs; };
    // The large numbers wrap as 109 - 55 = 54 and 75 - 55 = 20, and 4294967295, the top of a
    // 32-bit unsigned, leaves 25. The rows for the waterfall expect 1000 ms for durations of 0 and
    // 7000 alike, because the factory does not touch the time its class starts with.
    const Case cases[] = {
        {57, 300, false, true, 300, 2},        // 57 is "Slide Up" again
        {55, 300, false, false, 0, 0},         // 55 is "None": no effect
        {55, 300, true, true, 1, 0},           // ... with quality one of 1 ms, whatever the duration
        {0, 5000, true, true, 1, 0},
        {109, 300, false, true, 300, 54},
        {4294967295u, 300, false, true, 300, 4294967295u % 55},
        {1, 0, false, true, 10, 1},            // durations below 10 ms become 10 ms
        {1, 9, false, true, 10, 1},
        {1, -400, false, true, 10, 1},
        {1, 10, false, true, 10, 1},
        {3, 2500, true, true, 2500, 3},
        {20, 0, false, true, 1000, 20},        // the waterfall keeps its own pace
        {20, 7000, true, true, 1000, 20},
        {75, 7000, false, true, 1000, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " " << c.duration << " " << c.quality);
        auto effect = CreateTransitionEffect(c.number, c.duration, c.quality);
        ASSERT_EQ(effect != nullptr, c.exists);
        // Rows that rightly give no effect are finished here; the comparisons below need an
        // object.
        if (!effect)
            continue;
        EXPECT_EQ(effect->Milliseconds, c.milliseconds);
        // Made with quality even when the row has none, because sameAs can be 0 and that number
        // yields an object only with quality. The mismatch does no harm, as Read skips the
        // settings quality changes.
        auto reference = CreateTransitionEffect(c.sameAs, 300, true);
        EXPECT_EQ(std::type_index(typeid(*effect)), std::type_index(typeid(*reference)));
        const Settings a = Read(*effect), b = Read(*reference);
        EXPECT_EQ(a.direction, b.direction);
        EXPECT_EQ(a.style, b.style);
        EXPECT_EQ(a.subStyle, b.subStyle);
        EXPECT_EQ(a.flag1, b.flag1);
        EXPECT_EQ(a.flag2, b.flag2);
    }
    // Checked by itself because Settings has no field for this option.
    EXPECT_TRUE(CreateTransitionEffect(0, 100, true)->Pass2Options.DistributedTime);
}

// The loops repeat the number ranges in which MakeEffect consults quality, apart from number 0,
// whose null or non-null result the tests above cover. A range that starts or stops depending on
// quality has to be changed here too.
TEST(Transitions, QualityPicksTheFinerSettings)
{
    for (bool q : {false, true}) {
        SCOPED_TRACE(q ? "quality" : "plain");
        for (unsigned n = 8; n <= 15; ++n) {
            auto effect = CreateTransitionEffect(n, 500, q);
            // The pointer form of the cast gives null for a wrong class, so it needs the ASSERT
            // below before the fields are read.
            auto* roll = dynamic_cast<TRollTransition*>(effect.get());
            ASSERT_NE(roll, nullptr);
            EXPECT_EQ(roll->Size, q ? 200 : 100);
            EXPECT_EQ(roll->Use3D, q);
        }
        for (unsigned n = 16; n <= 19; ++n) {
            auto effect = CreateTransitionEffect(n, 500, q);
            // The reference form throws std::bad_cast for a wrong class, which GoogleTest reports
            // as a failure, so no separate check is needed.
            EXPECT_EQ(dynamic_cast<TWipeTransition&>(*effect).BandWidth, q ? 200 : 100);
        }
        for (unsigned n = 21; n <= 27; ++n) {
            auto effect = CreateTransitionEffect(n, 500, q);
            EXPECT_EQ(dynamic_cast<TRadialTransition&>(*effect).SmoothingLevel, q ? 6 : 1);
        }
        for (unsigned n = 32; n <= 34; ++n) {
            auto effect = CreateTransitionEffect(n, 500, q);
            EXPECT_EQ(dynamic_cast<TInterlacedTransition&>(*effect).SmoothingLevel, q ? 3 : 1);
        }
        for (unsigned n = 45; n <= 46; ++n) {
            auto effect = CreateTransitionEffect(n, 500, q);
            EXPECT_EQ(dynamic_cast<TCircleTransition&>(*effect).SmoothingLevel, q ? 6 : 0);
        }
        for (unsigned n = 47; n <= 54; ++n) {
            auto effect = CreateTransitionEffect(n, 500, q);
            auto& blocks = dynamic_cast<TBlockTransition&>(*effect);
            EXPECT_EQ(blocks.Cols, q ? 50 : 25);
            EXPECT_EQ(blocks.Rows, q ? 36 : 18);
            EXPECT_EQ(blocks.BlockWidth, 0);
            EXPECT_EQ(blocks.BlockHeight, 0);
        }
    }
}

namespace {

// Pictures whose every colour has r + g + b = 255, so any frame drawn from them - moved,
// scaled or mixed - keeps that sum; rolls may darken it.
QImage Picture(bool pattern, bool isNew, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            QRgb c = isNew ? qRgb(0, 0, 255) : qRgb(255, 0, 0);
            // Cells 3 wide and 4 high alternate, and every seventh column is coloured regardless,
            // which breaks up the regular grid. At y = 0, x = 3 gives 1 + 0, odd, and takes the
            // second colour; x = 7 gives 2, even, but is a multiple of 7 and takes it too; x = 4
            // keeps the first.
            if (pattern && ((x / 3 + y / 4) % 2 == 1 || x % 7 == 0))
                c = isNew ? qRgb(0, 128, 127) : qRgb(0, 255, 0);
            image.setPixel(x, y, c);
        }
    }
    return image;
}

// How far frame lies from a towards b: the mean difference per channel over theirs.
double Distance(const QImage& frame, const QImage& a, const QImage& b)
{
    // Sums over the whole frame before dividing. From plain red to plain blue each pixel can move
    // 255 + 255 = 510, so a frame with a tenth of its pixels already blue gives 0.1, as does one
    // where every pixel is mixed a tenth of the way. Both pictures must be at least as large as
    // frame, whose size sets the loops.
    double moved = 0, total = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb f = frame.pixel(x, y), p = a.pixel(x, y), q = b.pixel(x, y);
            moved += std::abs(qRed(f) - qRed(p)) + std::abs(qGreen(f) - qGreen(p)) + std::abs(qBlue(f) - qBlue(p));
            total += std::abs(qRed(q) - qRed(p)) + std::abs(qGreen(q) - qGreen(p)) + std::abs(qBlue(q) - qBlue(p));
        }
    }
    // The total is 0 when a and b do not differ or the frame has no pixels; the test avoids
    // dividing by it.
    return total > 0 ? moved / total : 0;
}

}  // namespace

// Every effect of the list: the old picture at 0, the new one at 1, close to them just after
// the start and just before the end, and in between only what the two pictures hold.
TEST(Transitions, EveryEffectDrawsFromTheOldPictureToTheNewOne)
{
    const int w = 64, h = 48;
    for (bool pattern : {false, true}) {
        const QImage oldPic = Picture(pattern, false, w, h);
        const QImage newPic = Picture(pattern, true, w, h);
        for (unsigned n = 1; n <= kTransitionCount; ++n) {  // 55 is "None" again, with quality
            for (bool quality : {false, true}) {
                SCOPED_TRACE(testing::Message() << n << " " << kList[n % kTransitionCount].name
                                                << (quality ? " quality" : "") << (pattern ? " pattern" : " plain"));
                auto effect = CreateTransitionEffect(n, 100, quality);
                // Null is accepted for "None" without quality and for nothing else; any other
                // number reaching this branch fails the expectation.
                if (!effect) {
                    EXPECT_TRUE(n % kTransitionCount == 0 && !quality);
                    continue;
                }
                // Has to come before the first RenderFrame, and a failure ends the test since
                // there would be nothing valid to draw. The one call serves all the frames below.
                ASSERT_TRUE(effect->Prepare(oldPic, newPic));
                // The ends must match exactly, not nearly. Progress then jumps from 1.0 back to
                // 0.02 and on to 0.98, so a frame has to follow from its progress value and not
                // from the frame drawn before it.
                EXPECT_EQ(effect->RenderFrame(0.0), oldPic);
                EXPECT_EQ(effect->RenderFrame(1.0), newPic);
                if (n % kTransitionCount == 0)
                    continue;  // the one-step change has nothing in between
                if (!pattern) {  // moved patterns differ pixel by pixel however close they are
                    EXPECT_LT(Distance(effect->RenderFrame(0.02), oldPic, newPic), 0.15);
                    // The pictures are swapped here, so this measures how much is still missing
                    // from the new picture. At both ends, 2% of the run may account for less than
                    // 15% of the change.
                    EXPECT_LT(Distance(effect->RenderFrame(0.98), newPic, oldPic), 0.15);
                }

                // Numbers 8 to 15 are the rolls and un-rolls. Their shading lowers the colour sum,
                // so they get the wide range 80 to 257 below, while the others must stay within
                // 253 to 257.
                const bool shaded = n >= 8 && n <= 15;
                for (double progress : {0.25, 0.5, 0.75}) {
                    const QImage& frame = effect->RenderFrame(progress);
                    // Guards the pixel reads below, which run over w and h and not over the
                    // frame's own size.
                    ASSERT_EQ(frame.size(), oldPic.size());
                    // Bad pixels are counted and reported once per frame; an expectation inside
                    // the loops could print thousands of lines.
                    int strays = 0;
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            const QRgb p = frame.pixel(x, y);
                            const int sum = qRed(p) + qGreen(p) + qBlue(p);
                            // The margin of 2 is for rounding, as each channel is rounded
                            // separately: red and blue mixed evenly are 127.5 each, which sums to
                            // 254 when both are rounded down and to 256 when both are rounded up.
                            const bool fromPictures = shaded ? sum <= 257 && sum >= 80 : std::abs(sum - 255) <= 2;
                            // without the pattern only red and blue exist
                            strays += !fromPictures || (!pattern && qGreen(p) != 0) || qAlpha(p) != 255;
                        }
                    }
                    EXPECT_EQ(strays, 0) << "at " << progress;
                }
                // halfway the change is under way: neither picture is all there is
                const QImage& half = effect->RenderFrame(0.5);
                EXPECT_NE(half, oldPic);
                EXPECT_NE(half, newPic);
            }
        }
    }
}

namespace {

// Every pixel of its own colour (and alpha, when translucent), so that a pixel taken from the
// wrong place or mixed by another weight shows.
QImage Noise(int w, int h, unsigned seed, bool translucent)
{
    // The sequence of std::mt19937 is fixed by the standard, so a seed gives the same picture on
    // every platform. The callers use different seeds for the old and the new picture, as equal
    // ones would hide a wrong mix.
    std::mt19937 random(seed);
    QImage image(w, h, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // For an opaque picture the top byte is forced to 255. A translucent one keeps all 32 random
    // bits, which is valid because ARGB32 colours are not premultiplied and may exceed their
    // alpha.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, translucent ? uint32_t(random()) : uint32_t(random()) | 0xff000000u);
    return image;
}

// The largest difference of one channel between two frames, and how many pixels differ.
struct Difference {
    // The two counts answer different questions: pixels is 0 just when the frames are identical,
    // while largest tells a rounding difference from a misplaced pixel.
    int largest = 0;
    int pixels = 0;
};

// Reads the rows as raw 32-bit values, so both images must have a format of 32 bits per pixel, and
// b must be at least as large as a. Neither is checked here.
Difference Compare(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (p[x] == q[x])
                continue;
            ++d.pixels;
            // Goes through the four bytes, alpha included. For 0xff102030 against 0xff102231 the
            // differences are 1, 2, 0 and 0, so largest becomes 2. The conversion to int before
            // subtracting keeps a negative difference from wrapping round.
            for (int shift = 0; shift < 32; shift += 8)
                d.largest = std::max(d.largest, std::abs(int((p[x] >> shift) & 0xff) - int((q[x] >> shift) & 0xff)));
        }
    }
    return d;
}

}  // namespace

// Frames drawn in bands on the pool's threads with the vector routines hold the pixels that
// reference drawing (the calling thread alone, one pixel after the other) gives, for every
// effect of the list all through its run. Only the fade may differ, by one level, where the
// reference leaves opaque pictures to Qt's blend, which rounds its own way.
TEST(Transitions, BandedVectorDrawingMatchesTheReference)
{
    const int w = 640, h = 360;  // enough rows for several bands
    for (bool translucent : {false, true}) {
        const QImage oldPic = Noise(w, h, 1, translucent);
        const QImage newPic = Noise(w, h, 2, translucent);
        for (unsigned n = 0; n < kTransitionCount; ++n) {
            for (bool quality : {false, true}) {
                auto effect = CreateTransitionEffect(n, 1000, quality);
                if (!effect)
                    continue;
                // Prepared once for both ways of drawing, so that they start from the same state
                // and a difference can come only from the drawing itself.
                ASSERT_TRUE(effect->Prepare(oldPic, newPic));
                for (double progress : {0.03, 0.2, 0.45, 0.5, 0.61, 0.8, 0.97}) {
                    SCOPED_TRACE(testing::Message() << n << " " << kList[n].name << (quality ? " quality" : "")
                                                    << (translucent ? " translucent" : "") << " at " << progress);
                    // Set anew for each progress value, because the second half of the loop body
                    // turns it off again.
                    effect->SetReferenceDrawing(true);
                    // held, as a screen holds the frame it shows: the next frame must not be
                    // drawn into it
                    const QImage reference = effect->RenderFrame(progress);
                    // Assigning a QImage can share its pixel data, whereas copy() always makes
                    // separate data. If the next RenderFrame wrote into a shared buffer, reference
                    // would change and kept would not.
                    const QImage kept = reference.copy();
                    effect->SetReferenceDrawing(false);
                    const QImage& fast = effect->RenderFrame(progress);
                    // Has to come before the comparison with fast. Had the second drawing gone
                    // into the held frame, fast and reference would show the same pixels and the
                    // test would pass without having compared anything.
                    ASSERT_EQ(Compare(reference, kept).pixels, 0) << "the held frame was drawn over";
                    const Difference d = Compare(fast, reference);
                    // An opaque fade is judged by largest alone, so any number of pixels may be
                    // off by one level. The translucent fade takes the other branch and must match
                    // exactly like the rest.
                    if (n == 1 && !translucent)
                        EXPECT_LE(d.largest, 1);
                    else
                        EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
                }
            }
        }
    }
}
