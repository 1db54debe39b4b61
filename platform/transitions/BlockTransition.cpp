#include "platform/transitions/BlockTransition.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <numeric>

namespace platform {

namespace {

constexpr double kSpinWindow = 0.25;  // share of the run one spinning piece takes
// A puzzle tab is a disc reaching from a block into its neighbour: its centre lies this far
// inside the block's edge, as a share of the smaller block side, and it has this radius.
constexpr double kTabCentre = 0.12;
constexpr double kTabRadius = 0.14;

// Narrows [from, to] to the steps i at which start + step * i lies in [low, high].
void Within(double start, double step, double low, double high, double& from, double& to)
{
    if (step == 0.0) {
        if (start < low || start > high)
            to = from - 1;
        return;
    }
    double a = (low - start) / step;
    double b = (high - start) / step;
    if (a > b)
        std::swap(a, b);
    from = std::max(from, a);
    to = std::min(to, b);
}

}  // namespace

int TBlockTransition::BuildKeys(std::vector<uint16_t>& keys, int width, int height)
{
    m_blockWidth = BlockWidth > 0 ? BlockWidth : (width + std::max(1, Cols) - 1) / std::max(1, Cols);
    m_blockHeight = BlockHeight > 0 ? BlockHeight : (height + std::max(1, Rows) - 1) / std::max(1, Rows);
    m_blockWidth = std::clamp(m_blockWidth, 1, width);
    m_blockHeight = std::clamp(m_blockHeight, 1, height);
    // keys are 16 bits wide: very small blocks on a large frame grow until the pieces fit
    while (int64_t((width + m_blockWidth - 1) / m_blockWidth) * ((height + m_blockHeight - 1) / m_blockHeight) > 65536) {
        ++m_blockWidth;
        ++m_blockHeight;
    }
    m_cols = (width + m_blockWidth - 1) / m_blockWidth;
    m_rows = (height + m_blockHeight - 1) / m_blockHeight;
    const int pieces = m_cols * m_rows;

    QRandomGenerator* random = QRandomGenerator::global();
    m_rank.resize(size_t(pieces));
    std::iota(m_rank.begin(), m_rank.end(), 0);
    for (int i = pieces - 1; i > 0; --i)
        std::swap(m_rank[size_t(i)], m_rank[size_t(random->bounded(i + 1))]);

    // Each inner edge carries one tab, owned by the block on one side at random.
    std::vector<uint8_t> tabRight(static_cast<size_t>(pieces)), tabDown(static_cast<size_t>(pieces));
    for (int i = 0; i < pieces; ++i) {
        tabRight[size_t(i)] = uint8_t(random->bounded(2));
        tabDown[size_t(i)] = uint8_t(random->bounded(2));
    }
    const double side = std::min(m_blockWidth, m_blockHeight);
    const double tabCentre = kTabCentre * side;
    const double tabRadius2 = (kTabRadius * side) * (kTabRadius * side);

    FillKeys(keys, width, height, [&](int x, int y) {
        const int by = y / m_blockHeight;
        const int bx = x / m_blockWidth;
        int piece = by * m_cols + bx;
        if (Puzzle) {
            const double lx = x - bx * m_blockWidth + 0.5;
            const double ly = y - by * m_blockHeight + 0.5;
            auto inTab = [&](double cx, double cy) {
                return (lx - cx) * (lx - cx) + (ly - cy) * (ly - cy) <= tabRadius2;
            };
            // A tab of the neighbour that reaches into this block takes the pixel over.
            // tabRight/tabDown of a block: 1 = its tab reaches into the right/lower block.
            if (bx > 0 && tabRight[size_t(piece - 1)] && inTab(tabCentre, m_blockHeight / 2.0))
                piece -= 1;
            else if (bx + 1 < m_cols && !tabRight[size_t(piece)] && inTab(m_blockWidth - tabCentre, m_blockHeight / 2.0))
                piece += 1;
            else if (by > 0 && tabDown[size_t(piece - m_cols)] && inTab(m_blockWidth / 2.0, tabCentre))
                piece -= m_cols;
            else if (by + 1 < m_rows && !tabDown[size_t(piece)] && inTab(m_blockWidth / 2.0, m_blockHeight - tabCentre))
                piece += m_cols;
        }
        return uint16_t(piece);
    });
    return pieces;
}

void TBlockTransition::Setup()
{
    MaskTransition::Setup();
    m_box.clear();
    if (Spinning())
        PrepareSpins();
    else
        GiveBackPixels(m_tiles);
}

void TBlockTransition::PrepareSpins()
{
    m_box.assign(m_rank.size(), Box{std::numeric_limits<int>::max(), -1, std::numeric_limits<int>::max(), -1});
    const int h = OldPicture().height();
    for (int y = 0; y < h; ++y) {
        ForKeyStretches(y, [&](int first, int end, uint16_t key) {
            if (key >= m_box.size())
                return;
            Box& b = m_box[key];
            b.x0 = std::min(b.x0, first);
            b.x1 = std::max(b.x1, end);
            b.y0 = std::min(b.y0, y);
            b.y1 = y + 1;
        });
    }
    BuildTiles();
    m_tilesFor = {Dual, SubStyle};
}

TBlockTransition::~TBlockTransition()
{
    GiveBackPixels(m_tiles);
}

bool TBlockTransition::SpinsOut(int piece) const
{
    if (Dual) {
        const bool odd = ((piece % m_cols) + (piece / m_cols)) % 2 == 1;
        return odd != (SubStyle == 2);
    }
    return SubStyle == 2;
}

double TBlockTransition::PieceProgress(int piece, double progress) const
{
    const int pieces = int(m_rank.size());
    const double start = double(m_rank[size_t(piece)]) / pieces * (1.0 - kSpinWindow);
    return std::clamp((progress - start) / kSpinWindow, 0.0, 1.0);
}

void TBlockTransition::FillWeights(double progress, uint8_t* weights, int keyCount)
{
    const int pieces = std::min(keyCount, int(m_rank.size()));
    if (!Spinning()) {
        const double shown = progress * pieces;
        for (int k = 0; k < pieces; ++k)
            weights[k] = m_rank[size_t(k)] < shown ? 255 : 0;
        return;
    }
    // Under a piece spinning in lies the old picture until it has landed; a piece spinning
    // out leaves the new picture behind it from its first moment.
    for (int k = 0; k < pieces; ++k) {
        const double q = PieceProgress(k, progress);
        weights[k] = (SpinsOut(k) ? q > 0.0 : q >= 1.0) ? 255 : 0;
    }
}

void TBlockTransition::Draw(double progress, QImage& frame)
{
    if (!Spinning()) {
        MaskTransition::Draw(progress, frame);
        return;
    }
    // Which picture each piece spins comes from the settings: set to spin after Prepare, or
    // the other way round, the tiles follow.
    if (m_box.empty() || m_tilesFor != std::pair(Dual, SubStyle))
        PrepareSpins();
    UpdateWeights(progress);
    const int w = frame.width();
    const int h = frame.height();
    // the pieces on the move, in the order they are drawn: a later one covers an earlier one
    m_moving.clear();
    const int pieces = int(m_rank.size());
    for (int k = 0; k < pieces; ++k) {
        const double q = PieceProgress(k, progress);
        if (q <= 0.0 || q >= 1.0)
            continue;
        if (m_box[size_t(k)].x1 < 0)
            continue;  // a piece that tabs have taken whole
        const bool out = SpinsOut(k);
        m_moving.push_back(Place(k, out ? 1.0 - q : q, !out, w, h));
    }
    const FrameLines lines(frame);
    ForBands(frame, [&](int first, int end) {
        DrawMaskRows(lines, w, first, end);
        for (const Moving& m : m_moving)
            DrawSpin(m, lines, w, h, first, end);
    });
}

// Where a piece scaled by amount (1 = in place) and turned by half a turn times what is missing
// of it, round its block's centre, falls in the frame.
TBlockTransition::Moving TBlockTransition::Place(int piece, double amount, bool spinsIn, int w, int h) const
{
    Moving m;
    m.piece = piece;
    m.spinsIn = spinsIn;
    m.cx = (piece % m_cols + 0.5) * m_blockWidth;
    m.cy = (piece / m_cols + 0.5) * m_blockHeight;
    // The piece's places lie within its box, with a pixel to spare for rounding; along each row
    // only the stretch whose places fall in there can show the piece.
    const Box& box = m_box[size_t(piece)];
    m.left = box.x0 - 1.0;
    m.right = box.x1 + 1.0;
    m.top = box.y0 - 1.0;
    m.bottom = box.y1 + 1.0;
    const double radius = std::hypot(std::max(m.cx - m.left, m.right - m.cx), std::max(m.cy - m.top, m.bottom - m.cy)) * amount;
    m.x0 = std::max(0, int(std::floor(m.cx - radius)));
    m.x1 = std::min(w - 1, int(std::ceil(m.cx + radius)));
    m.y0 = std::max(0, int(std::floor(m.cy - radius)));
    m.y1 = std::min(h - 1, int(std::ceil(m.cy + radius)));
    const double angle = (1.0 - amount) * std::numbers::pi;
    // inverse mapping: frame pixel -> place in the unturned, unscaled piece
    m.c = std::cos(angle) / amount;
    m.s = std::sin(angle) / amount;
    return m;
}

// Draws a moving piece into the rows [first, end) of the frame.
void TBlockTransition::DrawSpin(const Moving& m, const FrameLines& frame, int w, int h, int first, int end) const
{
    const int y0 = std::max(first, m.y0);
    const int y1 = std::min(end - 1, m.y1);
    const uint16_t id = uint16_t(m.piece);
    const PictureLines from(m.spinsIn ? NewPicture() : OldPicture());
    const double c = m.c;
    const double s = m.s;
    for (int y = y0; y <= y1; ++y) {
        uint32_t* out = frame[y];
        const double dy = y + 0.5 - m.cy;
        // the place of pixel x0 + i is (sx + c * i, sy - s * i)
        const double sx = m.cx + c * (m.x0 + 0.5 - m.cx) + s * dy;
        const double sy = m.cy - s * (m.x0 + 0.5 - m.cx) + c * dy;
        double lo = 0;
        double hi = m.x1 - m.x0;
        Within(sx, c, m.left, m.right, lo, hi);
        Within(sy, -s, m.top, m.bottom, lo, hi);
        if (hi < lo)
            continue;
        const int firstStep = int(std::ceil(lo));
        const int lastStep = int(std::floor(hi));
        if (ReferenceDrawing()) {
            for (int i = firstStep; i <= lastStep; ++i) {
                const double px = sx + c * i;
                const double py = sy - s * i;
                if (px < 0 || py < 0)
                    continue;
                const int ix = int(px);
                const int iy = int(py);
                if (ix >= w || iy >= h || KeyRow(iy)[ix] != id)
                    continue;
                out[m.x0 + i] = from[iy][ix];
            }
            continue;
        }
        // The same places, read from the piece's tile: a piece turned across the picture reads
        // a row of the picture per pixel, where the tile's rows lie close together. Without a
        // branch per pixel the reads of neighbouring pixels overlap: a place outside the tile
        // reads its last pixel, which like those of other pieces holds its stand-in.
        const Box& box = m_box[size_t(m.piece)];
        const unsigned tileWidth = unsigned(box.x1 - box.x0);
        const unsigned tileHeight = unsigned(box.y1 - box.y0);
        const uint32_t* tile = m_tiles.data() + m_tileStart[size_t(m.piece)];
        const size_t outside = size_t(tileWidth) * tileHeight;
        const uint32_t none = tile[outside];
        uint32_t* row = out + m.x0;
        for (int i = firstStep; i <= lastStep; ++i) {
            const double px = sx + c * i;
            const double py = sy - s * i;
            const unsigned tx = unsigned(int(px) - box.x0);
            const unsigned ty = unsigned(int(py) - box.y0);
            const bool in = (px >= 0) & (py >= 0) & (tx < tileWidth) & (ty < tileHeight);
            const uint32_t v = tile[in ? size_t(ty) * tileWidth + tx : outside];
            row[i] = v != none ? v : row[i];
        }
    }
}

void TBlockTransition::BuildTiles()
{
    // Each tile is its piece's box of pixels followed by one more pixel, its stand-in: a value
    // that none of the piece's own pixels has, which marks the box's pixels of other pieces.
    const size_t pieces = m_box.size();
    m_tileStart.assign(pieces, 0);
    size_t pixels = 0;
    for (size_t k = 0; k < pieces; ++k) {
        m_tileStart[k] = pixels;
        const Box& b = m_box[k];
        if (b.x1 >= 0)
            pixels += size_t(b.x1 - b.x0) * size_t(b.y1 - b.y0) + 1;
    }
    if (m_tiles.capacity() < pixels) {
        GiveBackPixels(m_tiles);
        m_tiles = TakePixels(pixels);
    }
    m_tiles.resize(pixels);
    ForParts(int(pieces), 8, [&](int first, int end) {
        for (int k = first; k < end; ++k) {
            const Box& b = m_box[size_t(k)];
            if (b.x1 >= 0)
                FillTile(k, b, m_tiles.data() + m_tileStart[size_t(k)]);
        }
    });
}

void TBlockTransition::FillTile(int piece, const Box& b, uint32_t* tile) const
{
    const PictureLines from(SpinsOut(piece) ? OldPicture() : NewPicture());
    const size_t width = size_t(b.x1 - b.x0);
    // Opaque pixels never have an alpha of 0, so the first try nearly always holds.
    // The step is odd, so the tries run through every value before one comes back.
    for (uint32_t none = 0x00010203u + uint32_t(piece);; none += 0x01000001u) {
        bool taken = false;
        uint32_t* at = tile;
        for (int y = b.y0; y < b.y1; ++y, at += width) {
            const uint32_t* p = from[y] + b.x0;
            const uint16_t* key = KeyRow(y) + b.x0;
            for (size_t x = 0; x < width; ++x) {
                const bool own = key[x] == piece;
                taken |= own & (p[x] == none);
                at[x] = own ? p[x] : none;
            }
        }
        *at = none;
        if (!taken)
            return;
    }
}

}  // namespace platform
