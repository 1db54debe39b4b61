#include "core/controls/media/QTMovie.h"

#include "platform/media/MediaEngine.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/env/WaitUntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QString QTMovieClip()
{
    static const QString path = [] {
        testsupport::TestMediaSpec spec;
        spec.kind = testsupport::TestMediaKind::QuickTime;
        spec.seconds = 2;
        spec.width = 160;
        spec.height = 80;
        return testsupport::MakeTestMedia(testsupport::MakeTempFolder(QStringLiteral("qt")), QStringLiteral("clip.mov"), spec);
    }();
    return path;
}

TEST(QTMovie, ErrorTextsByResultCode)
{
    EXPECT_EQ(QuickTimeErrorText(0), QString());
    EXPECT_EQ(QuickTimeErrorText(-2000), "Cannot use this data reference");
    EXPECT_EQ(QuickTimeErrorText(-2018), QString::fromUtf8("These media don\u2019t match"));
    EXPECT_EQ(QuickTimeErrorText(-2049), "Invalid data reference");
    EXPECT_EQ(QuickTimeErrorText(-2050), "Unknown error");
    EXPECT_EQ(QuickTimeErrorText(1), "Unknown error");
}

TEST(QTMovie, KeepScaleLetterboxesWithEqualBarsInTheControlsColour)
{
    ASSERT_FALSE(QTMovieClip().isEmpty());
    TQTMovie movie;
    movie.SetColor(QColor(0, 0, 255));
    movie.resize(300, 100);  // wider than the 2:1 movie: bars left and right
    movie.SetFileName(QTMovieClip());
    ASSERT_TRUE(movie.HasPicture());
    EXPECT_EQ(movie.NaturalSize(), QSize(160, 80));
    EXPECT_EQ(movie.Duration(), 2000);
    EXPECT_EQ(movie.MovieBox(), movie.rect()) << "without KeepScale the movie fills the control";
    movie.SetKeepScale(true);
    EXPECT_EQ(movie.LetterboxOffset(), 50);
    EXPECT_EQ(movie.MovieBox(), QRect(50, 0, 200, 100));
    movie.show();
    QImage shown = movie.grab().toImage();
    EXPECT_EQ(shown.pixelColor(10, 50), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(289, 50), QColor(0, 0, 255));
    EXPECT_TRUE(testsupport::CloseColour(shown.pixelColor(150, 50), testsupport::TestMediaColour(0)));
    EXPECT_TRUE(testsupport::CloseColour(shown.pixelColor(52, 50), testsupport::TestMediaColour(0)));

    movie.resize(200, 180);  // taller: bars top and bottom
    EXPECT_EQ(movie.LetterboxOffset(), -40);
    EXPECT_EQ(movie.MovieBox(), QRect(0, 40, 200, 100));
    shown = movie.grab().toImage();
    EXPECT_EQ(shown.pixelColor(100, 20), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(100, 160), QColor(0, 0, 255));
    EXPECT_TRUE(testsupport::CloseColour(shown.pixelColor(100, 90), testsupport::TestMediaColour(0)));
}

TEST(QTMovie, PlaysToItsEndOrRoundAndKeepsItsVolumeInRange)
{
    ASSERT_FALSE(QTMovieClip().isEmpty());
    TQTMovie movie;
    int stops = 0;
    movie.OnStop = [&](TQTMovie&) { ++stops; };
    movie.SetVolume(1000);
    EXPECT_EQ(movie.PreferredVolume(), 256);
    movie.SetVolume(-1000);
    EXPECT_EQ(movie.PreferredVolume(), -256);
    movie.SetVolume(128);
    movie.Play();  // nothing open: nothing happens
    EXPECT_EQ(movie.GetPosition(), 0);
    movie.SetFileName(QTMovieClip());
    EXPECT_DOUBLE_EQ(movie.Engine().Volume(), 0.5);
    movie.Play();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return stops == 1; }, 8000));
    EXPECT_EQ(movie.GetPosition(), 0) << "AutoRewind goes back to the start";
    // Behind the last picture, which stays on the screen until the movie plays again.
    testsupport::WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(movie.grab().toImage()), testsupport::TestMediaColour(1)))
        << testsupport::CentreColour(movie.grab().toImage()).name().toStdString();

    movie.SetLooping(true);
    movie.Play();
    testsupport::WaitUntil([] { return false; }, 2800);
    EXPECT_EQ(stops, 1) << "a looping movie does not stop";
    EXPECT_TRUE(movie.IsPlaying());

    EXPECT_THROW(movie.SetFileName(QStringLiteral("/no/such/movie.mov")), std::runtime_error);
    EXPECT_FALSE(movie.HasMovie());
    EXPECT_EQ(movie.FileName(), QString());
}

}  // namespace
