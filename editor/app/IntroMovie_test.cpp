// The intro movie the editor carries, and its copy beside the program.
#include "editor/app/IntroMovie.h"

#include "platform/files/Paths.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/swf/SwfFile.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QByteArray ReadWhole(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteWhole(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// What the start screen plays: a movie the Flash control takes (version 8 or later, no
// ActionScript 3), of the screen's size, a few seconds long, silent, and telling the screen with an
// FSCommand in its last frame that it has played.
TEST(IntroMovie, TheCarriedMovieIsAFewSilentSecondsEndingWithAnFSCommand)
{
    vln::flash::SwfMovie movie;
    ASSERT_TRUE(movie.Load(IntroMovieBytes())) << movie.LastError().toStdString();
    const vln::flash::SwfHeader& header = movie.Header();
    EXPECT_GE(header.version, 8);
    EXPECT_FALSE(header.actionScript3);
    EXPECT_EQ(header.stage, QRect(0, 0, 800 * 20, 600 * 20));
    ASSERT_GT(header.frameRate, 0);
    const double seconds = header.frameCount / header.frameRate;
    EXPECT_GE(seconds, 2.0);
    EXPECT_LE(seconds, 6.0);

    const QList<vln::flash::SwfTagRecord> tags = movie.Tags();
    const QList<int> soundTags{14, 15, 18, 19, 45, 89};  // sounds, their starts and streams
    int frames = 0;
    int fsCommandFrame = -1;
    for (const vln::flash::SwfTagRecord& tag : tags) {
        EXPECT_FALSE(soundTags.contains(tag.code)) << "sound tag " << tag.code;
        if (tag.code == 1)
            ++frames;
        if (tag.code == 12 && tag.body.contains("FSCommand:"))
            fsCommandFrame = frames;
    }
    EXPECT_EQ(frames, header.frameCount);
    EXPECT_EQ(fsCommandFrame, header.frameCount - 1) << "the FSCommand belongs to the last frame";
}

// "Intro.swf" beside the program is written when it is missing or of another size; one of the
// same size is left as it is, and one that cannot be written leaves things as they were.
TEST(IntroMovie, ExtractedWhenMissingOrOfAnotherSize)
{
    const QByteArray carried = IntroMovieBytes();
    ASSERT_FALSE(carried.isEmpty());
    const QString path = platform::ExeFolder() + QStringLiteral("Intro.swf");
    ASSERT_EQ(IntroMoviePath(), path);
    struct Case {
        const char* what;
        QByteArray before;  // null: no file
        QByteArray after;
    };
    const QByteArray sameSize(carried.size(), 'x');
    const Case cases[] = {
        {"missing", QByteArray(), carried},
        {"shorter", carried.left(100), carried},
        {"longer", carried + "more", carried},
        {"empty", QByteArray(""), carried},
        {"same size", sameSize, sameSize},
    };
    for (const Case& c : cases) {
        QFile::remove(path);
        if (!c.before.isNull())
            WriteWhole(path, c.before);
        ExtractIntroMovie();
        EXPECT_EQ(ReadWhole(path), c.after) << c.what;
    }
    // A folder in the movie's place cannot be replaced: nothing happens, and nothing breaks.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    ExtractIntroMovie();
    EXPECT_TRUE(QFileInfo(path).isDir());
    QDir(path).removeRecursively();
}

// Played in the Flash control as the start screen plays it, the movie says it has played and stops
// on the header strip: the header's shading along the top, the red line along the strip's bottom
// edge, and nothing left of the large lettering in the middle of the screen.
TEST(IntroMovie, PlaysToTheHeaderStripAndSaysSo)
{
    const QString path = testsupport::MakeTempFolder(QStringLiteral("intro")) + QStringLiteral("/Intro.swf");
    WriteWhole(path, IntroMovieBytes());
    vln::flash::TShockwaveFlash flash;
    flash.setGeometry(0, 0, 800, 600);
    flash.ScaleMode = 3;
    flash.Loop = false;
    flash.show();
    QStringList said;
    flash.OnFSCommand = [&](vln::flash::TShockwaveFlash&, const QString& command, const QString& arguments) {
        said << command + u'|' + arguments;
    };
    ASSERT_TRUE(flash.SetMovie(path)) << flash.LastError().toStdString();
    // Starting Ruffle compiles its code: generous, since tests run in parallel.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !said.isEmpty(); }, 90000));
    EXPECT_EQ(said, QStringList{"intro|end"});
    const auto near = [](QRgb pixel, QColor want) {
        return std::abs(qRed(pixel) - want.red()) < 24 && std::abs(qGreen(pixel) - want.green()) < 24 &&
               std::abs(qBlue(pixel) - want.blue()) < 24;
    };
    QImage picture;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            picture = flash.Grab();
            return !picture.isNull() && near(picture.pixel(400, 134), QColor(200, 40, 40));
        },
        20000))
        << std::hex << picture.pixel(400, 134);
    EXPECT_TRUE(near(picture.pixel(790, 4), QColor(52, 58, 72))) << std::hex << picture.pixel(790, 4);
    EXPECT_TRUE(near(picture.pixel(400, 300), QColor(6, 6, 6))) << std::hex << picture.pixel(400, 300);
    EXPECT_TRUE(near(picture.pixel(400, 500), QColor(6, 6, 6))) << std::hex << picture.pixel(400, 500);
    const QString shots = testsupport::BinFolder() + QStringLiteral("/../screenshots");
    QDir().mkpath(shots);
    picture.save(shots + QStringLiteral("/ardentor_intro_end.png"));
}
