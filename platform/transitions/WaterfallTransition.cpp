#include "platform/transitions/WaterfallTransition.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace platform {

namespace {

constexpr double kSpread = 0.5;  // how much later the last column starts than the first
// Columns drawn together: wide enough that the rows a strip writes run long in memory.
constexpr int kStrip = 256;

}  // namespace

TWaterfallTransition::~TWaterfallTransition()
{
    GiveBackPixels(m_columns);
}

void TWaterfallTransition::Setup()
{
    const int w = OldPicture().width();
    const int h = OldPicture().height();
    // A smooth wavy outline plus a little roughness, scaled into 0..kSpread.
    QRandomGenerator* random = QRandomGenerator::global();
    const double phase1 = random->generateDouble() * 6.3;
    const double phase2 = random->generateDouble() * 6.3;
    m_delay.resize(size_t(w));
    for (int x = 0; x < w; ++x) {
        const double u = double(x) / std::max(1, w);
        const double wave = 0.5 + 0.3 * std::sin(u * 9.0 + phase1) + 0.15 * std::sin(u * 23.0 + phase2)
                          + 0.05 * (random->generateDouble() - 0.5);
        m_delay[size_t(x)] = std::clamp(wave, 0.0, 1.0) * kSpread;
    }
    m_front.resize(size_t(w));

    // A column's pixels below its front are read with those above it and left unused: the copy
    // has one column more, so that the last column's reads stay inside it.
    const size_t pixels = size_t(w + 1) * size_t(h);
    if (m_columns.capacity() < pixels) {
        GiveBackPixels(m_columns);
        m_columns = TakePixels(pixels);
    }
    m_columns.resize(pixels);
    uint32_t* columns = m_columns.data();
    std::fill(columns + pixels - size_t(h), columns + pixels, 0u);
    const PictureLines fresh(NewPicture());
    // A block of columns at a time: each row of the picture gives a few cache lines' worth of
    // pixels, and each column of the block is written straight on.
    constexpr int kBlock = 16;
    ForParts((w + kBlock - 1) / kBlock, 1, [&](int firstBlock, int endBlock) {
        for (int x0 = firstBlock * kBlock; x0 < std::min(w, endBlock * kBlock); x0 += kBlock) {
            const int x1 = std::min(w, x0 + kBlock);
            for (int y = 0; y < h; ++y) {
                const uint32_t* row = fresh[y];
                for (int x = x0; x < x1; ++x)
                    columns[size_t(x) * size_t(h) + size_t(y)] = row[x];
            }
        }
    });
}

void TWaterfallTransition::Draw(double progress, QImage& frame)
{
    const int w = frame.width();
    const int h = frame.height();
    for (int x = 0; x < w; ++x) {
        const double fallen = std::clamp(progress * (1.0 + kSpread) - m_delay[size_t(x)], 0.0, 1.0);
        m_front[size_t(x)] = int(std::lround(fallen * h));
    }
    const int* front = m_front.data();
    const FrameLines out(frame);
    const PictureLines old(OldPicture());
    if (ReferenceDrawing()) {
        // Rows above a column's front show the lower part of the new column, falling into place.
        const PictureLines fresh(NewPicture());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                out[y][x] = y < front[x] ? fresh[y + h - front[x]][x] : old[y][x];
        }
        return;
    }
    // Drawn in strips of columns from top to bottom: each column of a strip reads on down its
    // own column of the column-ordered copy, eight pixels at a time, which the vector routine
    // turns into rows. The threads take strips, not bands of rows.
    const uint32_t* columns = m_columns.data();
    const PixelRows& rows = Rows();
    const ptrdiff_t outStride = frame.bytesPerLine() / 4;
    const ptrdiff_t oldStride = OldPicture().bytesPerLine() / 4;
    const int strips = (w + kStrip - 1) / kStrip;
    ForParts(strips, 1, [&](int firstStrip, int endStrip) {
        const uint32_t* fallen[kStrip];
        for (int x0 = firstStrip * kStrip; x0 < std::min(w, endStrip * kStrip); x0 += kStrip) {
            const int x1 = std::min(w, x0 + kStrip);
            // where each column's visible part starts: row y shows its pixel y
            for (int x = x0; x < x1; ++x)
                fallen[x - x0] = columns + size_t(x) * size_t(h) + size_t(h - front[x]);
            const int lowest = *std::max_element(front + x0, front + x1);
            rows.columns(out[0] + x0, outStride, old[0] + x0, oldStride, fallen, front + x0, x1 - x0, 0, lowest);
            for (int y = lowest; y < h; ++y)  // below every front of the strip: the old picture
                std::memcpy(out[y] + x0, old[y] + x0, size_t(x1 - x0) * 4);
        }
    });
}

void TDripTransition::Setup()
{
    const bool vertical = Direction == tedUp || Direction == tedDown;
    const int across = vertical ? OldPicture().width() : OldPicture().height();
    const int along = vertical ? OldPicture().height() : OldPicture().width();
    const double longest = along / 4.0;
    QRandomGenerator* random = QRandomGenerator::global();
    m_drip.assign(size_t(across), 0.0);
    // drips are a few pixels wide, rounded at their sides
    for (int k = 0; k < across;) {
        const int width = 2 + int(random->bounded(10));
        const double length = longest * random->generateDouble();
        for (int i = 0; i < width && k + i < across; ++i) {
            const double side = std::sin((i + 0.5) / width * std::numbers::pi);
            m_drip[size_t(k + i)] = length * std::sqrt(side);
        }
        k += width;
    }
    m_longestDrip = across > 0 ? *std::max_element(m_drip.begin(), m_drip.end()) : 0.0;
}

void TDripTransition::Draw(double progress, QImage& frame)
{
    const int w = frame.width();
    const int h = frame.height();
    const bool vertical = Direction == tedUp || Direction == tedDown;
    // canonical positions run against the motion: the liquid moves towards position 0
    const bool flipped = Direction == tedDown || Direction == tedRight;
    const int along = vertical ? h : w;
    if (m_drip.size() != size_t(vertical ? w : h))
        Setup();  // the direction was turned across since Prepare
    const double longest = along / 4.0;
    // the front starts one drip length past the far edge, so no drip shows at progress 0
    const double front = along + longest - progress * (along + 2.0 * longest);
    const int frontLine = std::clamp(int(std::ceil(front)), 0, along - 1);
    const int frontReal = flipped ? along - 1 - frontLine : frontLine;
    const double* drip = m_drip.data();
    // where each drip's tip is, as the first whole position at or past it
    const int* tips = nullptr;
    if (vertical && !ReferenceDrawing()) {
        m_tip.resize(m_drip.size());
        for (size_t x = 0; x < m_drip.size(); ++x)
            m_tip[x] = int(std::clamp(std::ceil(front - drip[x]), -1.0, double(along)));
        tips = m_tip.data();
    }

    const FrameLines out(frame);
    ForBands(frame, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint32_t* o = Line(OldPicture(), y);
            const uint32_t* n = Line(NewPicture(), y);
            uint32_t* dst = out[y];
            if (vertical) {
                const int c = flipped ? h - 1 - y : y;
                if (c >= front) {
                    std::memcpy(dst, n, size_t(w) * 4);
                    continue;
                }
                const uint32_t* streak = Line(NewPicture(), frontReal);
                if (ReferenceDrawing()) {
                    for (int x = 0; x < w; ++x)
                        dst[x] = c >= front - drip[x] ? streak[x] : o[x];
                } else if (c < front - m_longestDrip) {  // above every drip's tip
                    std::memcpy(dst, o, size_t(w) * 4);
                } else {
                    for (int x = 0; x < w; ++x)
                        dst[x] = c >= tips[x] ? streak[x] : o[x];
                }
            } else if (ReferenceDrawing()) {
                const double tip = front - drip[y];
                for (int x = 0; x < w; ++x) {
                    const int c = flipped ? w - 1 - x : x;
                    dst[x] = c >= front ? n[x] : c >= tip ? n[frontReal] : o[x];
                }
            } else {
                // Along a row the canonical position c runs from the old picture (c below the
                // drip's tip) through the streak (up to the front) to the new picture; for a
                // whole c, "c >= v" is "c >= ceil(v)".
                auto firstAtOrPast = [&](double v) { return int(std::clamp(std::ceil(v), 0.0, double(w))); };
                const int wet = firstAtOrPast(front);
                const int tip = std::min(wet, firstAtOrPast(front - drip[y]));
                const uint32_t streak = n[frontReal];
                if (flipped) {  // c = w - 1 - x: the new picture on the left
                    std::memcpy(dst, n, size_t(w - wet) * 4);
                    std::fill(dst + (w - wet), dst + (w - tip), streak);
                    std::memcpy(dst + (w - tip), o + (w - tip), size_t(tip) * 4);
                } else {
                    std::memcpy(dst, o, size_t(tip) * 4);
                    std::fill(dst + tip, dst + wet, streak);
                    std::memcpy(dst + wet, n + wet, size_t(w - wet) * 4);
                }
            }
        }
    });
}

}  // namespace platform
