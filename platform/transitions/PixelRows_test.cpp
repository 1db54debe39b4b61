#include "platform/transitions/PixelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace platform;

namespace {

// How far a mixed pixel lies from the exact mix, worked out channel by channel in floating
// point apart from the integer sums that the drawing uses: the largest difference of a channel.
int OffTheExactMix(uint32_t mixed, uint32_t a, uint32_t b, unsigned t)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double ca = (a >> shift) & 0xff;
        const double cb = (b >> shift) & 0xff;
        const double exact = (ca * (255 - t) + cb * t) / 255.0;
        largest = std::max(largest, int(std::ceil(std::abs(double((mixed >> shift) & 0xff) - exact) - 0.5)));
    }
    return largest;
}

uint32_t ShadedByHand(uint32_t p, unsigned shade)
{
    uint32_t out = p & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= uint32_t(((p >> shift) & 0xff) * shade / 256) << shift;
    return out;
}

struct Pixels {
    std::vector<uint32_t> a, b;
};

// Random pixels, with the extremes of every channel among them; 37 pixels, so that rows end
// part-way through a group of eight.
Pixels RandomPixels(int count)
{
    std::mt19937 random(7);
    Pixels p;
    for (int i = 0; i < count; ++i) {
        p.a.push_back(i == 0 ? 0xffffffffu : i == 1 ? 0u : uint32_t(random()));
        p.b.push_back(i == 0 ? 0u : i == 1 ? 0xffffffffu : uint32_t(random()));
    }
    return p;
}

}  // namespace

// The mix rounds to the nearest level but for a few sums, where it is one level off (a division
// by 255 done with shifts); the ends are the pictures themselves.
TEST(PixelRows, MixAndShadeFollowTheirWeights)
{
    const Pixels p = RandomPixels(200);
    int off = 0;
    for (unsigned t = 0; t <= 255; ++t) {
        for (size_t i = 0; i < p.a.size(); ++i) {
            const int d = OffTheExactMix(MixPixel(p.a[i], p.b[i], t), p.a[i], p.b[i], t);
            ASSERT_LE(d, 1) << t;
            off += d;
        }
    }
    EXPECT_LT(off, 256 * 200 / 100);
    for (size_t i = 0; i < p.a.size(); ++i) {
        EXPECT_EQ(MixPixel(p.a[i], p.b[i], 0), p.a[i]);
        EXPECT_EQ(MixPixel(p.a[i], p.b[i], 255), p.b[i]);
    }
    for (unsigned shade : {0u, 1u, 128u, 180u, 255u, 256u})
        for (uint32_t px : p.a)
            ASSERT_EQ(ShadePixel(px, shade), ShadedByHand(px, shade)) << shade;
}

// The vector routines give the plain loops' pixels to the bit, for every weight and shade and
// for rows of any length.
TEST(PixelRows, VectorRowsMatchThePlainLoops)
{
    const int count = 37;
    const Pixels p = RandomPixels(count);
    const PixelRows& scalar = PixelRows::Scalar();
    const PixelRows& vector = PixelRows::Vector();
    std::vector<uint32_t> expected(count), got(count);
    for (int length : {count, 8, 7, 1}) {
        for (unsigned t = 0; t <= 255; ++t) {
            scalar.mix(expected.data(), p.a.data(), p.b.data(), t, length);
            vector.mix(got.data(), p.a.data(), p.b.data(), t, length);
            ASSERT_EQ(got, expected) << "mix " << t << " of " << length;
            for (unsigned shade : {0u, 77u, 180u, 255u, 256u}) {
                scalar.mixShade(expected.data(), p.a.data(), p.b.data(), t, shade, length);
                vector.mixShade(got.data(), p.a.data(), p.b.data(), t, shade, length);
                ASSERT_EQ(got, expected) << "mix " << t << " shade " << shade << " of " << length;
            }
        }
    }
    // Masks: groups of eight wholly old, wholly new and mixed, and odd weights between them.
    std::vector<uint8_t> weights(65536);
    std::mt19937 random(3);
    for (uint8_t& w : weights)
        w = random() % 3 == 0 ? uint8_t(random()) : random() % 2 ? 255 : 0;
    weights[1] = 0;
    weights[2] = 255;
    std::vector<uint16_t> keys(count);
    for (int i = 0; i < count; ++i)
        keys[size_t(i)] = i < 8 ? 1 : i < 16 ? 2 : uint16_t(random());
    scalar.mask(expected.data(), p.a.data(), p.b.data(), keys.data(), weights.data(), count);
    vector.mask(got.data(), p.a.data(), p.b.data(), keys.data(), weights.data(), count);
    EXPECT_EQ(got, expected);
    for (int i = 0; i < count; ++i)
        ASSERT_LE(OffTheExactMix(expected[size_t(i)], p.a[size_t(i)], p.b[size_t(i)], weights[keys[size_t(i)]]), 1) << i;
}

// Pixels read down columns of their own and laid into rows: the vector routine (blocks of eight
// rows by eight columns) gives the plain loop's pixels for any number of columns and rows, rows
// starting part-way into a block, and fronts above, inside and below the rows drawn.
TEST(PixelRows, ColumnsLaidIntoRowsMatchThePlainLoop)
{
    const int height = 29;
    const int widest = 37;
    std::mt19937 random(11);
    // Each column runs one block further than the rows drawn: the vector routine may read there.
    std::vector<std::vector<uint32_t>> source(widest, std::vector<uint32_t>(height + 8));
    for (auto& column : source)
        for (uint32_t& p : column)
            p = uint32_t(random());
    std::vector<const uint32_t*> columns;
    for (const auto& column : source)
        columns.push_back(column.data());
    std::vector<uint32_t> old(size_t(widest) * height);
    for (uint32_t& p : old)
        p = uint32_t(random());

    struct Case {
        int count, first, end;
        const char* fronts;  // "top": 0, "bottom": height, "mixed": anywhere
    } cases[] = {
        {37, 0, 29, "mixed"}, {8, 0, 8, "mixed"}, {16, 3, 27, "mixed"}, {7, 0, 29, "mixed"},
        {37, 0, 29, "top"},   {37, 0, 29, "bottom"}, {13, 5, 6, "mixed"}, {0, 0, 29, "mixed"},
        {24, 8, 8, "mixed"},
    };
    for (const Case& k : cases) {
        std::vector<int> front(widest);
        for (int& f : front)
            f = !std::strcmp(k.fronts, "top") ? 0 : !std::strcmp(k.fronts, "bottom") ? height : int(random() % (height + 1));
        std::vector<uint32_t> expected(old.size(), 0x12345678u), got(old.size(), 0x12345678u);
        PixelRows::Scalar().columns(expected.data(), widest, old.data(), widest, columns.data(), front.data(), k.count,
                                    k.first, k.end);
        PixelRows::Vector().columns(got.data(), widest, old.data(), widest, columns.data(), front.data(), k.count,
                                    k.first, k.end);
        ASSERT_EQ(got, expected) << k.count << " columns, rows " << k.first << ".." << k.end << " " << k.fronts;
        // and the plain loop lays out what it says, leaving everything else alone
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < widest; ++i) {
                const bool drawn = i < k.count && y >= k.first && y < k.end;
                const uint32_t want = !drawn ? 0x12345678u : y < front[size_t(i)] ? source[size_t(i)][size_t(y)] : old[size_t(y) * widest + size_t(i)];
                ASSERT_EQ(expected[size_t(y) * widest + size_t(i)], want) << i << "," << y;
            }
    }
}
