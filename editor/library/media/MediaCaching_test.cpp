#include "editor/library/media/MediaCaching.h"

#include "core/controls/forms/BitmapResources.h"
#include "editor/library/media/FlashSnapshot.h"
#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "platform/imaging/Jpeg.h"
#include "testsupport/fixtures/BrokenFiles.h"
#include "testsupport/fixtures/GifWriter.h"
#include "testsupport/fixtures/SwfWriter.h"
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/QtPrinters.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/fixtures/TestPlugins.h"
#include "testsupport/servers/HttpServer.h"
#include "text/DatetimeCalc.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A media root and a cache folder of this test's own, and a cache on them.
class MediaCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media = testsupport::MakeTempFolder("media") + "/";
        cacheDir = testsupport::MakeTempFolder("cache") + "/";
    }

    std::unique_ptr<tMediaCache> NewCache(bool tidy = false, const QString& plugins = {},
                                          const QString& pluginCache = {})
    {
        return std::make_unique<tMediaCache>(nullptr, media, cacheDir, 0, 0, plugins, pluginCache, tidy);
    }

    // A media file of that content; false when it could not be written whole.
    bool WriteMedia(const QString& name, const QByteArray& content)
    {
        QFile file(media + name);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    // A picture of one colour, saved in the format its extension names.
    QString Picture(const QString& name, QColor colour, QSize size = QSize(40, 30))
    {
        const QString path = media + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return path;
    }

    QString Snapshot(const QString& name) const { return cacheDir + name + tMediaCache::kSnapshotSuffix; }

    QString media;
    QString cacheDir;
};

// Moves a file's date by whole seconds (a DOS date-time has two-second steps).
void ShiftFileDate(const QString& path, int seconds)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime was = QFileInfo(path).lastModified();
    ASSERT_TRUE(file.setFileTime(was.addSecs(seconds), QFileDevice::FileModificationTime));
}

QString LengthOnDisk(const QString& lengthsFile, const QString& key)
{
    return platform::IniFile(lengthsFile).ReadString("cache", key, "<none>");
}

TEST_F(MediaCacheTest, EachKindOfMediaGivesItsPictureAndLength)
{
    using testsupport::TestMediaKind;
    // Video and sound files come from the test sources; the engine reads them by their content,
    // so a WebM file stands for the video kinds named by extension.
    testsupport::TestMediaSpec video{TestMediaKind::WebM, 4, 96, 64, 10, false};
    testsupport::TestMediaSpec sound{TestMediaKind::Wav, 3};
    testsupport::TestMediaSpec movie{TestMediaKind::QuickTime, 4, 96, 64, 10, false};
    testsupport::TestMediaSpec flv{TestMediaKind::Flv, 4, 96, 64, 10, false};
    ASSERT_FALSE(testsupport::MakeTestMedia(media, "clip.avi", video).isEmpty());
    ASSERT_FALSE(testsupport::MakeTestMedia(media, "tone.wav", sound).isEmpty());
    ASSERT_FALSE(testsupport::MakeTestMedia(media, "movie.mov", movie).isEmpty());
    ASSERT_FALSE(testsupport::MakeTestMedia(media, "clip.flv", flv).isEmpty());
    Picture("red.jpg", Qt::red, QSize(40, 30));
    Picture("green.png", Qt::green, QSize(24, 50));
    Picture("shade.bmp", Qt::blue, QSize(10, 10));
    QFile gif(media + "anim.gif");
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(testsupport::MakeGif(QSize(20, 16), {qRgb(255, 255, 0), qRgb(0, 0, 0)},
                                   {testsupport::SolidFrame(QRect(0, 0, 20, 16), 0)}));
    gif.close();
    QFile page(media + "page.htm");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>hello</body></html>");
    page.close();
    QFile other(media + "notes.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not media");
    other.close();

    const QSize speaker = LoadBitmapResource("SPEAKER").size();
    ASSERT_EQ(speaker, QSize(64, 64));
    struct Case {
        const char* name;
        QSize size;        // empty: no snapshot
        int length;        // seconds stored, 0 for none
        QColor centre;     // invalid: not checked
    } cases[] = {
        {"red.jpg", {40, 30}, 0, Qt::red},
        {"green.png", {24, 50}, 0, Qt::green},
        {"shade.bmp", {10, 10}, 0, Qt::blue},
        {"anim.gif", {20, 16}, 0, QColor(255, 255, 0)},
        {"clip.avi", {96, 64}, 4, testsupport::TestMediaColour(2)},
        {"movie.mov", {96, 64}, 4, testsupport::TestMediaColour(2)},
        {"clip.flv", {96, 64}, 4, testsupport::TestMediaColour(2)},
        {"tone.wav", speaker, 3, {}},
        {"page.htm", {1024, 768}, 0, Qt::white},  // the browser draws the page
        {"notes.txt", {}, 0, {}},
    };
    auto cache = NewCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shot = cache->GetSnapshot(c.name);
        if (c.size.isEmpty()) {
            EXPECT_TRUE(shot.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(Snapshot(c.name)));
            continue;
        }
        EXPECT_EQ(shot, Snapshot(c.name));
        const QImage image = platform::ReadJpeg(shot);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        // A video's middle picture: the colour of the second at half its length, or of the one
        // before when the seek lands on the key frame ahead of it.
        const QColor centre = testsupport::CentreColour(image);
        if (c.centre.isValid() && c.length > 0) {
            EXPECT_TRUE(testsupport::CloseColour(centre, c.centre) ||
                        testsupport::CloseColour(centre, testsupport::TestMediaColour(1)))
                << centre.name().toStdString();
        } else if (c.centre.isValid()) {
            EXPECT_TRUE(testsupport::CloseColour(centre, c.centre)) << centre.name().toStdString();
        }
        EXPECT_EQ(GetFileDosDateTime(shot), GetFileDosDateTime(media + c.name));
        EXPECT_NEAR(cache->GetPlayLength(c.name), c.length, c.length ? 1 : 0);
    }
}

TEST_F(MediaCacheTest, SubFoldersAndVariablesKeepTheNameAsGiven)
{
    Picture("sub/deeper/pic.jpg", Qt::red);
    Picture("winter/pic.jpg", Qt::blue);
    QFile vars(platform::ExeFolder() + "variables.ini");
    ASSERT_TRUE(vars.open(QIODevice::WriteOnly));
    vars.write("[static]\r\n$$season=winter\r\n");
    vars.close();

    auto cache = NewCache();
    struct Case {
        const char* name;
        const char* snapshot;  // relative to the cache folder
        QColor colour;
    } cases[] = {
        {"sub/deeper/pic.jpg", "sub/deeper/pic.jpg~_SnapshotCache.jpg", Qt::red},
        {"sub\\deeper\\pic.jpg", "sub/deeper/pic.jpg~_SnapshotCache.jpg", Qt::red},
        // Read from the expanded name, cached under the name with its token.
        {"$$season/pic.jpg", "$$season/pic.jpg~_SnapshotCache.jpg", Qt::blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shot = cache->GetSnapshot(c.name);
        EXPECT_EQ(shot, cacheDir + c.snapshot);
        EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(platform::ReadJpeg(shot)), c.colour));
    }
    EXPECT_FALSE(QFileInfo::exists(cacheDir + "winter"));
}

TEST_F(MediaCacheTest, DatesDecideWhetherASnapshotIsMadeAgain)
{
    const QString pic = Picture("pic.jpg", Qt::red);
    auto cache = NewCache();
    const QString shot = cache->GetSnapshot("pic.jpg");
    ASSERT_FALSE(shot.isEmpty());

    // New content with the old date: the snapshot is current, nothing is decoded.
    const QDateTime date = QFileInfo(pic).lastModified();
    Picture("pic.jpg", Qt::green);
    {
        QFile f(pic);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(date, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(cache->GetSnapshot("pic.jpg"), shot);
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(platform::ReadJpeg(shot)), Qt::red));

    // Touched: made again from the new content, with the new date.
    ShiftFileDate(pic, 10);
    EXPECT_EQ(cache->GetSnapshot("pic.jpg"), shot);
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(platform::ReadJpeg(shot)), Qt::green));
    EXPECT_EQ(GetFileDosDateTime(shot), GetFileDosDateTime(pic));

    // An empty snapshot counts as missing.
    Picture("pic.jpg", Qt::blue);
    {
        QFile f(shot);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    EXPECT_EQ(cache->GetSnapshot("pic.jpg"), shot);
    EXPECT_GT(QFileInfo(shot).size(), 0);
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(platform::ReadJpeg(shot)), Qt::blue));

    // Media gone: its snapshot goes and the answer is empty.
    QFile::remove(pic);
    EXPECT_TRUE(cache->GetSnapshot("pic.jpg").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(shot));
}

TEST_F(MediaCacheTest, NamesThatLeaveTheirFoldersGetNothing)
{
    // A picture beside the media root that a crafted name could reach.
    const QString outside = QFileInfo(QDir::cleanPath(media + "..")).filePath() + "/outside.jpg";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(outside));
    Picture("sub/inside.jpg", Qt::red);

    auto cache = NewCache();
    for (const QString& name : {QString("../outside.jpg"), QString("sub/../../outside.jpg"),
                                QString("http://host/outside.jpg"), QString("..\\outside.jpg"), QString("C:\\outside.jpg"), QString(""),
                                QString("sub/../inside.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(cache->GetSnapshot(name).isEmpty());
        cache->DeleteSnapshot(name);
    }
    EXPECT_EQ(QDir(cacheDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(outside + tMediaCache::kSnapshotSuffix));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

// A file a person picked by its full name, outside the media folder, has its snapshot as the
// player shows it; it never shares one with a media-folder file of the same name, whatever that
// name is, and goes when its file goes.
TEST_F(MediaCacheTest, AFullNameIsSnapshottedApartFromMediaFilesOfTheSameName)
{
    const QString picked = testsupport::MakeTempFolder("picked");
    const QString full = picked + "/pic.png";
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(full));
    Picture("pic.png", Qt::red);
    Picture(QString(tMediaCache::kFullNamesFolder) + full.mid(1), Qt::green);
    Picture(QString(tMediaCache::kFullNamesFolder) + full.mid(1) + tMediaCache::kFullNameSuffix, Qt::yellow);
    const auto colourOf = [](const QString& shot) {
        const QImage picture = platform::ReadJpeg(shot);
        return picture.isNull() ? QColor() : QColor(picture.pixel(picture.width() / 2, picture.height() / 2));
    };
    const auto near = [](QColor a, QColor b) {
        return a.isValid() && std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    };
    QString fullShot;
    {
        auto cache = NewCache(true);
        const QString shot = cache->GetSnapshot(full);
        ASSERT_FALSE(shot.isEmpty());
        fullShot = shot;
        EXPECT_TRUE(shot.startsWith(cacheDir)) << shot.toStdString();
        EXPECT_TRUE(near(colourOf(shot), Qt::blue));
        // As a page made on this system stores it, with "\\".
        EXPECT_EQ(cache->GetSnapshot(QString(full).replace(u'/', u'\\')), shot);
        const struct { QString name; QColor colour; } others[] = {
            {"pic.png", Qt::red},
            {QString(tMediaCache::kFullNamesFolder) + full.mid(1), Qt::green},
            {QString(tMediaCache::kFullNamesFolder) + full.mid(1) + tMediaCache::kFullNameSuffix, Qt::yellow},
        };
        for (const auto& other : others) {
            const QString otherShot = cache->GetSnapshot(other.name);
            EXPECT_NE(otherShot, shot) << other.name.toStdString();
            EXPECT_TRUE(near(colourOf(otherShot), other.colour)) << other.name.toStdString();
        }
        EXPECT_TRUE(near(colourOf(shot), Qt::blue)) << "the full name's snapshot is still its own";
        ASSERT_TRUE(QFile::remove(full));
    }  // freed with tidying on
    EXPECT_TRUE(QDir(picked).isEmpty()) << "nothing is written beside the picked file";
    auto cache = NewCache(false);
    EXPECT_TRUE(cache->GetSnapshot(full).isEmpty());
    EXPECT_TRUE(near(colourOf(cache->GetSnapshot("pic.png")), Qt::red)) << "tidying kept the media folder's";
    EXPECT_TRUE(near(colourOf(cache->GetSnapshot(QString(tMediaCache::kFullNamesFolder) + full.mid(1) +
                                                 tMediaCache::kFullNameSuffix)),
                     Qt::yellow))
        << "the media file named like a full name's snapshot keeps its own";
    EXPECT_FALSE(QFileInfo::exists(fullShot)) << "tidying removed the snapshot of the file that went";
}

TEST_F(MediaCacheTest, LengthsReachTheDiskWhenTheyChange)
{
    ASSERT_FALSE(testsupport::MakeTestMedia(media, "tone.wav", {testsupport::TestMediaKind::Wav, 2}).isEmpty());
    auto cache = NewCache();
    ASSERT_FALSE(cache->GetSnapshot("Tone.WAV").isEmpty());
    // Written without freeing the cache: a crash now loses nothing.
    EXPECT_EQ(LengthOnDisk(cache->LengthsFileName(), "Tone.WAV"), "2");
    // A second cache reads it, whatever the letter case asked.
    EXPECT_EQ(NewCache()->GetPlayLength("tone.wav"), 2);

    cache->DeleteSnapshot("tone.wav");
    EXPECT_EQ(cache->GetPlayLength("tone.wav"), 0);
    EXPECT_EQ(LengthOnDisk(cache->LengthsFileName(), "Tone.WAV"), "<none>");
    EXPECT_FALSE(QFileInfo::exists(Snapshot("Tone.WAV")));
    // Made again on the next request.
    EXPECT_FALSE(cache->GetSnapshot("tone.wav").isEmpty());
    EXPECT_EQ(cache->GetPlayLength("tone.wav"), 2);
}

// Media names that hold the lengths file's own delimiters keep their lengths, and so do the names
// after them; the file does not grow when it is written again. A file of plain names written
// before names were encoded still reads.
TEST_F(MediaCacheTest, LengthsOfNamesWithDelimitersSurvive)
{
    const QString tone = testsupport::MakeTestMedia(media, "tone.wav", {testsupport::TestMediaKind::Wav, 2});
    ASSERT_FALSE(tone.isEmpty());
    const QStringList names = {"[HD] clip.wav", "a;b.wav", "x=y.wav", "tone.wav"};
    for (const QString& name : names.mid(0, 3))
        ASSERT_TRUE(QFile::copy(tone, media + name)) << name.toStdString();
    {
        QFile old(cacheDir + tMediaCache::kLengthsFileName);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[cache]\r\nold clip.swf=7\r\n");
    }
    auto cache = NewCache();
    EXPECT_EQ(cache->GetPlayLength("old clip.swf"), 7);
    for (const QString& name : names)
        ASSERT_FALSE(cache->GetSnapshot(name).isEmpty()) << name.toStdString();
    const qint64 size = QFileInfo(cache->LengthsFileName()).size();
    for (const QString& name : names)
        EXPECT_EQ(NewCache()->GetPlayLength(name), 2) << name.toStdString();
    EXPECT_EQ(NewCache()->GetPlayLength("old clip.swf"), 7);

    // Written again and again, the file keeps its size.
    for (int round = 0; round < 3; ++round) {
        cache->DeleteSnapshot("[HD] clip.wav");
        ASSERT_FALSE(cache->GetSnapshot("[HD] clip.wav").isEmpty());
    }
    EXPECT_EQ(QFileInfo(cache->LengthsFileName()).size(), size);
    EXPECT_EQ(NewCache()->GetPlayLength("x=y.wav"), 2);
}

// On a full disk a snapshot that cannot be written whole is not made at all: no file cut short
// stands dated as current, and the next request once there is room makes the whole picture.
TEST_F(MediaCacheTest, ASnapshotThatCannotBeWrittenWholeIsMadeAgainLater)
{
    // A JPEG of a few hundred kilobytes.
    const QImage noise = testsupport::NoisePicture(480, 360, 12345);
    ASSERT_TRUE(noise.save(media + "noise.png"));
    auto cache = NewCache();
    {
        testsupport::FileSizeLimit full(64 * 1024);
        EXPECT_TRUE(cache->GetSnapshot("noise.png").isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(Snapshot("noise.png")));
    EXPECT_EQ(QDir(cacheDir).entryList({"noise*"}, QDir::Files | QDir::Hidden), QStringList());

    const QString shot = cache->GetSnapshot("noise.png");
    ASSERT_EQ(shot, Snapshot("noise.png"));
    EXPECT_GT(QFileInfo(shot).size(), 64 * 1024);
    const QImage picture = platform::ReadJpeg(shot);
    ASSERT_EQ(picture.size(), noise.size());
    EXPECT_TRUE(testsupport::CloseColour(picture.pixelColor(460, 350), QColor(0, 0, 255)));
}

TEST_F(MediaCacheTest, TidyingRemovesWhatIsGoneAndEmptyFolders)
{
    ASSERT_TRUE(QDir().mkpath(media + "sub"));
    ASSERT_FALSE(testsupport::MakeTestMedia(media + "sub", "tone.wav", {testsupport::TestMediaKind::Wav, 1}).isEmpty());
    Picture("keep/pic.jpg", Qt::red);
    Picture("top.jpg", Qt::red);
    {
        auto cache = NewCache(true);
        for (const char* name : {"sub/tone.wav", "keep/pic.jpg", "top.jpg"})
            ASSERT_FALSE(cache->GetSnapshot(name).isEmpty()) << name;
        // A file of the cache folder that is no snapshot stays.
        QFile stray(cacheDir + "keep/readme.txt");
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.close();
        QFile::remove(media + "sub/tone.wav");
        QFile::remove(media + "keep/pic.jpg");
    }  // freed with tidying on
    EXPECT_FALSE(QFileInfo::exists(cacheDir + "sub"));
    EXPECT_FALSE(QFileInfo::exists(Snapshot("keep/pic.jpg")));
    EXPECT_TRUE(QFileInfo::exists(cacheDir + "keep/readme.txt"));
    EXPECT_TRUE(QFileInfo::exists(Snapshot("top.jpg")));
    EXPECT_EQ(LengthOnDisk(cacheDir + tMediaCache::kLengthsFileName, "sub/tone.wav"), "<none>");

    // Without the flag nothing is tidied.
    QFile::remove(media + "top.jpg");
    NewCache(false).reset();
    EXPECT_TRUE(QFileInfo::exists(Snapshot("top.jpg")));
}

TEST_F(MediaCacheTest, PluginsGetTheirIconOnlyWithBothPluginFolders)
{
    testsupport::TestPlugin plugin("Full");
    ASSERT_TRUE(plugin.Ok());
    const QString vln = platform::ExeFolder() + "vln/";
    const QString vlnCache = testsupport::MakeTempFolder("vlncache") + "/";
    {
        auto cache = NewCache(false, vln, vlnCache);
        const QString shot = cache->GetSnapshot(plugin.FileName());
        EXPECT_EQ(shot, vlnCache + plugin.FileName() + tMediaCache::kSnapshotSuffix);
        EXPECT_EQ(platform::ReadJpeg(shot).size(), QSize(64, 64));
        EXPECT_EQ(GetFileDosDateTime(shot), GetFileDosDateTime(plugin.Path()));
        EXPECT_TRUE(cache->GetSnapshot("Missing.vln").isEmpty());
        // Pages made on other machines name the plug-in by its full name there.
        EXPECT_EQ(cache->GetSnapshot("C:\\Program Files\\Vorlane\\vln\\" + plugin.FileName()), shot);
    }
    // Without the plug-in folders a library is just a file of no known kind.
    QFile::copy(plugin.Path(), media + plugin.FileName());
    auto cache = NewCache(false, vln, "");
    EXPECT_TRUE(cache->GetSnapshot(plugin.FileName()).isEmpty());
}

// A page that gives nothing in time leaves no snapshot (a black one would pass for the page's
// picture for good). It is not asked again at once, but after a back-off that doubles with each
// failure in a row; a changed file or "Re-Make Preview Image" asks again at once.
TEST_F(MediaCacheTest, AWebPageThatGivesNothingLeavesNoSnapshotAndIsTriedAgainAfterABackOff)
{
    ASSERT_TRUE(WriteMedia("page.html", "<html></html>"));
    auto cache = NewCache();
    QString askedFile;
    QSize askedSize;
    int askedTimeout = 0, asked = 0;
    bool answer = true;
    cache->SetWebSnapshotter([&](const QString& file, QSize size, int timeoutMs) {
        askedFile = file;
        askedSize = size;
        askedTimeout = timeoutMs;
        ++asked;
        QImage drawn(size, QImage::Format_RGB32);
        drawn.fill(Qt::green);
        return answer ? drawn : QImage();  // null: the page did not load in time
    });
    QString shot = cache->GetSnapshot("page.html");
    EXPECT_EQ(askedFile, media + "page.html");
    EXPECT_EQ(askedSize, QSize(1024, 768));
    EXPECT_GT(askedTimeout, 0);
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(platform::ReadJpeg(shot)), Qt::green));

    // Waits in the test stand for minutes in the program.
    tMediaCache::SetFirstRetryDelay(400);
    const auto restore = qScopeGuard([] { tMediaCache::SetFirstRetryDelay(0); });
    answer = false;
    cache->DeleteSnapshot("page.html");
    asked = 0;
    EXPECT_TRUE(cache->GetSnapshot("page.html").isEmpty());
    EXPECT_FALSE(QFile::exists(Snapshot("page.html"))) << "no black picture stands for the page";
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(cache->FailedBefore("page.html"));
    // Asked again before the back-off has passed: nothing, at once, from this cache or another.
    EXPECT_TRUE(cache->GetSnapshot("page.html").isEmpty());
    auto other = NewCache();
    other->SetWebSnapshotter([&](const QString&, QSize, int) { ++asked; return QImage(); });
    EXPECT_TRUE(other->GetSnapshot("page.html").isEmpty());
    EXPECT_EQ(asked, 1);
    // Past it, tried again; a second failure doubles the wait.
    QThread::msleep(500);
    EXPECT_TRUE(cache->GetSnapshot("page.html").isEmpty());
    EXPECT_EQ(asked, 2);
    QThread::msleep(500);
    EXPECT_TRUE(cache->GetSnapshot("page.html").isEmpty());
    EXPECT_EQ(asked, 2) << "within twice the first wait";
    // Asked by name to make it again, it is made at once, and a picture ends the back-off.
    answer = true;
    cache->DeleteSnapshot("page.html");
    EXPECT_FALSE(cache->GetSnapshot("page.html").isEmpty());
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(cache->FailedBefore("page.html"));
    // A changed file is tried at once too.
    answer = false;
    cache->DeleteSnapshot("page.html");
    EXPECT_TRUE(cache->GetSnapshot("page.html").isEmpty());
    ASSERT_TRUE(WriteMedia("page.html", "<html><body>changed</body></html>"));
    answer = true;
    EXPECT_FALSE(cache->GetSnapshot("page.html").isEmpty());
    EXPECT_EQ(asked, 5);
}

// Pictures that give no snapshot say why in the program's log: one line naming the file, however
// often they are asked for again; a picture whose header claims more pixels than may be decoded is
// told as such.
TEST_F(MediaCacheTest, APictureThatCannotBeDecodedIsToldOnceWithWhy)
{
    QStringList told;
    tMediaCache::SetProblemLog([&](const QString& line) { told << line; });
    tMediaCache::SetFirstRetryDelay(100);
    const auto restore = qScopeGuard([] {
        tMediaCache::SetProblemLog(nullptr);
        tMediaCache::SetFirstRetryDelay(0);
    });
    ASSERT_TRUE(WriteMedia("wide.png", testsupport::OversizedPng(QSize(30000, 30000))));
    ASSERT_TRUE(WriteMedia("tall.jpg", testsupport::OversizedJpeg(QSize(65000, 65000))));
    ASSERT_TRUE(WriteMedia("text.png", "not a picture at all"));
    const QString limit = QString::number(QImageReader::allocationLimit());
    auto cache = NewCache();
    for (int round = 0; round < 3; ++round) {
        for (const char* name : {"wide.png", "tall.jpg", "text.png"})
            EXPECT_TRUE(cache->GetSnapshot(name).isEmpty()) << name;
        QThread::msleep(250);
    }
    EXPECT_EQ(told, (QStringList{
                        "No preview of " + media + "wide.png: too large to decode: 30000 x 30000 pixels would take 3434 MB, "
                                                   "more than the " + limit + " MB a picture may take",
                        "No preview of " + media + "tall.jpg: too large to decode: 65000 x 65000 pixels would take 16118 MB, "
                                                   "more than the " + limit + " MB a picture may take",
                        "No preview of " + media + "text.png: not a picture that can be read",
                    }));
}

// The browser's own maker on a page whose picture never arrives (its web server never answers):
// no snapshot, and the next request answers at once rather than waiting again. A picture that is
// a pipe nobody writes to holds no page: the page is drawn without it.
TEST_F(MediaCacheTest, AWebPageThatNeverLoadsHasNoSnapshotAndDoesNotHoldTheNextRequest)
{
    testsupport::HttpServer web;
    testsupport::HttpServer::Response never;
    never.headerDelayMs = 10 * 60 * 1000;
    web.Serve("/never.png", never);
    ASSERT_TRUE(WriteMedia("never.html", "<html><body style='margin:0;background:#ff00ff'><img src='" +
                                             web.Url("/never.png").toUtf8() + "'></body></html>"));
    const QByteArray pipe = QFile::encodeName(media + "pipe.png");
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    ASSERT_TRUE(WriteMedia("pipe.html", "<html><body style='margin:0;background:#ff00ff'><img src='pipe.png'></body></html>"));
    auto cache = NewCache();
    QElapsedTimer first;
    first.start();
    EXPECT_TRUE(cache->GetSnapshot("never.html").isEmpty());
    EXPECT_FALSE(QFile::exists(Snapshot("never.html"))) << "a black picture stands for the page";
    EXPECT_GE(first.elapsed(), tMediaCache::kWebPageTimeoutMs) << "the page did not wait for its picture";
    QElapsedTimer again;
    again.start();
    EXPECT_TRUE(cache->GetSnapshot("never.html").isEmpty());
    EXPECT_LT(again.elapsed(), 3000) << "the second request waited for the page again";
    QElapsedTimer piped;
    piped.start();
    EXPECT_FALSE(cache->GetSnapshot("pipe.html").isEmpty());
    EXPECT_LT(piped.elapsed(), tMediaCache::kWebPageTimeoutMs) << "the pipe held the page";
}

TEST_F(MediaCacheTest, WithoutAMakerOfItsOwnAWebPageIsDrawnByTheBrowser)
{
    QFile page(media + "magenta.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body style='margin:0;background:#ff00ff'></body></html>");
    page.close();
    auto cache = NewCache();
    const QImage shot = platform::ReadJpeg(cache->GetSnapshot("magenta.html"));
    EXPECT_EQ(shot.size(), QSize(1024, 768));
    const QColor centre = testsupport::CentreColour(shot);
    EXPECT_TRUE(testsupport::CloseColour(centre, QColor(255, 0, 255))) << centre.name().toStdString();
}

TEST_F(MediaCacheTest, ProgramWideMakersServeCachesWithoutTheirOwn)
{
    for (const char* name : {"page.htm", "movie.swf"}) {
        QFile file(media + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    auto drawn = [](QColor colour) {
        QImage image(50, 40, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    tMediaCache::SetDefaultWebSnapshotter([&](const QString&, QSize, int) { return drawn(Qt::green); });
    tMediaCache::SetDefaultFlashSnapshotter([&](const QString&, int, int& seconds) {
        seconds = 12;
        return drawn(Qt::blue);
    });
    auto cache = NewCache();
    const QImage web = platform::ReadJpeg(cache->GetSnapshot("page.htm"));
    const QImage flash = platform::ReadJpeg(cache->GetSnapshot("movie.swf"));
    tMediaCache::SetDefaultWebSnapshotter({});
    tMediaCache::SetDefaultFlashSnapshotter({});
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(web), Qt::green));
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(flash), Qt::blue));
    EXPECT_EQ(cache->GetPlayLength("movie.swf"), 12);

    // Back with the Flash player's own maker, a file that is no movie gets no snapshot (so no
    // black picture) and no length.
    cache->DeleteSnapshot("movie.swf");
    EXPECT_TRUE(cache->GetSnapshot("movie.swf").isEmpty());
    EXPECT_FALSE(QFile::exists(Snapshot("movie.swf")));
    EXPECT_EQ(cache->GetPlayLength("movie.swf"), 0);
}

// The movie's middle frame as the Flash player draws it: stage colour and shape where the movie
// puts them, over the root's size; a movie that cannot play leaves no snapshot.
TEST_F(MediaCacheTest, AMovieSnapshotIsItsMiddleFrameAndABrokenMovieHasNone)
{
    const QColor stageColour(0, 128, 0), firstColour(230, 230, 20), squareColour(230, 20, 20),
        laterColour(20, 20, 230);
    testsupport::SwfWriter movie(QSize(200, 100), 25);
    // A square fills the right half of the stage in each of three frames; the root is the square,
    // 100 x 100. The middle one (frame 1 of 0 to 2) shows; the first and last colours must not.
    // The first frame's own actions tell the play length.
    movie.Background(stageColour).RectangleShape(1, QSize(100, 100), firstColour).Place(1, 1, QPoint(100, 0));
    movie.Actions(testsupport::SwfWriter::SetVariable("totaltime", "7")).ShowFrame();
    movie.RectangleShape(2, QSize(100, 100), squareColour).Place(2, 2, QPoint(100, 0)).ShowFrame();
    movie.RectangleShape(3, QSize(100, 100), laterColour).Place(3, 3, QPoint(100, 0)).ShowFrame();
    ASSERT_TRUE(QDir().mkpath(media + "clips"));
    ASSERT_TRUE(movie.Save(media + "clips/first.swf"));
    // A file that only starts like a movie.
    QFile broken(media + "clips/broken.swf");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("FWS\x08garbage");
    broken.close();

    auto cache = NewCache();
    // Starting the player takes long on a loaded machine: a generous bound.
    cache->SetFlashSnapshotter([](const QString& file, int, int& seconds) {
        return SnapshotFlashMovie(file, 90000, seconds);
    });
    const QString shot = cache->GetSnapshot("clips/first.swf");
    ASSERT_EQ(shot, Snapshot("clips/first.swf"));
    const QImage picture = platform::ReadJpeg(shot);
    ASSERT_EQ(picture.size(), QSize(100, 100)) << "the root's size";
    // The whole stage squeezed into the root's size: stage on the left, square on the right.
    for (int y : {10, 50, 90}) {
        EXPECT_TRUE(testsupport::CloseColour(picture.pixelColor(20, y), stageColour)) << y;
        EXPECT_TRUE(testsupport::CloseColour(picture.pixelColor(80, y), squareColour)) << y;
    }
    EXPECT_EQ(cache->GetPlayLength("clips/first.swf"), 7);

    // The next movie is drawn in the same player, and none of the last one's picture stays. A
    // stage with nothing on it has a root without size: the picture takes the default size.
    testsupport::SwfWriter plain(QSize(64, 48), 25);
    plain.Background(laterColour).ShowFrame();
    ASSERT_TRUE(plain.Save(media + "clips/plain.swf"));
    const QImage next = platform::ReadJpeg(cache->GetSnapshot("clips/plain.swf"));
    ASSERT_EQ(next.size(), QSize(320, 200));
    for (QPoint at : {QPoint(5, 5), QPoint(160, 100), QPoint(300, 190)})
        EXPECT_TRUE(testsupport::CloseColour(next.pixelColor(at), laterColour)) << at.x() << "," << at.y();
    EXPECT_EQ(cache->GetPlayLength("clips/plain.swf"), 0);

    EXPECT_TRUE(cache->GetSnapshot("clips/broken.swf").isEmpty());
    EXPECT_FALSE(QFile::exists(Snapshot("clips/broken.swf")));
    EXPECT_EQ(cache->GetPlayLength("clips/broken.swf"), 0);
    // Asked again at once, the broken movie is not played again: its answer comes without delay.
    EXPECT_TRUE(cache->FailedBefore("clips/broken.swf"));
    QElapsedTimer again;
    again.start();
    EXPECT_TRUE(cache->GetSnapshot("clips/broken.swf").isEmpty());
    EXPECT_LT(again.elapsed(), 2000);
}

TEST_F(MediaCacheTest, OneSnapshotIsMadeOnceWhenAskedFromManyPlaces)
{
    QFile file(media + "page.htm");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    auto cache = NewCache();
    std::atomic<int> made{0};
    QString askedAgain = "<not asked>";
    cache->SetWebSnapshotter([&](const QString&, QSize size, int) {
        ++made;
        // A request for the same name from inside the maker (events handled while it waits)
        // neither waits for itself nor makes a second picture.
        askedAgain = cache->GetSnapshot("page.htm");
        QThread::msleep(150);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    });
    QString first, second;
    std::thread a([&] { first = cache->GetSnapshot("page.htm"); });
    std::thread b([&] { second = cache->GetSnapshot("page.htm"); });
    a.join();
    b.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(first, Snapshot("page.htm"));
    EXPECT_EQ(second, first);
    EXPECT_TRUE(askedAgain.isEmpty());
}

TEST_F(MediaCacheTest, ManyNamesAtOnceAreMadeOnceEach)
{
    QStringList names;
    for (int i = 0; i < 24; ++i)
        names << QString("batch/pic%1.png").arg(i);
    for (int i = 0; i < names.size(); ++i)
        Picture(names[i], QColor::fromHsv(i * 15, 200, 200));
    names << "batch/pic3.png" << "../nowhere.png";  // a name twice, and a refused one

    auto cache = NewCache();
    const QStringList shots = cache->GetSnapshots(names);
    ASSERT_EQ(shots.size(), names.size());
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(shots[i], Snapshot(names[i]));
    EXPECT_EQ(shots[24], Snapshot("batch/pic3.png"));
    EXPECT_TRUE(shots[25].isEmpty());
    // Current now: asked again, only dates are compared. A marker picture put in place of one
    // snapshot, with its date, shows that nothing was made again.
    QImage marker(3, 3, QImage::Format_RGB32);
    marker.fill(Qt::white);
    ASSERT_TRUE(platform::WriteJpeg(marker, shots[0]));
    ASSERT_TRUE(SetFileDosDateTime(shots[0], GetFileDosDateTime(media + names[0])));
    EXPECT_EQ(cache->GetSnapshots(names), shots);
    EXPECT_EQ(platform::ReadJpeg(shots[0]).size(), QSize(3, 3));
}

}  // namespace
