/*
 * Exercises the media support from the outside: real files and controls under an off-screen parent
 * widget, settings read through the registry and an ini file, and host requests answered by a fake
 * callback. A request goes from the support to the fake host, which records it and stores its
 * answer before returning, so a test can check both ends of the trip. The host callback, the
 * preview resolver and the player settings outlive a single test, so tests that change them put
 * them back at the end.
 */
#include "plugins/slidane/VlnMediaSupport.h"

#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"
#include "testsupport/fixtures/GifWriter.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/env/WaitUntil.h"

#include <QFile>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One call the fake host received. The strings are copies, so a record stays valid after the
// caller's buffers are gone.
struct MediaSupportCall {
    std::int32_t handle;
    std::string command;
    std::string value;
};
// File-level because the callback is a plain function pointer and can't carry a test's own state.
std::vector<MediaSupportCall> gMediaSupportCalls;
std::string gMediaSupportAnswer;
// False makes the host return without storing an answer, which is how a silent host is played.
bool gMediaSupportAnswers = true;

// Records before it answers, so a call is counted even when the host stays silent. The answer has
// to be stored inside this call, since the request reads it as soon as the callback returns.
void MediaSupportHost(std::int32_t handle, const char* command, const char* value)
{
    gMediaSupportCalls.push_back({handle, command, value});
    // The host answers before it returns, as the plug-in's VlnSetVariable would store it.
    if (gMediaSupportAnswers)
        slidane::StoreHostAnswer(slidane::kHostAnswerName, QString::fromStdString(gMediaSupportAnswer));
}

// Installs the fake host around each test and starts it with no recorded calls and the answer
// "42".
class MediaSupportHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gMediaSupportCalls.clear();
        gMediaSupportAnswer = "42";
        gMediaSupportAnswers = true;
        // 77 has no meaning of its own; it lets a test see that the registered handle is the one
        // passed back.
        slidane::SetHostCallback(77, &MediaSupportHost);
    }
    // Leaves no host behind, so a later test can't reach this callback by accident.
    void TearDown() override { slidane::SetHostCallback(0, nullptr); }
};

TEST(SlideMedia, KindsByExtension)
{
    const struct {
        const char* name;
        int kind;
    } cases[] = {
        {"a.swf", 3},       {"clip.GIF", 2},    {"x.Mpeg", 2},     {"f.m2v", 2},  {"f.wmv", 2},  {"f.divx", 2},
        {"p.JPG", 1},       {"p.bmp", 1},       {"p.png", 1},      {"w.htm", 5},  {"w.XML", 5},  {"<Blank>", 6},
        {"<blank>", 6},     {"media\\<Blank>", 0}, {"a.jpeg", 0},  {"notes.txt", 0}, {"noext", 0}, {"dir.jpg/file", 0},
        {"", 0},
        // An address's kind is its path's, whatever query or fragment follows.
        {"http://host/w.html?city=x", 5}, {"https://host/clip.wmv#t=5", 2}, {"http://host/?w.html", 0},
        {"w.html?x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slidane::MediaKindFromExtension(c.name), c.kind) << c.name;
}

// Takes each file through creation, inspection and release. A kind of 0 stands for a null control,
// so MediaControlKind must accept null too.
TEST(SlideMedia, ControlsForEachKind)
{
    const QString folder = testsupport::MakeTempFolder("slidemedia");
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder + "/red.jpg", "JPEG"));
    // A sound JPEG under a text name: it must be refused for its extension, although its content
    // would load.
    QFile(folder + "/red.jpg").copy(folder + "/notes.txt");
    // The opposite case: a known extension whose content can't be decoded.
    QFile broken(folder + "/broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    testsupport::TestMediaSpec spec;
    spec.seconds = 1;
    spec.sound = false;
    const QString video = testsupport::MakeTestMedia(folder, "clip.avi", spec);
    ASSERT_FALSE(video.isEmpty());

    // An animated GIF, named in capitals: it plays as a video, not as a still picture.
    const QByteArray gif = testsupport::MakeGif(
        QSize(16, 16), {qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {testsupport::SolidFrame(QRect(0, 0, 16, 16), 0), testsupport::SolidFrame(QRect(0, 0, 16, 16), 1)});
    QFile gifFile(folder + "/ANIM.GIF");
    ASSERT_TRUE(gifFile.open(QIODevice::WriteOnly));
    gifFile.write(gif);
    gifFile.close();

    QWidget parent;
    parent.resize(64, 48);
    const struct {
        QString name;
        int kind;  // 0: no control
    } cases[] = {
        {folder + "/red.jpg", slidane::kSlideMediaPicture},
        {folder + "/missing.jpg", 0},
        {folder + "/broken.png", 0},
        {folder + "/notes.txt", 0},
        {folder + "/<Blank>", slidane::kSlideMediaPicture},
        {"<Blank>", slidane::kSlideMediaPicture},
        {video, slidane::kSlideMediaVideo},
        {folder + "/ANIM.GIF", slidane::kSlideMediaVideo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QWidget* control = slidane::CreateMediaControl(c.name, &parent, 0);
        EXPECT_EQ(slidane::MediaControlKind(control), c.kind);
        if (!control)
            continue;
        EXPECT_EQ(control->parentWidget(), &parent);
        EXPECT_EQ(control->geometry(), parent.rect()) << "it fills the buffer";
        if (c.kind == slidane::kSlideMediaPicture) {
            const QImage picture = slidane::MediaControlPicture(control);
            const QColor expected = c.name.contains("Blank") ? QColor(Qt::black) : QColor(Qt::red);
            // Compared loosely because JPEG is lossy; the centre pixel keeps clear of edge
            // effects.
            EXPECT_TRUE(testsupport::CloseColour(picture.pixelColor(picture.width() / 2, picture.height() / 2), expected));
            // The 40 x 30 source is enlarged 1.6 times to 64 x 48. The blank has no source size to
            // compare.
            if (!c.name.contains("Blank")) {
                EXPECT_EQ(picture.size(), QSize(64, 48)) << "redrawn at the buffer's size";
            }
        }
        slidane::FreeMediaControl(control);
    }
}

TEST(SlideMedia, VideoReportsItsEnd)
{
    const QString folder = testsupport::MakeTempFolder("slidevideo");
    testsupport::TestMediaSpec spec;
    spec.seconds = 1;
    spec.sound = false;
    const QString video = testsupport::MakeTestMedia(folder, "CLIP.MPG", spec);
    ASSERT_FALSE(video.isEmpty());
    QWidget parent;
    parent.resize(80, 60);
    QWidget* control = slidane::CreateMediaControl(video, &parent, 0);
    ASSERT_EQ(slidane::MediaControlKind(control), slidane::kSlideMediaVideo);
    bool ended = false;
    // Bound before playback starts, so the end can't pass unnoticed. The handler refers to a
    // local, which outlives the control freed below.
    EXPECT_TRUE(slidane::SetMediaEndHandler(control, [&] { ended = true; }));
    slidane::PlayMediaControl(control);
    // The clip lasts one second; the rest of the 15 is slack for a slow machine.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ended; }, 15000));
    slidane::FreeMediaControl(control);

    QWidget* picture = slidane::CreateMediaControl("<Blank>", &parent, 0);
    EXPECT_FALSE(slidane::SetMediaEndHandler(picture, [] {})) << "only a video reports an end";
    slidane::FreeMediaControl(picture);
}

TEST(SlideMedia, PlayerSettings)
{
    // The player's folder is where its "mainexe" value says; its settings file lies there.
    const QString player = testsupport::MakeTempFolder("player");
    {
        // The block ends this registry object's life before the folder is looked up.
        platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("Software\\Quenlow\\Vorlane", true));
        // The value names the program itself; its last part is dropped, leaving the folder and a
        // trailing slash.
        reg.WriteString("mainexe", player + "/Playnor");
    }
    EXPECT_EQ(slidane::PlayerFolder(), player + "/");
    // Missing entries keep their defaults, the section name matches in any case, and a fastresize
    // outside 0 to 2 falls back to 1 instead of being clamped: 5 doesn't become 2, nor -1 become
    // 0.
    const struct {
        const char* ini;
        bool quality;
        int flash;
        int resize;
    } cases[] = {
        {"", false, 1, 1},
        {"[settings]\nHighQualityTransitions=1\nFlashQuality=3\nfastresize=0\n", true, 3, 0},
        {"[Settings]\nfastresize=2\n", false, 1, 2},
        {"[settings]\nfastresize=5\n", false, 1, 1},
        {"[settings]\nfastresize=-1\n", false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        QFile ini(player + "/vorlane.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(c.ini);
        // Closing flushes the text to disk before it is read. The settings are cached, so each
        // case needs an explicit reread.
        ini.close();
        slidane::ReadPlayerSettings();
        EXPECT_EQ(slidane::PlayerSettings().HighQualityTransitions, c.quality);
        EXPECT_EQ(slidane::PlayerSettings().FlashQuality, c.flash);
        EXPECT_EQ(slidane::PlayerSettings().fastresize, c.resize);
    }
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\Quenlow\\Vorlane", true));
    reg.DeleteValue("mainexe");
    EXPECT_EQ(slidane::PlayerFolder(), platform::ExeFolder()) << "no player recorded: this program's folder";
    // Replaces the cached settings that came from the temporary player folder.
    slidane::ReadPlayerSettings();
}

TEST(SlideMedia, PictureResizing)
{
    QImage source(4, 4, QImage::Format_RGB32);
    source.fill(Qt::blue);
    source.setPixelColor(0, 0, Qt::white);
    for (bool halftone : {false, true}) {
        const QImage out = slidane::StretchPicture(source, 40, 20, halftone);
        EXPECT_EQ(out.size(), QSize(40, 20));
        // Each source pixel covers 10 x 5 here, so (30, 15) lies in source pixel (3, 3), far from
        // the white corner.
        EXPECT_TRUE(testsupport::CloseColour(out.pixelColor(30, 15), Qt::blue));
    }
    EXPECT_EQ(slidane::StretchPicture(source, 4, 4, true), source) << "the same size is left alone";
    const QImage resampled = slidane::ResamplePicture(source, 16, 16);
    EXPECT_EQ(resampled.size(), QSize(16, 16));
    // At four times the size, (12, 12) also falls in source pixel (3, 3), out of the white
    // corner's reach.
    EXPECT_TRUE(testsupport::CloseColour(resampled.pixelColor(12, 12), Qt::blue));
}

TEST_F(MediaSupportHostTest, RequestsGoToTheHostAndComeBackThroughItsAnswer)
{
    EXPECT_EQ(slidane::AskHost("hiscore"), "42");
    EXPECT_EQ(slidane::CallHost("GetPageID"), "42");
    ASSERT_EQ(gMediaSupportCalls.size(), 2u);
    EXPECT_EQ(gMediaSupportCalls[0].handle, 77);
    EXPECT_EQ(gMediaSupportCalls[0].command, "GET");
    EXPECT_EQ(gMediaSupportCalls[0].value, "__VLNMEDIASUPPORTCALLBACK=hiscore");
    EXPECT_EQ(gMediaSupportCalls[1].command, "CALL");

    // The earlier "42" must not be returned again: an answer belongs to one request.
    gMediaSupportAnswers = false;
    EXPECT_EQ(slidane::AskHost("x"), "") << "a host that never answers gives an empty answer";
    // The answer's name is matched with its case, so a lower-case spelling isn't accepted.
    EXPECT_FALSE(slidane::StoreHostAnswer("__vlnmediasupportcallback", "y"));
    // The 255 limit includes the prefix: the 25-character name and "=" leave room for 229 of the
    // 400 letters.
    EXPECT_EQ(slidane::AskHost(QString(400, u'r')).size(), 0);
    EXPECT_EQ(gMediaSupportCalls.back().value.size(), 255u) << "the request travels as a short string";

    slidane::SetHostCallback(0, nullptr);
    EXPECT_EQ(slidane::AskHost("plain"), "plain") << "without a host the answer is the request";
}

TEST_F(MediaSupportHostTest, FlashCommandsAndCalls)
{
    std::vector<std::pair<QString, QString>> variables;
    const slidane::TFlashVariableSetter setter = [&](const QString& n, const QString& v) { variables.emplace_back(n, v); };

    // Left of "=" is the movie's variable, right of it what the host is asked: "hiscore" goes out
    // and the answer "42" lands in "score".
    slidane::FlashFSCommand(setter, "get", "score=hiscore");
    ASSERT_EQ(gMediaSupportCalls.size(), 1u);
    EXPECT_EQ(gMediaSupportCalls[0].command, "GET");
    EXPECT_EQ(gMediaSupportCalls[0].value, "__VLNMEDIASUPPORTCALLBACK=hiscore");
    ASSERT_EQ(variables.size(), 1u);
    EXPECT_EQ(variables[0], std::make_pair(QString("score"), QString("42")));

    // Other commands reach the host in capitals with their arguments unchanged.
    slidane::FlashFSCommand(setter, "Jump", "P12");
    EXPECT_EQ(gMediaSupportCalls.back().command, "JUMP");
    EXPECT_EQ(gMediaSupportCalls.back().value, "P12");

    // Characters special to XML, to show both directions: the request's "&amp;" is decoded before
    // it reaches the host, and the answer is escaped before it reaches the movie.
    gMediaSupportAnswer = "a<b & \"c\"";
    gMediaSupportCalls.clear();
    const QString answer = slidane::FlashCall(
        setter, "<invoke name=\"call\" returntype=\"xml\"><arguments><string>page&amp;id</string></arguments></invoke>");
    ASSERT_EQ(gMediaSupportCalls.size(), 1u);
    EXPECT_EQ(gMediaSupportCalls[0].command, "GET") << "external calls named call are asked as GET";
    EXPECT_EQ(gMediaSupportCalls[0].value, "__VLNMEDIASUPPORTCALLBACK=page&id");
    EXPECT_EQ(answer, "<string>a&lt;b &amp; &quot;c&quot;</string>");

    gMediaSupportCalls.clear();
    // Any name but GET or CALL is passed on as a command with its arguments joined by a space, and
    // the movie gets an empty answer.
    EXPECT_EQ(slidane::FlashCall(setter,
                                 "<invoke name=\"log\"><arguments><string>one</string><string>two</string>"
                                 "</arguments></invoke>"),
              "");
    ASSERT_EQ(gMediaSupportCalls.size(), 1u);
    EXPECT_EQ(gMediaSupportCalls[0].command, "LOG");
    EXPECT_EQ(gMediaSupportCalls[0].value, "one two");

    slidane::SetHostCallback(0, nullptr);
    slidane::FlashFSCommand(setter, "get", "a=b");
    // Still the one variable from the first command, so neither "Jump" nor the external calls set
    // any.
    EXPECT_EQ(variables.size(), 1u) << "without a host nothing happens";
}

std::string gMediaSupportPreviewPath;
// Knows a single name. It returns 0 for others and leaves the buffer untouched, and 1 once the
// path is copied.
std::int32_t MediaSupportPreview(const char* name, char* buffer, std::int32_t size)
{
    if (std::strcmp(name, "known.jpg") != 0)
        return 0;
    std::strncpy(buffer, gMediaSupportPreviewPath.c_str(), size_t(size));
    return 1;
}

TEST(SlideMedia, PreviewNames)
{
    const QString folder = testsupport::MakeTempFolder("slidepreview");
    QFile file(folder + "/known.jpg");
    // Opening for writing creates an empty file, which is enough: the lookup checks that the file
    // exists, not that it holds a picture.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    slidane::SetPreviewFunction(nullptr);
    EXPECT_EQ(slidane::ResolvePreviewMedia("known.jpg"), "") << "no preview function: nothing";
    slidane::SetPreviewFunction(&MediaSupportPreview);
    gMediaSupportPreviewPath = (folder + "/known.jpg").toStdString();
    EXPECT_EQ(slidane::ResolvePreviewMedia("known.jpg"), folder + "/known.jpg");
    EXPECT_EQ(slidane::ResolvePreviewMedia("other.jpg"), "");
    // The resolver still reports success here, so the empty result comes from the check on the
    // file.
    gMediaSupportPreviewPath = (folder + "/gone.jpg").toStdString();
    EXPECT_EQ(slidane::ResolvePreviewMedia("known.jpg"), "") << "a file that does not exist";
    slidane::SetPreviewFunction(nullptr);
}

}  // namespace
