#include "platform/transitions/SlideTransition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace platform {

namespace {

// The line at which the entering picture starts, for motion towards line 0.
int EnteringEdge(double progress, int length)
{
    return std::clamp(int(std::lround(length * (1.0 - progress))), 0, length);
}

}  // namespace

void TSlideTransition::MapLines(double progress, std::vector<AxisLine>& lines)
{
    const int length = int(lines.size());
    const int edge = EnteringEdge(progress, length);
    for (int c = 0; c < length; ++c)
        lines[size_t(c)] = c < edge ? AxisLine{c, 0, 0, 256} : AxisLine{0, c - edge, 255, 256};
}

void TSlideTransition::Draw(double progress, QImage& frame)
{
    if (Direction == tedIn || Direction == tedOut)
        DrawZoom(progress, frame);
    else
        AxisTransition::Draw(progress, frame);
}

void TSlideTransition::DrawZoom(double progress, QImage& frame)
{
    // Out: the new picture grows over the old one; In: the old one shrinks over the new one.
    const bool out = Direction == tedOut;
    const QImage& back = out ? OldPicture() : NewPicture();
    const QImage& front = out ? NewPicture() : OldPicture();
    const double scale = out ? progress : 1.0 - progress;
    const int w = frame.width();
    const int h = frame.height();
    const int rw = std::clamp(int(std::lround(w * scale)), 0, w);
    const int rh = std::clamp(int(std::lround(h * scale)), 0, h);
    const int x0 = (w - rw) / 2;
    const int y0 = (h - rh) / 2;
    m_sourceX.resize(size_t(std::max(rw, 1)));
    for (int x = 0; x < rw; ++x)
        m_sourceX[size_t(x)] = std::min(w - 1, int((int64_t(x) * w + w / 2) / rw));
    const FrameLines lines(frame);
    const int* sx = m_sourceX.data();
    ForBands(frame, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint32_t* dst = lines[y];
            if (y < y0 || y >= y0 + rh || rw == 0) {
                std::memcpy(dst, Line(back, y), size_t(w) * 4);
                continue;
            }
            const uint32_t* b = Line(back, y);
            const uint32_t* f = Line(front, std::min(h - 1, int((int64_t(y - y0) * h + h / 2) / rh)));
            std::memcpy(dst, b, size_t(x0) * 4);
            for (int x = 0; x < rw; ++x)
                dst[x0 + x] = f[sx[x]];
            std::memcpy(dst + x0 + rw, b + x0 + rw, size_t(w - x0 - rw) * 4);
        }
    });
}

void TPushTransition::MapLines(double progress, std::vector<AxisLine>& lines)
{
    const int length = int(lines.size());
    const int edge = EnteringEdge(progress, length);
    const int shift = length - edge;  // how far the old picture has been pushed
    for (int c = 0; c < length; ++c)
        lines[size_t(c)] = c < edge ? AxisLine{c + shift, 0, 0, 256} : AxisLine{0, c - edge, 255, 256};
}

void TRollTransition::MapLines(double progress, std::vector<AxisLine>& lines)
{
    const int length = int(lines.size());
    const double band = std::max(1, Size);
    // The roll starts just past the far edge and leaves past line 0, so neither end shows it.
    const double edge = length - progress * (length + band);
    const double radius = band / 2.0;
    for (int c = 0; c < length; ++c) {
        const double j = c - edge;  // position inside the roll
        if (j < 0) {
            lines[size_t(c)] = {c, 0, 0, 256};
            continue;
        }
        if (j >= band) {
            lines[size_t(c)] = {0, c, 255, 256};
            continue;
        }
        int source;
        unsigned shade;
        if (Use3D) {
            // A cylinder seen from the side: the paper wraps round it, so equal steps across
            // the band cover ever more paper towards its edges, and it is lit from the front.
            const double angle = std::acos(std::clamp(1.0 - 2.0 * j / band, -1.0, 1.0));
            shade = unsigned(std::lround(256.0 * (0.35 + 0.6 * std::sin(angle))));
            source = Unroll ? int(std::floor(edge + band - angle * radius))
                            : int(std::floor(edge + angle * radius));
        } else {
            // A flat band showing the back of the rolled paper, in shadow.
            shade = 180;
            source = Unroll ? int(std::floor(edge - j)) : int(std::floor(edge + 2.0 * band - j));
        }
        source = std::clamp(source, 0, length - 1);
        lines[size_t(c)] = Unroll ? AxisLine{0, source, 255, uint16_t(shade)} : AxisLine{source, 0, 0, uint16_t(shade)};
    }
}

void TWipeTransition::MapLines(double progress, std::vector<AxisLine>& lines)
{
    const int length = int(lines.size());
    const double band = std::max(1, BandWidth);
    const double edge = length - progress * (length + band);
    for (int c = 0; c < length; ++c) {
        const double weight = std::clamp((c + 0.5 - edge) / band, 0.0, 1.0);
        lines[size_t(c)] = {c, c, uint8_t(std::lround(weight * 255.0)), 256};
    }
}

}  // namespace platform
