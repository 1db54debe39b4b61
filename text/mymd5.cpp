/*
 * Computes MD5 digests of strings and files and renders them as uppercase hex. A digest needs
 * MD5Init, then any number of MD5Update calls, then MD5Final, all on one context that carries the
 * chaining state, the bit count and an unfinished 64-byte block. MD5Update gathers input into
 * whole blocks for MD5Transform, so the result does not depend on how the input was split. The
 * string and file helpers wrap this sequence.
 */
#include "text/mymd5.h"

#include "platform/files/Paths.h"

#include <QFile>

#include <cstring>

namespace {

constexpr quint32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// One row per round of 16 steps; within a round the four amounts repeat in turn.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr quint32 rotl(quint32 x, int n)
{
    // Needs n from 1 to 31, since a shift by 32 is undefined; the table's amounts run from 4 to
    // 23.
    return (x << n) | (x >> (32 - n));
}

void storeLittleEndian(quint32 value, quint8* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = quint8(value >> (8 * i));
}

QString toHex(const QByteArray& digest)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(digest.size() * 2);
    for (char c : digest) {
        const auto b = quint8(c);
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0x0F]);
    }
    return out;
}

}  // namespace

void MD5Init(MD5Context& context)
{
    context.State[0] = 0x67452301;
    context.State[1] = 0xEFCDAB89;
    context.State[2] = 0x98BADCFE;
    context.State[3] = 0x10325476;
    context.Count[0] = context.Count[1] = 0;
    std::memset(context.Buffer, 0, sizeof context.Buffer);
}

void MD5Transform(quint32 state[4], const quint8 block[64])
{
    // Words are read low byte first whatever the machine's byte order: 01 02 03 04 becomes
    // 0x04030201.
    quint32 x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = quint32(block[4 * i]) | quint32(block[4 * i + 1]) << 8 | quint32(block[4 * i + 2]) << 16
             | quint32(block[4 * i + 3]) << 24;

    quint32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        quint32 f;
        int k;
        // Each round mixes b, c and d differently and visits the 16 words in another order. Step
        // 17 falls in round 1 and takes word (5 * 17 + 1) % 16 = 6.
        switch (round) {
        case 0: f = (b & c) | (~b & d); k = step; break;
        case 1: f = (b & d) | (c & ~d); k = (5 * step + 1) % 16; break;
        case 2: f = b ^ c ^ d; k = (3 * step + 5) % 16; break;
        default: f = c ^ (b | ~d); k = (7 * step) % 16; break;
        }
        const quint32 rotated = rotl(a + f + x[k] + kSine[step], kShift[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    // Adds the block's result to the previous state, wrapping at 32 bits, which chains the blocks
    // together.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5Update(MD5Context& context, const void* bytes, std::size_t count)
{
    const auto* in = static_cast<const quint8*>(bytes);
    // Bytes waiting in Buffer, taken before Count changes: after 70 bytes Count[0] is 560, and 560
    // >> 3 = 70 leaves 6.
    std::size_t used = (context.Count[0] >> 3) & 0x3F;

    // Joined into 64 bits so that a carry out of the low word reaches the high one.
    const quint64 bits = (quint64(context.Count[1]) << 32 | context.Count[0]) + quint64(count) * 8;
    context.Count[0] = quint32(bits);
    context.Count[1] = quint32(bits >> 32);

    if (used > 0) {
        const std::size_t take = std::min<std::size_t>(64 - used, count);
        std::memcpy(context.Buffer + used, in, take);
        used += take;
        in += take;
        count -= take;
        // The block is still incomplete, so its bytes wait in Buffer for the next call.
        if (used < 64)
            return;
        MD5Transform(context.State, context.Buffer);
    }
    for (; count >= 64; in += 64, count -= 64)
        MD5Transform(context.State, in);
    // Buffer is empty or just consumed here, so the tail starts at its beginning.
    if (count > 0)
        std::memcpy(context.Buffer, in, count);
}

QByteArray MD5Final(MD5Context& context)
{
    // Saved before padding, because MD5Update counts the padding bytes too.
    quint8 length[8];
    storeLittleEndian(context.Count[0], length);
    storeLittleEndian(context.Count[1], length + 4);

    const std::size_t used = (context.Count[0] >> 3) & 0x3F;
    // Fills up to 56 bytes modulo 64, leaving room for the 8 length bytes. With 3 bytes used it
    // adds 53; with 56 used it adds 64, the most needed and the size of pad.
    const std::size_t padding = used < 56 ? 56 - used : 120 - used;
    quint8 pad[64] = {0x80};
    MD5Update(context, pad, padding);
    MD5Update(context, length, 8);

    QByteArray digest(16, '\0');
    for (int i = 0; i < 4; ++i)
        storeLittleEndian(context.State[i], reinterpret_cast<quint8*>(digest.data()) + 4 * i);
    // Wipes the state, so the context needs MD5Init before it is used again.
    std::memset(&context, 0, sizeof context);
    return digest;
}

QByteArray MD5OfString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    MD5Context context;
    MD5Init(context);
    MD5Update(context, bytes.constData(), std::size_t(bytes.size()));
    return MD5Final(context);
}

QString StringMD5Hex(const QString& text)
{
    return toHex(MD5OfString(text));
}

QString FileMD5Hex(const QString& fileName)
{
    QFile file(platform::NativePath(fileName));
    // An unopenable file gives an empty string, whereas an empty file gives a normal 32-digit
    // hash.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    MD5Context context;
    MD5Init(context);
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        // A read error discards the partial hash; only a read of 0 bytes counts as the end.
        if (got < 0)
            return {};
        if (got == 0)
            break;
        MD5Update(context, chunk, std::size_t(got));
    }
    return toHex(MD5Final(context));
}
