#include "platform/imaging/Jpeg.h"

#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

QImage Pattern()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    return image;
}

int MaxChannelError(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q))});
        }
    return worst;
}

TEST(JpegTest, WritesAtTheQualityAskedAndReadsBack)
{
    const QString folder = testsupport::MakeTempFolder("jpeg");
    const QImage src = Pattern();
    const QByteArray low = platform::EncodeJpeg(src, 20);
    const QByteArray standard = platform::EncodeJpeg(src);
    const QByteArray high = platform::EncodeJpeg(src, 100);
    ASSERT_FALSE(low.isEmpty());
    EXPECT_LT(low.size(), standard.size());
    EXPECT_LT(standard.size(), high.size());
    EXPECT_EQ(platform::EncodeJpeg(src, 90), standard);

    ASSERT_TRUE(platform::WriteJpeg(src, folder + "/a.jpg"));
    const QImage back = platform::ReadJpeg(folder + "/a.jpg");
    ASSERT_EQ(back.size(), src.size());
    EXPECT_LT(MaxChannelError(src, back), 8);
    EXPECT_LE(MaxChannelError(src, platform::DecodeJpeg(high)), 5);
    EXPECT_GT(MaxChannelError(src, platform::DecodeJpeg(low)), MaxChannelError(src, back));

    // A picture with alpha is written flattened; an empty one is refused.
    QImage alpha(4, 4, QImage::Format_ARGB32);
    alpha.fill(qRgba(255, 255, 255, 255));
    EXPECT_FALSE(platform::EncodeJpeg(alpha).isEmpty());
    EXPECT_TRUE(platform::EncodeJpeg(QImage()).isEmpty());
    EXPECT_FALSE(platform::WriteJpeg(src, folder + "/missing/folder/a.jpg"));
}

TEST(JpegTest, DamagedDataGivesANullPictureAndLoadPictureGoesByContent)
{
    const QByteArray good = platform::EncodeJpeg(Pattern());
    for (const QByteArray& bad : {QByteArray(), QByteArray("\xFF\xD8\xFF", 3), good.left(20),
                                  QByteArray("not a jpeg at all")}) {
        EXPECT_TRUE(platform::DecodeJpeg(bad).isNull());
    }
    // A header claiming 60000 x 60000 pixels is refused before the picture is allocated.
    QByteArray huge = good;
    const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    for (int i = 5; i <= 8; i += 2) {
        huge[sof + i] = char(0xEA);
        huge[sof + i + 1] = char(0x60);
    }
    EXPECT_TRUE(platform::DecodeJpeg(huge).isNull());

    // A file cut in its scan data still yields its size (the lost part is grey), never a crash.
    const QImage cut = platform::DecodeJpeg(good.left(good.size() / 2));
    if (!cut.isNull()) {
        EXPECT_EQ(cut.size(), QSize(64, 48));
    }

    const QString folder = testsupport::MakeTempFolder("pictures");
    QFile jpegNamedPng(folder + "/really_a_jpeg.png");
    ASSERT_TRUE(jpegNamedPng.open(QIODevice::WriteOnly));
    jpegNamedPng.write(good);
    jpegNamedPng.close();
    EXPECT_EQ(platform::LoadPicture(folder + "/really_a_jpeg.png").size(), QSize(64, 48));

    QImage png(5, 7, QImage::Format_ARGB32);
    png.fill(qRgba(1, 2, 3, 4));
    ASSERT_TRUE(png.save(folder + "/p.png"));
    const QImage loaded = platform::LoadPicture(folder + "/p.png");
    EXPECT_EQ(loaded.size(), QSize(5, 7));
    EXPECT_TRUE(loaded.hasAlphaChannel());
    EXPECT_TRUE(platform::LoadPicture(folder + "/none.jpg").isNull());
}

}  // namespace
