#include "platform/transitions/WaterfallTransition.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace platform {

namespace {

constexpr double kSpread = 0.5;  // how much later the last column starts than the first
constexpr int kStrip = 64;        // columns drawn together

}  // namespace

void TWaterfallTransition::Setup()
{
    const int w = OldPicture().width();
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
    const PictureLines fresh(NewPicture());
    // Each column reads the new picture a little higher or lower than its neighbours. Drawn in
    // narrow strips from top to bottom, the rows that a strip reads stay in the cache from one
    // row to the next; the threads take strips, not bands of rows.
    const int strips = (w + kStrip - 1) / kStrip;
    ForParts(strips, 1, [&](int firstStrip, int endStrip) {
        for (int x0 = firstStrip * kStrip; x0 < std::min(w, endStrip * kStrip); x0 += kStrip) {
            const int x1 = std::min(w, x0 + kStrip);
            const int lowest = *std::max_element(front + x0, front + x1);
            for (int y = 0; y < h; ++y) {
                const uint32_t* o = old[y];
                uint32_t* dst = out[y];
                if (y >= lowest) {  // below every front of the strip: the old picture
                    std::memcpy(dst + x0, o + x0, size_t(x1 - x0) * 4);
                    continue;
                }
                for (int x = x0; x < x1; ++x) {
                    // rows above the front show the lower part of the new column, falling into place
                    dst[x] = y < front[x] ? fresh[y + h - front[x]][x] : o[x];
                }
            }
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
                for (int x = 0; x < w; ++x)
                    dst[x] = c >= front - drip[x] ? streak[x] : o[x];
            } else {
                const double tip = front - drip[y];
                for (int x = 0; x < w; ++x) {
                    const int c = flipped ? w - 1 - x : x;
                    dst[x] = c >= front ? n[x] : c >= tip ? n[frontReal] : o[x];
                }
            }
        }
    });
}

}  // namespace platform
