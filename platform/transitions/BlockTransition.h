#pragma once
#include "platform/transitions/TransitionEffect.h"

#include <utility>
#include <vector>

namespace platform {

// The frame is cut into a grid of Cols x Rows blocks (or blocks of BlockWidth x BlockHeight
// pixels when those are above 0), which change over in random order.
// Style 1: each block of the new picture appears at once. Style 4: blocks spin, each turning
// half round while it grows (SubStyle 1, the new picture's blocks spin in) or shrinks
// (SubStyle 2, the old picture's blocks spin out). Puzzle cuts jigsaw pieces instead of
// rectangles; Dual spins every other block in and the rest out.
class TBlockTransition : public MaskTransition
{
public:
    int Cols = 25;
    int Rows = 18;
    int BlockWidth = 0;
    int BlockHeight = 0;
    bool Puzzle = false;
    bool Dual = false;
    int Style = 1;
    int SubStyle = 1;

    ~TBlockTransition() override;

protected:
    void Setup() override;
    int BuildKeys(std::vector<uint16_t>& keys, int width, int height) override;
    void FillWeights(double progress, uint8_t* weights, int keyCount) override;
    void Draw(double progress, QImage& frame) override;

private:
    bool Spinning() const { return Style == 4; }
    bool SpinsOut(int piece) const;
    double PieceProgress(int piece, double progress) const;
    // A piece on the move this frame, and where it falls.
    struct Moving
    {
        int piece;
        bool spinsIn;  // the new picture's piece spinning in, else the old one's spinning out
        double cx, cy;  // the block's centre
        int x0, x1, y0, y1;  // the frame's pixels it may cover
        double c, s;  // the turn and scale from a frame pixel back to the piece
        double left, right, top, bottom;  // the places that can hold the piece's pixels
    };
    Moving Place(int piece, double amount, bool spinsIn, int w, int h) const;
    void DrawSpin(const Moving& m, const FrameLines& frame, int w, int h, int first, int end) const;

    int m_cols = 1;
    int m_rows = 1;
    int m_blockWidth = 1;
    int m_blockHeight = 1;
    // The pixels a piece covers in place, from x0 to x1 and y0 to y1 (x1, y1 excluded); a spin
    // looks for the piece within them.
    struct Box
    {
        int x0, x1, y0, y1;
    };
    std::vector<Box> m_box;
    // Each spinning piece's box of its own picture, the box's pixels of other pieces replaced
    // by a stand-in, so that a spin reads neither the keys nor the whole picture.
    void PrepareSpins();
    void BuildTiles();
    void FillTile(int piece, const Box& box, uint32_t* tile) const;
    std::vector<uint32_t> m_tiles;
    std::vector<size_t> m_tileStart;  // per piece
    std::pair<bool, int> m_tilesFor;  // Dual and SubStyle of the tiles
    std::vector<int> m_rank;  // order in which each piece changes
    std::vector<Moving> m_moving;
};

}  // namespace platform
