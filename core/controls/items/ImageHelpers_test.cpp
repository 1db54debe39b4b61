#include "core/controls/items/ImageHelpers.h"

#include "platform/imaging/Jpeg.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/screen/RegionAssert.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>

namespace {

constexpr uint32_t kMagentaKey = 0xFF00FF;

using testsupport::SameArea;

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ImageHelpersTest, RegionsComeFromEveryPixelThatIsNotTheKey)
{
    QImage bitmap(6, 3, QImage::Format_RGB32);
    bitmap.fill(qRgb(255, 0, 255));
    bitmap.setPixel(1, 0, qRgb(0, 0, 0));
    bitmap.setPixel(2, 0, qRgb(255, 0, 254)); // one unit off the key still counts
    bitmap.setPixel(5, 1, qRgb(1, 2, 3));
    for (int x = 0; x < 6; ++x)
        bitmap.setPixel(x, 2, qRgb(9, 9, 9));
    QRegion expected;
    expected += QRect(1, 0, 2, 1);
    expected += QRect(5, 1, 1, 1);
    expected += QRect(0, 2, 6, 1);
    EXPECT_TRUE(SameArea(BitmapToRegion(bitmap, kMagentaKey), expected));

    QImage all(8, 8, QImage::Format_RGB32);
    all.fill(qRgb(255, 0, 255));
    EXPECT_TRUE(BitmapToRegion(all, kMagentaKey).isEmpty());

    // Progress sees every row and the end; answering false gives up with no region.
    std::vector<int> rows;
    BitmapToRegion(bitmap, kMagentaKey, [&](int row, int total, bool) {
        rows.push_back(row);
        return total == 3;
    });
    EXPECT_EQ(rows, (std::vector<int>{0, 0, 1, 2, 3}));
    EXPECT_TRUE(BitmapToRegion(bitmap, kMagentaKey, [](int row, int, bool) { return row < 2; }).isEmpty());
}

TEST(ImageHelpersTest, ShapeImagesOfPicturesKeepTheKeyAndSwallowJpegNoise)
{
    const QString folder = testsupport::MakeTempFolder("shapes");
    // A picture whose background lies within 2 of the key on every channel, as JPEG noise leaves it.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(qRgb(253, 2, 254));
    picture.setPixel(3, 3, qRgb(252, 0, 255)); // 3 away in red: part of the figure
    for (int y = 4; y < 8; ++y)
        for (int x = 10; x < 16; ++x)
            picture.setPixel(x, y, qRgb(0, 128, 0));
    ASSERT_TRUE(picture.save(folder + "/noisy.jpg", "PNG")); // lossless content, JPEG name
    ASSERT_TRUE(picture.save(folder + "/noisy.bmp", "BMP"));
    uint32_t key = kMagentaKey;
    const QImage fromJpg = LoadShapeImage(folder + "/noisy.jpg", 0, 20, 10, nullptr, key);
    ASSERT_EQ(fromJpg.size(), QSize(20, 10));
    EXPECT_EQ(key, kMagentaKey);
    QRegion expected = QRegion(10, 4, 6, 4) + QRegion(3, 3, 1, 1);
    EXPECT_TRUE(SameArea(BitmapToRegion(fromJpg, key), expected));
    // Other formats keep their exact colours.
    const QImage fromBmp = LoadShapeImage(folder + "/noisy.bmp", 0, 20, 10, nullptr, key);
    EXPECT_TRUE(SameArea(BitmapToRegion(fromBmp, key), QRegion(0, 0, 20, 10)));

    // Cropping then stretching: the green block cut out and doubled.
    const tCropRecord crop{10, 4, 4, 2, 1};
    const QImage cropped = LoadShapeImage(folder + "/noisy.jpg", 0, 12, 8, &crop, key);
    EXPECT_TRUE(SameArea(BitmapToRegion(cropped, key), QRegion(0, 0, 12, 8)));
    EXPECT_TRUE(LoadShapeImage(folder + "/missing.bmp", 0, 5, 5, nullptr, key).isNull());
}

TEST(ImageHelpersTest, ShapeImagesOfPngFilesByTheirKindOfTransparency)
{
    const QString folder = testsupport::MakeTempFolder("png");
    uint32_t key = kMagentaKey;

    QImage opaque(4, 4, QImage::Format_RGB32);
    opaque.fill(Qt::red);
    ASSERT_TRUE(opaque.save(folder + "/opaque.png"));
    EXPECT_TRUE(LoadShapeImage(folder + "/opaque.png", 0, 4, 4, nullptr, key).isNull());

    // A palette entry that is transparent becomes the key colour.
    QImage indexed(4, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(10, 20, 30, 0), qRgb(200, 0, 0)});
    indexed.fill(0);
    indexed.setPixel(1, 1, 1);
    ASSERT_TRUE(indexed.save(folder + "/palette.png"));
    key = kMagentaKey;
    const QImage fromPalette = LoadShapeImage(folder + "/palette.png", 0, 8, 4, nullptr, key);
    EXPECT_EQ(key, 0x1E140Au);
    EXPECT_TRUE(SameArea(BitmapToRegion(fromPalette, key), QRegion(2, 2, 2, 2)));

    // Alpha: up to 117 out, 118-137 half (by mode), from 138 in.
    QImage alpha(4, 4, QImage::Format_ARGB32);
    alpha.fill(qRgba(0, 0, 255, 128));
    alpha.setPixel(0, 0, qRgba(0, 0, 255, 117));
    alpha.setPixel(3, 3, qRgba(0, 0, 255, 138));
    ASSERT_TRUE(alpha.save(folder + "/alpha.png"));
    struct Case {
        int mode;
        QRegion expected;
    };
    QRegion checker, rows;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            if (y % 2 == x % 2 && !(x == 0 && y == 0))
                checker += QRect(x, y, 1, 1);
            if (y % 2 == 0 && !(x == 0 && y == 0))
                rows += QRect(x, y, 1, 1);
        }
    checker += QRect(3, 3, 1, 1);
    rows += QRect(3, 3, 1, 1);
    const Case cases[] = {{0, QRegion(0, 0, 4, 4) - QRegion(0, 0, 1, 1)}, {1, rows}, {2, checker}};
    for (const Case& c : cases) {
        key = kMagentaKey;
        const QImage mask = LoadShapeImage(folder + "/alpha.png", c.mode, 4, 4, nullptr, key);
        EXPECT_EQ(key, 0u) << c.mode;
        EXPECT_TRUE(SameArea(BitmapToRegion(mask, key), c.expected)) << c.mode;
    }
}

TEST(ImageHelpersTest, AlphaBlendMixesClipsAndKeepsTheDestinationAlpha)
{
    QImage dst(4, 4, QImage::Format_ARGB32);
    dst.fill(qRgba(0, 0, 0, 7));
    QImage src(3, 3, QImage::Format_ARGB32);
    src.fill(qRgba(255, 100, 0, 255));
    src.setPixel(1, 1, qRgba(255, 255, 255, 0));
    src.setPixel(2, 2, qRgba(200, 0, 0, 128));
    AlphaBlendBitmap(src, dst, -1, -1); // the first row and column fall off
    EXPECT_EQ(dst.pixel(0, 0), qRgba(0, 0, 0, 7));                // transparent source pixel
    EXPECT_EQ(dst.pixel(1, 0), qRgba(254, 99, 0, 7));            // (255*255)>>8
    EXPECT_EQ(dst.pixel(1, 1), qRgba((200 * 128) >> 8, 0, 0, 7));
    EXPECT_EQ(dst.pixel(2, 2), qRgba(0, 0, 0, 7));
}

TEST(ImageHelpersTest, TextFilesReadByTheirByteOrderMark)
{
    const QString folder = testsupport::MakeTempFolder("text");
    const QString text = QString::fromUtf8("Grüße €");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const Case cases[] = {
        {"utf16le", le, text},
        {"utf16be", be, text},
        {"utf16le odd byte", le + "x", text},
        {"utf8 mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), text},
        {"no mark", text.toUtf8(), text},
        // Written on a Windows machine: every accented letter, curly quote and the euro survive.
        {"windows-1252", QByteArray("Caf\xE9 \x93Men\xFC\x94 \x80 5"), QStringLiteral(u"Caf\u00E9 \u201CMen\u00FC\u201D \u20AC 5")},
        {"empty", QByteArray(), QString()},
    };
    for (const Case& c : cases) {
        const QString path = folder + "/" + c.name + ".txt";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(LoadTextFileWide(path), c.expected) << c.name;
    }
    EXPECT_EQ(LoadTextFileWide(folder + "/none.txt"), QString());
}

TEST(ImageHelpersTest, JpegCopiesStretchToTheMaximumAndEmptyFilesGo)
{
    const QString folder = testsupport::MakeTempFolder("save");
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    struct Case {
        int maxW, maxH;
        QSize expected;
    };
    const Case cases[] = {{100, 100, {100, 100}}, {0, 50, {400, 200}}, {1000, 50, {400, 50}}};
    int n = 0;
    for (const Case& c : cases) {
        const QString path = folder + QString("/sub/%1/pic.jpg").arg(n++);
        SaveGraphicAsJpeg(picture, path, c.maxW, c.maxH);
        EXPECT_EQ(QImageReader(path).size(), c.expected) << c.maxW << "x" << c.maxH;
        EXPECT_GT(GetFileSize64(path), 0);
    }
    SaveGraphicAsJpeg(QImage(), folder + "/none.jpg", 10, 10);
    EXPECT_FALSE(QFile::exists(folder + "/none.jpg"));

    WriteBytes(folder + "/empty.dat", QByteArray());
    WriteBytes(folder + "/full.dat", QByteArray("abc"));
    EXPECT_EQ(GetFileSize64(folder + "/full.dat"), 3);
    EXPECT_EQ(GetFileSize64(folder + "/missing.dat"), 0);
    DeleteEmptyFile(folder + "/empty.dat");
    DeleteEmptyFile(folder + "/full.dat");
    EXPECT_FALSE(QFile::exists(folder + "/empty.dat"));
    EXPECT_TRUE(QFile::exists(folder + "/full.dat"));
}

}  // namespace
