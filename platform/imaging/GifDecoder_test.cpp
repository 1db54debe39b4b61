/*
 * Checks the GIF decoder on files built in memory by MakeGif: the stored properties of each frame,
 * exact pixels over long code streams, and the outcome for damaged input. The damage is made by
 * cutting files short or overwriting bytes at fixed offsets, so those cases depend on the layout
 * MakeGif writes. Qt's GIF reader serves as a second decoder in the pixel test.
 */
#include "platform/imaging/GifDecoder.h"

#include "testsupport/fixtures/GifWriter.h"

#include <gtest/gtest.h>

#include <functional>

using platform::DecodeGif;
using platform::GifPicture;
using testsupport::GifTestFrame;
using testsupport::MakeGif;
using testsupport::SolidFrame;

namespace {

// Indices 0 to 3 are black, red, green and blue; no component is 0x2C, so a search for that byte
// passes over the colour table.
const std::vector<QRgb> kPalette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};

TEST(GifDecoderTest, GivesRawFramesWithTheirPlaceTimingDisposalAndTransparency)
{
    // The trailing 0 and 2 come back as the loop count and, through palette entry 2, as the green
    // background.
    const QByteArray gif = MakeGif(QSize(10, 8), kPalette,
                                   {SolidFrame(QRect(0, 0, 10, 8), 1, 5, 1),
                                    SolidFrame(QRect(2, 3, 4, 2), 2, 0, 2, 3),
                                    SolidFrame(QRect(9, 7, 1, 1), 3, 250, 3, 0)},
                                   0, 2);
    GifPicture picture;
    ASSERT_TRUE(DecodeGif(gif, picture));
    EXPECT_EQ(picture.screen, QSize(10, 8));
    EXPECT_EQ(picture.backgroundColour, qRgb(0, 255, 0));
    EXPECT_EQ(picture.loopCount, 0);
    ASSERT_EQ(picture.frames.size(), 3u);

    struct Expect {
        QRect rect;
        int delayMs;
        int disposal;
        bool transparent;
        QRgb transparentColour;
        QRgb pixel;
    };
    // Delays go in as hundredths of a second and come out in milliseconds, 5 as 50 and 250 as
    // 2500.
    const Expect expected[] = {
        {QRect(0, 0, 10, 8), 50, 1, false, 0xFF000000, qRgb(255, 0, 0)},
        {QRect(2, 3, 4, 2), 0, 2, true, qRgb(0, 0, 255), qRgb(0, 255, 0)},
        {QRect(9, 7, 1, 1), 2500, 3, true, qRgb(0, 0, 0), qRgb(0, 0, 255)},
    };
    for (size_t i = 0; i < 3; ++i) {
        const auto& f = picture.frames[i];
        EXPECT_EQ(f.rect, expected[i].rect) << i;
        EXPECT_EQ(f.image.size(), expected[i].rect.size()) << i;
        EXPECT_EQ(f.delayMs, expected[i].delayMs) << i;
        EXPECT_EQ(f.disposal, expected[i].disposal) << i;
        EXPECT_EQ(f.hasTransparency, expected[i].transparent) << i;
        if (f.hasTransparency) {
            EXPECT_EQ(f.transparentColour, expected[i].transparentColour) << i;
        }
        EXPECT_EQ(f.image.pixel(0, 0), expected[i].pixel) << i;
    }

    // Transparent index pixels come out with alpha 0; a frame without a looping extension has -1.
    GifTestFrame holes = SolidFrame(QRect(0, 0, 3, 1), 1, 10, 0, 2);
    // Index 2 is this frame's transparent one, so the middle pixel must be a hole between two red
    // ones.
    holes.indices = {1, 2, 1};
    ASSERT_TRUE(DecodeGif(MakeGif(QSize(3, 1), kPalette, {holes}), picture));
    EXPECT_EQ(picture.loopCount, -1);
    EXPECT_EQ(qAlpha(picture.frames[0].image.pixel(1, 0)), 0);
    EXPECT_EQ(picture.frames[0].image.pixel(2, 0), qRgb(255, 0, 0));
}

TEST(GifDecoderTest, DecodesLongCodeStreamsAndInterlacedRowsExactly)
{
    std::vector<QRgb> palette;
    // Red equals the index, so no two entries share a colour and a wrongly decoded index shows as
    // a wrong pixel.
    for (int i = 0; i < 256; ++i)
        palette.push_back(qRgb(i, 255 - i, (i * 7) & 0xFF));
    struct Pattern {
        const char* name;
        std::function<uint8_t(int x, int y)> index;
    };
    // Noise fills the table with short strings and runs through every code width and a clear;
    // runs and repeats make long strings and codes that refer to the entry being made.
    const Pattern patterns[] = {
        {"noise", [](int x, int y) { return uint8_t(((y * 120 + x) * 31 + y) & 0xFF); }},
        {"runs", [](int x, int y) { return uint8_t((x / 3 + y / 5) % 7); }},
        {"flat", [](int, int) { return uint8_t(9); }},
    };
    for (const Pattern& pattern : patterns) {
        for (bool interlaced : {false, true}) {
            GifTestFrame f;
            f.rect = QRect(0, 0, 120, 75);
            f.interlaced = interlaced;
            // The indices are given from the top row down in both modes, so the same picture is
            // expected whether or not the file is interlaced.
            for (int y = 0; y < 75; ++y)
                for (int x = 0; x < 120; ++x)
                    f.indices.push_back(pattern.index(x, y));
            const QByteArray file = MakeGif(QSize(120, 75), palette, {f});
            GifPicture picture;
            ASSERT_TRUE(DecodeGif(file, picture)) << pattern.name << interlaced;
            const QImage& img = picture.frames[0].image;
            // Qt's own reader decodes the same file independently of our writer and decoder.
            const QImage qt = QImage::fromData(file, "GIF").convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(qt.size(), QSize(120, 75)) << pattern.name;
            // Mismatches are counted so that a bad decode gives one failure with its number, not
            // up to 9000.
            int wrong = 0, wrongQt = 0;
            for (int y = 0; y < 75; ++y)
                for (int x = 0; x < 120; ++x) {
                    const QRgb expected = palette[f.indices[size_t(y * 120 + x)]];
                    wrong += img.pixel(x, y) != expected;
                    wrongQt += qt.pixel(x, y) != expected;
                }
            EXPECT_EQ(wrong, 0) << pattern.name << " interlaced " << interlaced;
            EXPECT_EQ(wrongQt, 0) << pattern.name << " interlaced " << interlaced;
        }
    }
}

TEST(GifDecoderTest, DamagedFilesFailOrKeepTheirWholeFrames)
{
    const QByteArray gif = MakeGif(QSize(4, 4), kPalette,
                                   {SolidFrame(QRect(0, 0, 4, 4), 1), SolidFrame(QRect(0, 0, 4, 4), 2)});
    GifPicture picture;
    QString error;
    // The 20 bytes of the last input end inside the colour table, after 6 of signature and 7 of
    // screen description.
    for (const QByteArray& bad : {QByteArray(), QByteArray("GIF89a"), QByteArray("PNG\x0D\x0A"), gif.left(20)}) {
        EXPECT_FALSE(DecodeGif(bad, picture, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Cut inside the second frame: the first stays.
    ASSERT_TRUE(DecodeGif(gif.left(gif.size() - 6), picture));
    EXPECT_EQ(picture.frames.size(), 1u);

    // A code that is not yet in the table is refused rather than read out of bounds.
    QByteArray forged = MakeGif(QSize(1, 1), kPalette, {SolidFrame(QRect(0, 0, 2, 2), 1)});
    // The separator, four words and a flags byte take 10 bytes, and the frame has no table of its
    // own, so the code size follows; data + 1 holds the sub-block length.
    const qsizetype data = forged.indexOf(char(0x2C)) + 10; // min code size byte
    ASSERT_EQ(forged[data], char(2));
    // Codes are 3 bits wide, lowest bits first: 0x3C is 00111100, which gives 100, the clear code
    // 4, and then 111, code 7.
    forged[data + 2] = char(0x3C); // clear, then code 7 with nothing before it
    EXPECT_FALSE(DecodeGif(forged, picture));

    // A logical screen or a frame claiming 65535 x 65535 pixels is refused before allocating.
    QByteArray wide = MakeGif(QSize(65535, 65535), kPalette, {SolidFrame(QRect(0, 0, 1, 1), 1)});
    EXPECT_FALSE(DecodeGif(wide, picture));
    QByteArray huge = MakeGif(QSize(1, 1), kPalette, {SolidFrame(QRect(0, 0, 1, 1), 1)});
    const qsizetype desc = huge.indexOf(char(0x2C));
    // Offsets 5 to 8 are the low and high bytes of width and height, so 0xFF in all four claims
    // 65535 each way.
    for (int i = 5; i <= 8; ++i)
        huge[desc + i] = char(0xFF);
    EXPECT_FALSE(DecodeGif(huge, picture));
}

}  // namespace
