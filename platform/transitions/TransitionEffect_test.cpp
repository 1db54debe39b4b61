#include "platform/transitions/BlendTransition.h"
#include "platform/transitions/BlockTransition.h"
#include "platform/transitions/RadialTransition.h"
#include "platform/transitions/SlideTransition.h"
#include "platform/transitions/WaterfallTransition.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSet>

#include <functional>
#include <memory>

using namespace platform;

namespace {

const QRgb kOld = qRgb(255, 0, 0);
const QRgb kNew = qRgb(0, 0, 255);

QImage Plain(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Every pixel tells where it came from: red = x, green = y, blue = which picture.
QImage Coordinates(int w, int h, int picture)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x, y, picture));
    return image;
}

template <class Effect>
std::unique_ptr<TransitionEffect> With(TTEEffectDirection direction)
{
    auto e = std::make_unique<Effect>();
    e->Direction = direction;
    return e;
}

}  // namespace

TEST(TransitionEffect, PrepareChecksPicturesAndPicksTheFrameFormat)
{
    TBlendTransition blend;
    EXPECT_FALSE(blend.Prepare(QImage(), Plain(4, 4, kNew)));
    EXPECT_FALSE(blend.LastError().isEmpty());
    EXPECT_FALSE(blend.Prepare(Plain(4, 4, kOld), QImage()));
    EXPECT_FALSE(blend.Prepared());
    EXPECT_TRUE(blend.RenderFrame(0.5).isNull());

    // opaque pictures of any opaque format give RGB32 frames
    ASSERT_TRUE(blend.Prepare(Plain(8, 6, kOld).convertToFormat(QImage::Format_RGB888), Plain(8, 6, kNew)));
    EXPECT_EQ(blend.RenderFrame(0.5).format(), QImage::Format_RGB32);
    EXPECT_EQ(blend.RenderFrame(0.0).pixel(3, 3), kOld);

    // a translucent picture makes them premultiplied, and the mix stays a premultiplied average
    QImage translucent(8, 6, QImage::Format_ARGB32);
    translucent.fill(qRgba(0, 0, 255, 0));
    ASSERT_TRUE(blend.Prepare(Plain(8, 6, kOld), translucent));
    const QImage& half = blend.RenderFrame(0.5);
    EXPECT_EQ(half.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_NEAR(qAlpha(half.pixel(0, 0)), 128, 1);
    EXPECT_EQ(qBlue(half.pixel(0, 0)), 0);  // the transparent blue adds no colour

    // a new picture of another size is fitted to the old one's
    ASSERT_TRUE(blend.Prepare(Plain(10, 8, kOld), Plain(3, 3, kNew)));
    EXPECT_EQ(blend.RenderFrame(1.0).size(), QSize(10, 8));
    EXPECT_EQ(blend.RenderFrame(1.0).pixel(9, 7), kNew);
    EXPECT_EQ(blend.RenderFrame(0.5).size(), QSize(10, 8));
}

// The frame buffer of an effect that ended serves the next effect of the same size, unless
// someone still holds that frame; what the next effect shows is its own either way.
TEST(TransitionEffect, TheNextEffectOfTheSameSizeTakesOverTheLastOnesFrame)
{
    const uchar* used = nullptr;
    {
        TBlendTransition first;
        ASSERT_TRUE(first.Prepare(Plain(64, 32, kOld), Plain(64, 32, kNew)));
        used = first.RenderFrame(0.5).constBits();
    }
    // Takes the memory a freed frame would have left, so that only a kept frame can come back.
    QImage blocker(64, 32, QImage::Format_RGB32);
    blocker.fill(0);
    TBlendTransition second;
    ASSERT_TRUE(second.Prepare(Plain(64, 32, kNew), Plain(64, 32, kOld)));
    EXPECT_EQ(second.RenderFrame(0.25).constBits(), used) << "taken over";
    // The same frame as an effect with a buffer of its own draws.
    TBlendTransition fresh;
    ASSERT_TRUE(fresh.Prepare(Plain(64, 32, kNew), Plain(64, 32, kOld)));
    EXPECT_NE(fresh.RenderFrame(0.25).constBits(), used);
    EXPECT_EQ(second.RenderFrame(0.25), fresh.RenderFrame(0.25));

    // A frame someone still holds is never written over by a later effect.
    QImage held;
    const uchar* heldBits = nullptr;
    {
        TBlendTransition shown;
        ASSERT_TRUE(shown.Prepare(Plain(64, 32, kOld), Plain(64, 32, kNew)));
        held = shown.RenderFrame(0.5);
        heldBits = held.constBits();
    }
    const QImage before = held.copy();
    TBlendTransition later;
    ASSERT_TRUE(later.Prepare(Plain(64, 32, kNew), Plain(64, 32, kNew)));
    EXPECT_NE(later.RenderFrame(0.9).constBits(), heldBits);
    EXPECT_EQ(held, before);
    // Another size gets a buffer of its own.
    TBlendTransition other;
    ASSERT_TRUE(other.Prepare(Plain(16, 16, kOld), Plain(16, 16, kNew)));
    EXPECT_EQ(other.RenderFrame(0.5).size(), QSize(16, 16));
}

TEST(TransitionEffect, ExecuteRunsForItsTimeAndAbortShowsTheNewPictureAtOnce)
{
    TBlendTransition blend;
    EXPECT_FALSE(blend.Execute([](const QImage&) {}));  // not prepared

    ASSERT_TRUE(blend.Prepare(Plain(16, 16, kOld), Plain(16, 16, kNew)));
    blend.Milliseconds = 60;
    int frames = 0;
    QRgb last = 0;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(blend.Execute([&](const QImage& f) { ++frames; last = f.pixel(0, 0); }));
    EXPECT_GE(clock.elapsed(), 60);
    EXPECT_GT(frames, 2);
    EXPECT_EQ(last, kNew);
    EXPECT_FALSE(blend.Aborted());

    // aborted through the query: one frame at most before the new picture
    blend.Milliseconds = 10000;
    frames = 0;
    int queries = 0;
    blend.OnAbortQuery = [&](TransitionEffect& sender, bool& abort) {
        EXPECT_EQ(&sender, &blend);
        abort = ++queries > 1;
    };
    clock.restart();
    EXPECT_TRUE(blend.Execute([&](const QImage& f) { ++frames; last = f.pixel(0, 0); }));
    EXPECT_LT(clock.elapsed(), 5000) << "the abort ends the 10 s transition";
    EXPECT_TRUE(blend.Aborted());
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(last, kNew);

    // aborted from inside the frame handler
    blend.OnAbortQuery = nullptr;
    frames = 0;
    EXPECT_TRUE(blend.Execute([&](const QImage& f) { ++frames; last = f.pixel(0, 0); blend.Abort(); }));
    EXPECT_TRUE(blend.Aborted());
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(last, kNew);
}

// Halfway through, the side the motion comes from shows the new picture and the side it
// goes to still the old one.
TEST(TransitionEffect, DirectionsNameTheMotion)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TransitionEffect>()> make;
        QPoint newAt;  // in a 40 x 30 frame
        QPoint oldAt;
    };
    const QPoint top(20, 1), bottom(20, 28), left(1, 15), right(38, 15), centre(20, 15), corner(0, 0);
    auto roll = [](TTEEffectDirection d, bool unroll, bool use3d) {
        return [=] {
            auto e = std::make_unique<TRollTransition>();
            e->Direction = d;
            e->Unroll = unroll;
            e->Use3D = use3d;
            e->Size = 6;
            return std::unique_ptr<TransitionEffect>(std::move(e));
        };
    };
    auto wipe = [](TTEEffectDirection d) {
        return [=] {
            auto e = std::make_unique<TWipeTransition>();
            e->Direction = d;
            e->BandWidth = 4;
            return std::unique_ptr<TransitionEffect>(std::move(e));
        };
    };
    auto circle = [](int sub) {
        return [=] {
            auto e = std::make_unique<TCircleTransition>();
            e->SubStyle = sub;
            return std::unique_ptr<TransitionEffect>(std::move(e));
        };
    };
    const Case cases[] = {
        {"slide up", [] { return With<TSlideTransition>(tedUp); }, bottom, top},
        {"slide down", [] { return With<TSlideTransition>(tedDown); }, top, bottom},
        {"slide left", [] { return With<TSlideTransition>(tedLeft); }, right, left},
        {"slide right", [] { return With<TSlideTransition>(tedRight); }, left, right},
        {"zoom out", [] { return With<TSlideTransition>(tedOut); }, centre, corner},
        {"zoom in", [] { return With<TSlideTransition>(tedIn); }, corner, centre},
        {"push up", [] { return With<TPushTransition>(tedUp); }, bottom, top},
        {"push right", [] { return With<TPushTransition>(tedRight); }, left, right},
        {"roll up", roll(tedUp, false, false), bottom, top},
        {"roll left 3d", roll(tedLeft, false, true), right, left},
        {"unroll down", roll(tedDown, true, false), top, bottom},
        {"unroll right 3d", roll(tedRight, true, true), left, right},
        {"wipe up", wipe(tedUp), bottom, top},
        {"wipe left", wipe(tedLeft), right, left},
        {"wipe down", wipe(tedDown), top, bottom},
        {"wipe right", wipe(tedRight), left, right},
        {"pour up", [] { return With<TDripTransition>(tedUp); }, bottom, top},
        {"pour left", [] { return With<TDripTransition>(tedLeft); }, right, left},
        {"pour down", [] { return With<TDripTransition>(tedDown); }, top, bottom},
        {"pour right", [] { return With<TDripTransition>(tedRight); }, left, right},
        {"waterfall", [] { return std::unique_ptr<TransitionEffect>(std::make_unique<TWaterfallTransition>()); }, QPoint(20, 0), QPoint(20, 29)},
        {"circle out", circle(1), centre, corner},
        {"circle in", circle(2), corner, centre},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto effect = c.make();
        ASSERT_TRUE(effect->Prepare(Plain(40, 30, kOld), Plain(40, 30, kNew)));
        const QImage& frame = effect->RenderFrame(0.5);
        EXPECT_EQ(frame.pixel(c.newAt), kNew);
        EXPECT_EQ(frame.pixel(c.oldAt), kOld);
    }
}

// Moving effects carry the pictures' content along, line for line.
TEST(TransitionEffect, SlidesAndPushesMoveThePicturesIntact)
{
    struct Case {
        const char* what;
        bool push;
        TTEEffectDirection direction;
        // where the frame's pixel (x, y) comes from at progress 0.5 in a 40 x 30 frame
        std::function<QRgb(const QImage& oldPic, const QImage& newPic, int x, int y)> expected;
    };
    const Case cases[] = {
        {"slide up", false, tedUp, [](auto& o, auto& n, int x, int y) { return y < 15 ? o.pixel(x, y) : n.pixel(x, y - 15); }},
        {"slide down", false, tedDown, [](auto& o, auto& n, int x, int y) { return y >= 15 ? o.pixel(x, y) : n.pixel(x, y + 15); }},
        {"slide left", false, tedLeft, [](auto& o, auto& n, int x, int y) { return x < 20 ? o.pixel(x, y) : n.pixel(x - 20, y); }},
        {"slide right", false, tedRight, [](auto& o, auto& n, int x, int y) { return x >= 20 ? o.pixel(x, y) : n.pixel(x + 20, y); }},
        {"push up", true, tedUp, [](auto& o, auto& n, int x, int y) { return y < 15 ? o.pixel(x, y + 15) : n.pixel(x, y - 15); }},
        {"push down", true, tedDown, [](auto& o, auto& n, int x, int y) { return y >= 15 ? o.pixel(x, y - 15) : n.pixel(x, y + 15); }},
        {"push left", true, tedLeft, [](auto& o, auto& n, int x, int y) { return x < 20 ? o.pixel(x + 20, y) : n.pixel(x - 20, y); }},
        {"push right", true, tedRight, [](auto& o, auto& n, int x, int y) { return x >= 20 ? o.pixel(x - 20, y) : n.pixel(x + 20, y); }},
    };
    const QImage oldPic = Coordinates(40, 30, 0);
    const QImage newPic = Coordinates(40, 30, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TransitionEffect> effect = c.push ? With<TPushTransition>(c.direction) : With<TSlideTransition>(c.direction);
        ASSERT_TRUE(effect->Prepare(oldPic, newPic));
        const QImage& frame = effect->RenderFrame(0.5);
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                wrong += frame.pixel(x, y) != c.expected(oldPic, newPic, x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TransitionEffect, ZoomScalesTheMovingPictureAboutTheCentre)
{
    const QImage oldPic = Coordinates(40, 30, 0);
    const QImage newPic = Coordinates(40, 30, 200);
    auto zoom = With<TSlideTransition>(tedOut);
    ASSERT_TRUE(zoom->Prepare(oldPic, newPic));
    const QImage& frame = zoom->RenderFrame(0.5);
    // the new picture, at half size, fills the 20 x 15 pixels from (10, 7); every second pixel of it
    EXPECT_EQ(frame.pixel(10, 6), oldPic.pixel(10, 6));
    EXPECT_EQ(frame.pixel(9, 7), oldPic.pixel(9, 7));
    EXPECT_EQ(frame.pixel(10, 7), newPic.pixel(1, 1));
    EXPECT_EQ(frame.pixel(29, 21), newPic.pixel(39, 29));
    EXPECT_EQ(frame.pixel(30, 21), oldPic.pixel(30, 21));
    EXPECT_EQ(frame.pixel(29, 22), oldPic.pixel(29, 22));
}

// The roll is a band Size lines wide, shaded: flat and even, or lit like a cylinder with 3D.
TEST(TransitionEffect, RollBandHasItsSizeAndShading)
{
    for (bool use3d : {false, true}) {
        for (bool unroll : {false, true}) {
            SCOPED_TRACE(testing::Message() << "3D " << use3d << " unroll " << unroll);
            TRollTransition roll;
            roll.Direction = tedUp;
            roll.Size = 100;
            roll.Use3D = use3d;
            roll.Unroll = unroll;
            ASSERT_TRUE(roll.Prepare(Plain(8, 400, kOld), Plain(8, 400, kNew)));
            const QImage& frame = roll.RenderFrame(0.5);
            int bandRows = 0;
            QSet<QRgb> shades;
            for (int y = 0; y < 400; ++y) {
                const QRgb p = frame.pixel(4, y);
                if (p != kOld && p != kNew) {
                    ++bandRows;
                    shades.insert(p);
                    // a darkened copy of one of the pictures
                    EXPECT_TRUE(qGreen(p) == 0 && (qRed(p) == 0 || qBlue(p) == 0)) << y;
                }
            }
            EXPECT_NEAR(bandRows, 100, 1);
            if (use3d)
                EXPECT_GT(shades.size(), 20);
            else
                EXPECT_EQ(shades.size(), 1);
        }
    }
}

TEST(TransitionEffect, SoftEdgesFollowTheirSettings)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TransitionEffect>()> make;
        int minMixed;
        int maxMixed;  // pixels of a 200 x 120 frame that are neither picture, at progress 0.5
    };
    auto radial = [](int smoothing) {
        return [=] {
            auto e = std::make_unique<TRadialTransition>();
            e->SmoothingLevel = smoothing;
            return std::unique_ptr<TransitionEffect>(std::move(e));
        };
    };
    auto circle = [](int smoothing) {
        return [=] {
            auto e = std::make_unique<TCircleTransition>();
            e->SmoothingLevel = smoothing;
            return std::unique_ptr<TransitionEffect>(std::move(e));
        };
    };
    auto interlaced = [](int smoothing) {
        return [=] {
            auto e = std::make_unique<TInterlacedTransition>();
            e->SubStyle = 2;
            e->SmoothingLevel = smoothing;
            return std::unique_ptr<TransitionEffect>(std::move(e));
        };
    };
    auto wipe = [](int band) {
        return [=] {
            auto e = std::make_unique<TWipeTransition>();
            e->Direction = tedLeft;
            e->BandWidth = band;
            return std::unique_ptr<TransitionEffect>(std::move(e));
        };
    };
    const Case cases[] = {
        {"radial hard", radial(0), 0, 0},
        {"radial smooth", radial(6), 200, 4000},
        {"circle hard", circle(0), 0, 0},
        {"circle smooth", circle(6), 200, 4000},
        {"interlace hard", interlaced(0), 0, 0},
        {"interlace smooth", interlaced(3), 120 * 4, 120 * 7},
        {"wipe 10", wipe(10), 120 * 9, 120 * 11},
        {"wipe 40", wipe(40), 120 * 39, 120 * 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto effect = c.make();
        ASSERT_TRUE(effect->Prepare(Plain(200, 120, kOld), Plain(200, 120, kNew)));
        const QImage& frame = effect->RenderFrame(0.5);
        int mixed = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                mixed += frame.pixel(x, y) != kOld && frame.pixel(x, y) != kNew;
        EXPECT_GE(mixed, c.minMixed);
        EXPECT_LE(mixed, c.maxMixed);
    }
}

TEST(TransitionEffect, ClockWipesSweepTheirWay)
{
    struct Case { int style; int subStyle; QPoint newAt; QPoint oldAt; };
    // 100 x 100 frame at progress 0.1: each hand has swept a tenth of its share of the turn
    const Case cases[] = {
        {1, 1, QPoint(55, 20), QPoint(45, 20)},   // clockwise: just right of twelve o'clock
        {1, 2, QPoint(45, 20), QPoint(55, 20)},   // anticlockwise: just left of it
        {2, 1, QPoint(45, 80), QPoint(55, 80)},   // the second hand starts at six o'clock
        {3, 1, QPoint(80, 53), QPoint(80, 45)},   // the third at three o'clock
        {3, 4, QPoint(27, 30), QPoint(23, 30)},   // eyes: the left one clockwise ...
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << "/" << c.subStyle);
        TRadialTransition radial;
        radial.Style = c.style;
        radial.SubStyle = c.subStyle;
        radial.SmoothingLevel = 0;
        ASSERT_TRUE(radial.Prepare(Plain(100, 100, kOld), Plain(100, 100, kNew)));
        const QImage& frame = radial.RenderFrame(0.1);
        EXPECT_EQ(frame.pixel(c.newAt), kNew);
        EXPECT_EQ(frame.pixel(c.oldAt), kOld);
        if (c.subStyle == 4) {  // ... and the right one anticlockwise
            EXPECT_EQ(frame.pixel(73, 30), kNew);
            EXPECT_EQ(frame.pixel(77, 30), kOld);
        }
    }
}

// Plain random blocks change whole grid cells, progress times the cell count of them.
TEST(TransitionEffect, RandomBlocksChangeWholeCellsOfTheGrid)
{
    struct Case { int cols, rows, blockWidth, blockHeight, cellW, cellH; };
    const Case cases[] = {
        {25, 18, 0, 0, 4, 4},   // 100 x 72 frame: 25 x 18 cells of 4 x 4
        {50, 36, 0, 0, 2, 2},
        {25, 18, 10, 8, 10, 8}, // fixed block size wins over the counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " " << c.blockWidth);
        TBlockTransition blocks;
        blocks.Cols = c.cols;
        blocks.Rows = c.rows;
        blocks.BlockWidth = c.blockWidth;
        blocks.BlockHeight = c.blockHeight;
        ASSERT_TRUE(blocks.Prepare(Plain(100, 72, kOld), Plain(100, 72, kNew)));
        const QImage& frame = blocks.RenderFrame(0.5);
        const int cellsAcross = (100 + c.cellW - 1) / c.cellW;
        const int cellsDown = (72 + c.cellH - 1) / c.cellH;
        int changed = 0;
        bool whole = true;
        for (int cy = 0; cy < cellsDown; ++cy) {
            for (int cx = 0; cx < cellsAcross; ++cx) {
                const QRgb first = frame.pixel(cx * c.cellW, cy * c.cellH);
                changed += first == kNew;
                for (int y = cy * c.cellH; y < std::min(72, (cy + 1) * c.cellH); ++y)
                    for (int x = cx * c.cellW; x < std::min(100, (cx + 1) * c.cellW); ++x)
                        whole = whole && frame.pixel(x, y) == first;
            }
        }
        EXPECT_TRUE(whole);
        EXPECT_EQ(changed, (cellsAcross * cellsDown + 1) / 2);
    }
}

// Puzzle pieces interlock: tabs reach into neighbouring cells, so in a half-done frame some
// grid cells hold both pictures, while a piece still changes as a whole.
TEST(TransitionEffect, PuzzlePiecesInterlock)
{
    TBlockTransition puzzle;
    puzzle.Cols = 5;
    puzzle.Rows = 4;
    for (bool tabs : {false, true}) {
        SCOPED_TRACE(tabs ? "puzzle" : "blocks");
        puzzle.Puzzle = tabs;
        ASSERT_TRUE(puzzle.Prepare(Plain(200, 160, kOld), Plain(200, 160, kNew)));
        const QImage& frame = puzzle.RenderFrame(0.5);
        int splitCells = 0;
        int changed = 0;
        for (int cy = 0; cy < 4; ++cy) {
            for (int cx = 0; cx < 5; ++cx) {
                int cellNew = 0;
                for (int y = cy * 40; y < cy * 40 + 40; ++y)
                    for (int x = cx * 40; x < cx * 40 + 40; ++x)
                        cellNew += frame.pixel(x, y) == kNew;
                changed += cellNew;
                splitCells += cellNew != 0 && cellNew != 1600;
                // the centre belongs to the cell's own piece, and the piece is whole
                if (tabs && cellNew != 0 && cellNew != 1600) {
                    EXPECT_GT(cellNew > 800 ? cellNew : 1600 - cellNew, 1600 * 3 / 4);
                }
            }
        }
        // 10 of 20 pieces have changed; with tabs, a cell borders changed and unchanged
        // neighbours unless all its tabs point outwards or the states agree
        if (tabs)
            EXPECT_GT(splitCells, 3);
        else
            EXPECT_EQ(splitCells, 0);
        EXPECT_GT(changed, 200 * 160 / 4);
        EXPECT_LT(changed, 200 * 160 * 3 / 4);
    }
}

TEST(TransitionEffect, SpinningBlocksTurnAndScale)
{
    // One block, alone in the frame, spinning in: at its middle it is half size and turned a
    // quarter, so the new picture covers the centre, none of the corners.
    TBlockTransition spin;
    spin.Cols = 1;
    spin.Rows = 1;
    spin.Style = 4;
    ASSERT_TRUE(spin.Prepare(Coordinates(80, 80, 0), Coordinates(80, 80, 200)));
    // one piece takes a quarter of the run: at 0.125 it is halfway
    const QImage& frame = spin.RenderFrame(0.125);
    EXPECT_EQ(qBlue(frame.pixel(40, 40)), 200);
    EXPECT_EQ(qBlue(frame.pixel(2, 2)), 0);
    EXPECT_EQ(qBlue(frame.pixel(77, 77)), 0);
    // turned by 90 degrees: the piece's top-left quarter shows at the top right
    const QRgb p = frame.pixel(50, 30);
    ASSERT_EQ(qBlue(p), 200);
    EXPECT_LT(qRed(p), 40);
    EXPECT_LT(qGreen(p), 40);

    spin.SubStyle = 2;  // spinning out: the old picture shrinks over the new one
    ASSERT_TRUE(spin.Prepare(Coordinates(80, 80, 0), Coordinates(80, 80, 200)));
    const QImage& out = spin.RenderFrame(0.125);
    EXPECT_EQ(qBlue(out.pixel(40, 40)), 0);
    EXPECT_EQ(qBlue(out.pixel(2, 2)), 200);
}

// A spinning piece shows every pixel of its picture, whatever values the picture holds, also
// those that a fast drawing might take for "no pixel here". Premultiplied pictures keep their
// values as they are, so any 32-bit value can come in.
TEST(TransitionEffect, SpinningPiecesShowPixelsOfEveryValue)
{
    for (const uint32_t value : {0x00010203u, 0x01010204u, 0x00000000u, 0xffffffffu}) {
        SCOPED_TRACE(testing::Message() << std::hex << value);
        QImage oldPic(80, 80, QImage::Format_ARGB32_Premultiplied);
        oldPic.fill(0xff00ff00u);
        QImage newPic(80, 80, QImage::Format_ARGB32_Premultiplied);
        newPic.fill(value);
        // a few pixels of other values, so that the piece is not all one value
        for (int x = 0; x < 80; x += 7)
            newPic.setPixel(x, 40, 0x80402010u);
        for (bool reference : {true, false}) {
            TBlockTransition spin;
            spin.Cols = 1;
            spin.Rows = 1;
            spin.Style = 4;
            spin.SetReferenceDrawing(reference);
            ASSERT_TRUE(spin.Prepare(oldPic, newPic));
            const QImage& frame = spin.RenderFrame(0.125);  // halfway through its spin
            EXPECT_EQ(frame.pixel(40, 38), value) << "reference " << reference;
            EXPECT_EQ(frame.pixel(2, 2), 0xff00ff00u);
        }
    }
}

// Settings changed between Prepare and a frame count from that frame on, spins included.
TEST(TransitionEffect, BlockSettingsChangedAfterPrepareCountFromTheNextFrame)
{
    struct Case { int style; int subStyle; bool dual; };
    const Case cases[] = {{4, 1, false}, {4, 2, false}, {4, 2, true}, {1, 1, false}, {4, 1, true}};
    TBlockTransition blocks;
    blocks.Cols = 6;
    blocks.Rows = 4;
    ASSERT_TRUE(blocks.Prepare(Coordinates(120, 90, 0), Coordinates(120, 90, 200)));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << "/" << c.subStyle << (c.dual ? " dual" : ""));
        blocks.Style = c.style;
        blocks.SubStyle = c.subStyle;
        blocks.Dual = c.dual;
        blocks.SetReferenceDrawing(true);
        const QImage reference = blocks.RenderFrame(0.4).copy();
        blocks.SetReferenceDrawing(false);
        EXPECT_EQ(blocks.RenderFrame(0.4), reference);
    }
}

// Masks whose rows of keys repeat down the frame (strips, boxes, slats) show each pixel as its
// own place in the pattern says, in the fast drawing as in the reference.
TEST(TransitionEffect, RepeatingMasksShowThePatternPixelForPixel)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TransitionEffect>()> make;
        std::function<bool(int x, int y)> turned;  // at progress 0.5 in a 96 x 90 frame
    };
    auto interlaced = [](int style, int subStyle) {
        return [=] {
            auto e = std::make_unique<TInterlacedTransition>();
            e->Style = style;
            e->SubStyle = subStyle;
            e->SmoothingLevel = 0;
            return std::unique_ptr<TransitionEffect>(std::move(e));
        };
    };
    auto blinds = [](int style) {
        return [=] {
            auto e = std::make_unique<TFuseTransition>();
            e->Style = style;
            return std::unique_ptr<TransitionEffect>(std::move(e));
        };
    };
    // strips of 2 pixels (90 / 60 rounded up to 2), boxes of 10 (90 / 9), slats of 8 rows
    // (90 / 12) and of 6 columns (96 / 16)
    const Case cases[] = {
        {"vertical strips", interlaced(1, 1), [](int x, int y) { return ((x / 2) % 2 == 0) == (y < 45); }},
        {"horizontal strips", interlaced(1, 2), [](int x, int y) { return ((y / 2) % 2 == 0) == (x < 48); }},
        {"boxes", interlaced(2, 1), [](int x, int y) { return ((x / 10 + y / 10) % 2 == 0) == (x < 48); }},
        {"horizontal blinds", blinds(1), [](int, int y) { return y % 8 < 4; }},
        {"vertical blinds", blinds(4), [](int x, int) { return x % 6 < 3; }},
    };
    for (const Case& c : cases) {
        for (bool reference : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (reference ? " reference" : ""));
            auto effect = c.make();
            effect->SetReferenceDrawing(reference);
            ASSERT_TRUE(effect->Prepare(Plain(96, 90, kOld), Plain(96, 90, kNew)));
            const QImage& frame = effect->RenderFrame(0.5);
            int wrong = 0;
            for (int y = 0; y < 90; ++y)
                for (int x = 0; x < 96; ++x)
                    wrong += frame.pixel(x, y) != (c.turned(x, y) ? kNew : kOld);
            EXPECT_EQ(wrong, 0);
        }
    }
}
