#pragma once
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// The way an effect moves. The words name the direction of the motion: "Up" moves towards the
// top edge, so the new picture enters from the bottom; "Out" moves from the centre outwards.
enum TTEEffectDirection { tedNone, tedUp, tedLeft, tedDown, tedRight, tedIn, tedOut };

// Settings of an effect's second pass. Our effects run in one pass, so the whole time is always
// that pass's time; the flag is kept because callers set it and may read it back.
struct TTransitionPass2Options
{
    bool DistributedTime = false;
};

// One transition from an old picture to a new one. Prepare takes both pictures and builds
// whatever the effect needs (masks, tables) once, so that drawing a frame stays cheap; a frame
// is then drawn for any progress from 0 (the old picture) to 1 (the new one). Execute plays the
// frames over Milliseconds and can be aborted, in which case the new picture shows at once.
class TransitionEffect
{
public:
    using AbortQuery = std::function<void(TransitionEffect& sender, bool& abort)>;
    using FrameSink = std::function<void(const QImage& frame)>;

    virtual ~TransitionEffect();

    // Run time of Execute in milliseconds.
    int Milliseconds = 1000;
    TTransitionPass2Options Pass2Options;
    // Asked before every frame of Execute; setting abort ends the run with the new picture.
    AbortQuery OnAbortQuery;

    // Takes copies of both pictures. Frames have the old picture's size; a new picture of
    // another size is scaled to it. Frames are RGB32 when both pictures are opaque, else
    // ARGB32_Premultiplied. False (with LastError) for an empty picture or too little memory.
    bool Prepare(const QImage& oldPicture, const QImage& newPicture);
    bool Prepared() const { return m_prepared; }
    QString LastError() const { return m_lastError; }
    QSize Size() const { return m_old.size(); }

    // The frame for a progress clamped to 0..1; the reference stays valid until the next call.
    // Before Prepare it is a null image.
    const QImage& RenderFrame(double progress);

    // Hands frames to present until Milliseconds have passed or the run is aborted, then
    // hands over the new picture and returns true. False when the effect is not prepared.
    bool Execute(const FrameSink& present);
    // Asks a running Execute to stop at its next frame (callable from present).
    void Abort() { m_abortRequested = true; }
    bool Aborted() const { return m_aborted; }

protected:
    TransitionEffect() = default;
    TransitionEffect(const TransitionEffect&) = delete;
    TransitionEffect& operator=(const TransitionEffect&) = delete;

    // Called at the end of Prepare, with both pictures in place: build per-size tables here.
    virtual void Setup() {}
    // Draws every pixel of frame (already of the right size and format) for 0 < progress < 1.
    virtual void Draw(double progress, QImage& frame) = 0;

    const QImage& OldPicture() const { return m_old; }
    const QImage& NewPicture() const { return m_new; }

    // a weighted towards b by t (0 = a, 255 = b), channel by channel; correct for premultiplied
    // pixels as well as opaque ones.
    static inline uint32_t Mix(uint32_t a, uint32_t b, unsigned t)
    {
        const unsigned s = 255 - t;
        uint32_t rb = (a & 0xff00ffu) * s + (b & 0xff00ffu) * t;
        rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
        uint32_t ag = ((a >> 8) & 0xff00ffu) * s + ((b >> 8) & 0xff00ffu) * t;
        ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
        return rb | ag;
    }
    // Darkens the colour of a pixel by shade/256 (256 = unchanged), keeping its alpha.
    static inline uint32_t Shade(uint32_t p, unsigned shade)
    {
        const uint32_t rb = (((p & 0xff00ffu) * shade) >> 8) & 0xff00ffu;
        const uint32_t g = (((p & 0x00ff00u) * shade) >> 8) & 0x00ff00u;
        return (p & 0xff000000u) | rb | g;
    }
    static const uint32_t* Line(const QImage& image, int y)
    {
        return reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    }
    static uint32_t* Line(QImage& image, int y) { return reinterpret_cast<uint32_t*>(image.scanLine(y)); }

private:
    QImage m_old;
    QImage m_new;
    QImage m_frame;
    QString m_lastError;
    bool m_prepared = false;
    bool m_abortRequested = false;
    bool m_aborted = false;
};

// Effects whose frame is, pixel by pixel, the old picture, the new one or a mix of both at the
// same place. Setup gives every pixel a key; each frame turns keys into mixing weights through
// one table, so a frame costs a look-up per pixel whatever the shape of the effect.
class MaskTransition : public TransitionEffect
{
protected:
    // Fills keys (width x height, row by row) and returns how many key values are in use.
    virtual int BuildKeys(std::vector<uint16_t>& keys, int width, int height) = 0;
    // Fills the weight of each key for this progress (0 = old picture, 255 = new picture).
    // The default reads keys as thresholds: key/65535 is the progress at which a pixel starts
    // to turn, and it takes Softness() of progress to turn fully.
    virtual void FillWeights(double progress, uint8_t* weights, int keyCount);
    // Progress it takes one pixel to turn; 0 gives hard edges.
    virtual double Softness() const { return 0.0; }

    static uint16_t ThresholdKey(double threshold);
    const std::vector<uint16_t>& Keys() const { return m_keys; }

    void Setup() override;
    void Draw(double progress, QImage& frame) override;

private:
    std::vector<uint16_t> m_keys;
    std::vector<uint8_t> m_weights;
    int m_keyCount = 0;
};

// Effects that move whole lines along one axis (slides, pushes, rolls, wipes). Each frame the
// effect describes every line across the axis in "canonical" order, in which the motion always
// runs towards line 0; the base turns that into rows or columns for the actual direction.
class AxisTransition : public TransitionEffect
{
public:
    TTEEffectDirection Direction = tedLeft;

protected:
    // One line of the frame: the old picture's line oldLine mixed towards the new picture's
    // line newLine by weight (0..255), then darkened by shade (256 = none). Line numbers are
    // canonical too.
    struct AxisLine
    {
        int oldLine = 0;
        int newLine = 0;
        uint8_t weight = 0;
        uint16_t shade = 256;
    };
    // Fills lines (length = the frame's extent along the axis) for 0 < progress < 1.
    virtual void MapLines(double progress, std::vector<AxisLine>& lines) = 0;

    bool Vertical() const { return Direction == tedUp || Direction == tedDown; }
    void Draw(double progress, QImage& frame) override;

private:
    struct Column
    {
        int oldX;
        int newX;
        uint8_t weight;
        uint16_t shade;
    };
    std::vector<AxisLine> m_lines;
    std::vector<Column> m_columns;
};

}  // namespace platform
