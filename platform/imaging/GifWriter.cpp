#include "platform/imaging/GifWriter.h"

#include <unordered_map>

namespace platform {
namespace {

class BitWriter {
public:
    void Put(int code, int size)
    {
        bits_ |= uint32_t(code) << count_;
        count_ += size;
        while (count_ >= 8) {
            bytes_.append(char(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    QByteArray Finish()
    {
        if (count_ > 0)
            bytes_.append(char(bits_ & 0xFF));
        return bytes_;
    }

private:
    QByteArray bytes_;
    uint32_t bits_ = 0;
    int count_ = 0;
};

// LZW as GIF encoders write it: a dictionary of strings, the code width growing with the
// decoder's table, and a clear code when the table is full.
QByteArray Lzw(const std::vector<uint8_t>& pixels, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    BitWriter out;
    int codeSize = minCodeSize + 1;
    int next = clear + 2;
    std::unordered_map<uint32_t, int> dictionary;
    out.Put(clear, codeSize);
    if (pixels.empty()) {
        out.Put(clear + 1, codeSize);
        return out.Finish();
    }
    auto putCode = [&](int code) {
        out.Put(code, codeSize);
        // The decoder adds its entry for this code one step behind the encoder; widen together.
        if (next == (1 << codeSize) && codeSize < 12)
            ++codeSize;
    };
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const uint32_t key = (uint32_t(prefix) << 8) | pixels[i];
        const auto found = dictionary.find(key);
        if (found != dictionary.end()) {
            prefix = found->second;
            continue;
        }
        putCode(prefix);
        if (next < 4096) {
            dictionary.emplace(key, next++);
        } else {
            out.Put(clear, codeSize);
            dictionary.clear();
            codeSize = minCodeSize + 1;
            next = clear + 2;
        }
        prefix = pixels[i];
    }
    putCode(prefix);
    out.Put(clear + 1, codeSize);
    return out.Finish();
}

void PutWord(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void PutSubBlocks(QByteArray& b, const QByteArray& data)
{
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray part = data.mid(i, 255);
        b.append(char(part.size()));
        b.append(part);
    }
    b.append(char(0));
}

}  // namespace

QByteArray MakeGif(QSize screen, const std::vector<QRgb>& palette, const std::vector<GifEncodeFrame>& frames,
                   int loopCount, int backgroundIndex)
{
    int bits = 1;
    while ((1 << bits) < int(palette.size()))
        ++bits;
    QByteArray b("GIF89a");
    PutWord(b, screen.width());
    PutWord(b, screen.height());
    b.append(char(0x80 | ((bits - 1) << 4) | (bits - 1)));
    b.append(char(backgroundIndex));
    b.append(char(0));
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = i < int(palette.size()) ? palette[size_t(i)] : 0;
        b.append(char(qRed(c)));
        b.append(char(qGreen(c)));
        b.append(char(qBlue(c)));
    }
    if (loopCount >= 0) {
        b.append("\x21\xFF\x0B", 3);
        b.append("NETSCAPE2.0");
        b.append("\x03\x01", 2);
        PutWord(b, loopCount);
        b.append(char(0));
    }
    for (const GifEncodeFrame& f : frames) {
        b.append("\x21\xF9\x04", 3);
        b.append(char(((f.disposal & 7) << 2) | (f.transparentIndex >= 0 ? 1 : 0)));
        PutWord(b, f.delayCs);
        b.append(char(f.transparentIndex >= 0 ? f.transparentIndex : 0));
        b.append(char(0));
        b.append(char(0x2C));
        PutWord(b, f.rect.x());
        PutWord(b, f.rect.y());
        PutWord(b, f.rect.width());
        PutWord(b, f.rect.height());
        b.append(char(f.interlaced ? 0x40 : 0));
        std::vector<uint8_t> stored = f.indices;
        if (f.interlaced) {
            stored.clear();
            const int w = f.rect.width();
            const int h = f.rect.height();
            static constexpr int starts[] = {0, 4, 2, 1};
            static constexpr int steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < h; y += steps[pass])
                    stored.insert(stored.end(), f.indices.begin() + y * w, f.indices.begin() + (y + 1) * w);
        }
        const int minCodeSize = std::max(2, bits);
        b.append(char(minCodeSize));
        PutSubBlocks(b, Lzw(stored, minCodeSize));
    }
    b.append(char(0x3B));
    return b;
}

GifEncodeFrame SolidGifFrame(QRect rect, uint8_t index, int delayCs, int disposal, int transparentIndex)
{
    GifEncodeFrame f;
    f.rect = rect;
    f.indices.assign(size_t(rect.width()) * size_t(rect.height()), index);
    f.delayCs = delayCs;
    f.disposal = disposal;
    f.transparentIndex = transparentIndex;
    return f;
}

}  // namespace platform
