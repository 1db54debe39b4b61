/*
 * Reads GIF data in two stages. IndexGif walks the blocks once and notes where each frame's
 * palette and image data lie, with the control values that precede it. DecodeGifFrame goes back to
 * those offsets, joins the sub-blocks, unpacks the LZW codes and paints the colours; DecodeGif
 * runs both over a whole file. The offsets are positions in the bytes that were indexed, and
 * decoding relies on the frame sizes that IndexGif has checked against the image limit.
 */
#include "platform/imaging/GifDecoder.h"

#include "platform/imaging/ImageLimits.h"

#include <array>
#include <vector>

namespace platform {
namespace {

// A cursor over the file's bytes. Each read checks the length left before it touches data_, and
// pos_ never passes the end. Byte and Word report a short file as -1, the others as false, with
// pos_ left where it was except in SubBlocks.
class Reader {
public:
    explicit Reader(const QByteArray& data) : data_(data) {}
    bool AtEnd() const { return pos_ >= data_.size(); }
    qsizetype Pos() const { return pos_; }
    bool Seek(qsizetype pos)
    {
        if (pos < 0 || pos > data_.size())
            return false;
        pos_ = pos;
        return true;
    }
    bool Skip(qsizetype n)
    {
        if (!Has(n))
            return false;
        pos_ += n;
        return true;
    }
    bool Has(qsizetype n) const { return data_.size() - pos_ >= n; }
    int Byte() { return Has(1) ? uchar(data_[pos_++]) : -1; }
    // Low byte first: 0x2C 0x01 gives 300.
    int Word()
    {
        if (!Has(2))
            return -1;
        const int v = uchar(data_[pos_]) | (uchar(data_[pos_ + 1]) << 8);
        pos_ += 2;
        return v;
    }
    bool Bytes(qsizetype n, QByteArray& out)
    {
        if (!Has(n))
            return false;
        out = data_.mid(pos_, n);
        pos_ += n;
        return true;
    }
    // The data sub-blocks that follow many GIF blocks, concatenated; false when cut off.
    bool SubBlocks(QByteArray* out)
    {
        // Each round takes a length byte, 1 to 255, and that many bytes; a length of 0 ends the
        // chain. With a null out the data is only stepped over.
        for (;;) {
            const int n = Byte();
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            if (!Has(n))
                return false;
            if (out)
                out->append(data_.constData() + pos_, n);
            pos_ += n;
        }
    }

private:
    const QByteArray& data_;
    qsizetype pos_ = 0;
};

bool ReadPalette(Reader& r, int entries, std::vector<QRgb>& palette)
{
    QByteArray raw;
    if (!r.Bytes(qsizetype(entries) * 3, raw))
        return false;
    palette.resize(size_t(entries));
    for (int i = 0; i < entries; ++i)
        palette[size_t(i)] = qRgb(uchar(raw[i * 3]), uchar(raw[i * 3 + 1]), uchar(raw[i * 3 + 2]));
    return true;
}

// Variable-length LZW as GIF uses it. Fills exactly pixelCount indices; a stream that ends early
// leaves the rest 0, a stream with an impossible code fails.
bool DecodeLzw(const QByteArray& stream, int minCodeSize, qsizetype pixelCount, std::vector<uint8_t>& out)
{
    // The upper bound keeps the first code width at 12 bits or less and the clear and end codes
    // inside the 4096 entries.
    if (minCodeSize < 2 || minCodeSize > 11)
        return false;
    out.assign(size_t(pixelCount), 0);
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    // A string is kept as the code of all but its last index (prefix) plus that last index
    // (suffix). Following prefix from a code therefore yields the string backwards, and stack
    // turns it round.
    std::array<uint16_t, 4096> prefix{};
    std::array<uint8_t, 4096> suffix{};
    std::array<uint8_t, 4097> stack{};
    int codeSize = minCodeSize + 1;
    // With a minimum code size of 2, clear is 4, end is 5, the first free code is 6 and codes
    // start 3 bits wide.
    int nextCode = endCode + 1;
    int previous = -1;
    uint8_t firstOfPrevious = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    qsizetype written = 0;
    qsizetype pos = 0;
    for (int i = 0; i < clearCode; ++i) {
        prefix[size_t(i)] = 0;
        suffix[size_t(i)] = uint8_t(i);
    }
    while (written < pixelCount) {
        while (bitCount < codeSize) {
            if (pos >= stream.size())
                return true; // short stream: the remaining pixels stay index 0
            bits |= uint32_t(uchar(stream[pos++])) << bitCount;
            bitCount += 8;
        }
        const int code = int(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;
        if (code == clearCode) {
            // Resetting nextCode is enough to empty the table: entries above it cannot be reached
            // until they are written again.
            codeSize = minCodeSize + 1;
            nextCode = endCode + 1;
            previous = -1;
            continue;
        }
        if (code == endCode)
            return true;
        if (previous < 0) {
            // The first code after a clear has no string before it to extend, so it must be a
            // plain colour and makes no entry.
            if (code >= clearCode)
                return false;
            out[size_t(written++)] = uint8_t(code);
            previous = code;
            firstOfPrevious = uint8_t(code);
            continue;
        }
        int top = 0;
        int cur = code;
        if (code > nextCode || (code == nextCode && nextCode >= 4096))
            return false;
        // The code names the entry this very step will make: the previous string plus its own
        // first index. With previous 1 and nextCode 6, code 6 gives 1 1.
        if (code == nextCode) {
            stack[size_t(top++)] = firstOfPrevious;
            cur = previous;
        }
        while (cur >= clearCode) {
            // Leaves slot 4096 of the 4097 free for the last push below.
            if (top >= 4096)
                return false;
            stack[size_t(top++)] = suffix[size_t(cur)];
            cur = prefix[size_t(cur)];
        }
        stack[size_t(top++)] = uint8_t(cur);
        firstOfPrevious = uint8_t(cur);
        while (top > 0 && written < pixelCount)
            out[size_t(written++)] = stack[size_t(--top)];
        // The entry is the previous string plus the first index of this one. When entry 7 is made,
        // nextCode becomes 8 and codes widen from 3 to 4 bits; a full table stays as it is, at 12
        // bits, until a clear.
        if (nextCode < 4096) {
            prefix[size_t(nextCode)] = uint16_t(previous);
            suffix[size_t(nextCode)] = firstOfPrevious;
            ++nextCode;
            if (nextCode == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = code;
    }
    return true;
}

// Values of a graphic control extension, held until the next image takes them; they are then reset
// so that they do not reach the image after it.
struct Control {
    int disposal = 0;
    int delayMs = 0;
    int transparentIndex = -1;
};

}  // namespace

// Data cut off after at least one complete frame ends the walk with what was found, but a frame or
// logical screen over the limit fails the file even then. On false, index may be partly filled.
bool IndexGif(const QByteArray& data, GifIndex& index, QString* errorText)
{
    auto fail = [&](const char* text) {
        if (errorText)
            *errorText = QString::fromLatin1(text);
        return false;
    };
    index = GifIndex();
    Reader r(data);
    QByteArray signature;
    if (!r.Bytes(6, signature) || (signature != "GIF87a" && signature != "GIF89a"))
        return fail("not a GIF file");
    const int screenW = r.Word();
    const int screenH = r.Word();
    const int flags = r.Byte();
    const int backgroundIndex = r.Byte();
    if (r.Byte() < 0 || screenW < 0 || screenH < 0 || flags < 0 || backgroundIndex < 0)
        return fail("truncated header");
    // The low three bits give 2 to 256 entries: 1, for instance, means 4.
    if ((flags & 0x80) && !ReadPalette(r, 2 << (flags & 7), index.globalPalette))
        return fail("truncated colour table");
    if (size_t(backgroundIndex) < index.globalPalette.size())
        index.backgroundColour = index.globalPalette[size_t(backgroundIndex)];

    Control control;
    int maxW = screenW;
    int maxH = screenH;
    for (;;) {
        const int block = r.Byte();
        if (block < 0 || block == 0x3B)
            break; // a file without its trailer still gives the frames it has
        if (block == 0x21) {
            const int label = r.Byte();
            if (label == 0xF9) {
                QByteArray body;
                if (!r.SubBlocks(&body))
                    break;
                // A packed byte of 0x09 means disposal 2 with a transparent index; a delay of 5
                // hundredths becomes 50 ms.
                if (body.size() >= 4) {
                    const int packed = uchar(body[0]);
                    control.disposal = (packed >> 2) & 7;
                    control.delayMs = (uchar(body[1]) | (uchar(body[2]) << 8)) * 10;
                    control.transparentIndex = (packed & 1) ? int(uchar(body[3])) : -1;
                }
            } else if (label == 0xFF) {
                QByteArray body;
                if (!r.SubBlocks(&body))
                    break;
                // The 11-byte name and the sub-block after it have been joined, so the marker 1 is
                // at 11 and the loop count at 12 and 13.
                if (body.startsWith("NETSCAPE2.0") && body.size() >= 14 && body[11] == 1)
                    index.loopCount = uchar(body[12]) | (uchar(body[13]) << 8);
            } else if (label < 0 || !r.SubBlocks(nullptr)) {
                break;
            }
            continue;
        }
        if (block != 0x2C)
            return index.frames.empty() ? fail("unknown block") : true;

        GifFrameIndex frame;
        const int left = r.Word();
        const int top = r.Word();
        const int w = r.Word();
        const int h = r.Word();
        const int imageFlags = r.Byte();
        if (imageFlags < 0)
            break;
        if (imageFlags & 0x80) {
            frame.paletteOffset = r.Pos();
            frame.paletteEntries = 2 << (imageFlags & 7);
            if (!r.Skip(qsizetype(frame.paletteEntries) * 3))
                break;
        }
        frame.minCodeSize = r.Byte();
        frame.dataOffset = r.Pos();
        // Stepping over the data to its end marker proves that the frame is whole before it is
        // listed.
        if (frame.minCodeSize < 0 || !r.SubBlocks(nullptr))
            break;
        if (w == 0 || h == 0) {
            control = Control();
            continue;
        }
        // A frame too large to hold is refused before anything is allocated.
        if (!FitsImageLimit(QSize(w, h)))
            return fail("frame too large");
        frame.rect = QRect(left, top, w, h);
        frame.delayMs = control.delayMs;
        frame.disposal = control.disposal;
        frame.interlaced = (imageFlags & 0x40) != 0;
        frame.transparentIndex = control.transparentIndex;
        if (frame.transparentIndex >= 0) {
            if (frame.paletteOffset >= 0) {
                if (frame.transparentIndex < frame.paletteEntries) {
                    // Skip has already shown that the whole table lies inside data, so these three
                    // bytes can be read directly.
                    const qsizetype at = frame.paletteOffset + qsizetype(frame.transparentIndex) * 3;
                    frame.transparentColour = qRgb(uchar(data[at]), uchar(data[at + 1]), uchar(data[at + 2]));
                }
            } else if (size_t(frame.transparentIndex) < index.globalPalette.size()) {
                frame.transparentColour = index.globalPalette[size_t(frame.transparentIndex)];
            }
        }
        maxW = std::max(maxW, left + w);
        maxH = std::max(maxH, top + h);
        index.frames.push_back(frame);
        control = Control();
    }
    if (index.frames.empty())
        return fail("no frames");
    if (!FitsImageLimit(QSize(maxW, maxH)))
        return fail("logical screen too large");
    // A logical screen smaller than its frames (or 0) is widened to hold them, as viewers do.
    index.screen = QSize(maxW, maxH);
    return true;
}

bool DecodeGifFrame(const QByteArray& data, const GifIndex& index, size_t n, GifFrame& out)
{
    if (n >= index.frames.size())
        return false;
    const GifFrameIndex& frame = index.frames[n];
    const int w = frame.rect.width();
    const int h = frame.rect.height();
    std::vector<QRgb> localPalette;
    if (frame.paletteOffset >= 0) {
        Reader r(data);
        if (!r.Seek(frame.paletteOffset) || !ReadPalette(r, frame.paletteEntries, localPalette))
            return false;
    }
    const std::vector<QRgb>& palette = frame.paletteOffset >= 0 ? localPalette : index.globalPalette;
    QByteArray stream;
    {
        Reader r(data);
        if (!r.Seek(frame.dataOffset) || !r.SubBlocks(&stream))
            return false;
    }
    std::vector<uint8_t> indices;
    // w is widened first so that the product is not computed in int.
    if (!DecodeLzw(stream, frame.minCodeSize, qsizetype(w) * h, indices))
        return false;

    // Until here a failure leaves out untouched.
    out = GifFrame();
    out.rect = frame.rect;
    out.delayMs = frame.delayMs;
    out.disposal = frame.disposal;
    out.hasTransparency = frame.transparentIndex >= 0;
    out.transparentColour = frame.transparentColour;
    out.image = QImage(w, h, QImage::Format_ARGB32);
    if (out.image.isNull())
        return false;
    // Interlaced frames store rows in four passes: every 8th from 0, every 8th from 4,
    // every 4th from 2, every 2nd from 1.
    std::vector<int> rowOrder;
    rowOrder.reserve(size_t(h));
    // For 5 rows the order is 0, 4, 2, 1, 3. Every row occurs once, so rowOrder has the h entries
    // that the loop below expects.
    if (frame.interlaced) {
        static constexpr int starts[] = {0, 4, 2, 1};
        static constexpr int steps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < h; y += steps[pass])
                rowOrder.push_back(y);
    } else {
        for (int y = 0; y < h; ++y)
            rowOrder.push_back(y);
    }
    for (int i = 0; i < h; ++i) {
        auto* line = reinterpret_cast<QRgb*>(out.image.scanLine(rowOrder[size_t(i)]));
        const uint8_t* src = indices.data() + size_t(i) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const int colour = src[x];
            // Tested before the palette, as the transparent index may lie beyond it; other indices
            // beyond it become opaque black.
            if (colour == frame.transparentIndex)
                line[x] = 0;
            else
                line[x] = size_t(colour) < palette.size() ? palette[size_t(colour)] : 0xFF000000;
        }
    }
    return true;
}

bool DecodeGif(const QByteArray& data, GifPicture& picture, QString* errorText)
{
    picture = GifPicture();
    GifIndex index;
    if (!IndexGif(data, index, errorText))
        return false;
    picture.backgroundColour = index.backgroundColour;
    picture.loopCount = index.loopCount;
    for (size_t n = 0; n < index.frames.size(); ++n) {
        GifFrame frame;
        if (!DecodeGifFrame(data, index, n, frame)) {
            if (!picture.frames.empty())
                break;  // the frames before the damage are kept, as viewers show them
            if (errorText)
                *errorText = QStringLiteral("bad image data");
            return false;
        }
        picture.frames.push_back(std::move(frame));
    }
    picture.screen = index.screen;
    return true;
}

}  // namespace platform
