// The real Slidane.vln, loaded through the plug-in host as players and editors load it.
#include "core/plugins/PluginParams.h"
#include "core/plugins/VorlaneMediaType.h"
#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/win/Atoms.h"
#include "platform/win/MessageBus.h"
#include "platform/win/MessageWindow.h"
#include "platform/win/WindowTable.h"
#include "plugins/slidane/Slides.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/env/QtPrinters.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"
#include "text/mymd5.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

namespace {

using slidane::TSlide;
using slidane::TSlidaneParams;
using slidane::TSlideList;

QStringList gSlidaneHostCalls;

void SlidaneHostCallback(std::int32_t, const char* command, const char* value)
{
    gSlidaneHostCalls << QString("%1 %2").arg(command, value);
}

std::int32_t SlidaneNoChooser(const char16_t*, char16_t*, const char16_t*, std::int32_t)
{
    return 0;
}

// The plug-in in this test's program folder, as hosts find it.
QString SlidanePluginPath()
{
    const QString folder = platform::ExeFolder() + "vln/";
    QDir().mkpath(folder);
    const QString path = folder + "Slidane.vln";
    if (!QFile::exists(path))
        QFile::link(testsupport::BinFolder() + "/vln/Slidane.vln", path);
    const QString runner = platform::ExeFolder() + "vlnrun";
    if (!QFile::exists(runner))
        QFile::link(testsupport::BinFolder() + "/vlnrun", runner);
    return path;
}

TSlide SlidaneSlide(const QString& name, int seconds = 0)
{
    TSlide s;
    s.FileName = name;
    s.Schedule = 1;
    s.DisplayTime = std::uint16_t(seconds);
    s.Colour = 0x123456;
    return s;
}

QByteArray SlidaneParams(TSlidaneParams block, TSlideList list)
{
    return slidane::WriteParameterData(block, list);
}

class SlidaneHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSlidaneHostCalls.clear();
        path_ = SlidanePluginPath();
        media_ = testsupport::MakeTempFolder("slidanemedia");
        item_.resize(64, 48);
        item_.show();
    }
    void TearDown() override { item_.ClosePlugin(); }

    bool Load(const QByteArray& params, bool editMode = false) { return LoadIn(media_, params, editMode); }
    bool LoadIn(const QString& mediaFolder, const QByteArray& params, bool editMode = false)
    {
        return item_.LoadPlugin(editMode, path_, EncodePluginParams(params), &SlidaneHostCallback, nullptr,
                                &SlidaneNoChooser, mediaFolder, true, false);
    }
    QStringList Names()
    {
        QStringList names;
        for (int i = 0; i < item_.GetMediaCount(); ++i) {
            QString name;
            item_.GetMediaName(i, name);
            names << name;
        }
        return names;
    }
    void Picture(const QString& name, QColor colour)
    {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(media_ + "/" + name));
    }

    // A show of "a.jpg" (red) then "b.jpg" (blue), played once, that then finishes its page.
    QByteArray RedThenBlueShow()
    {
        Picture("a.jpg", Qt::red);
        Picture("b.jpg", Qt::blue);
        TSlideList list;
        list.Add(SlidaneSlide("a.jpg"));
        list.Add(SlidaneSlide("b.jpg"));
        TSlidaneParams block{};
        block.LoopCount = 1;
        block.LoopEndAction = 2;
        return SlidaneParams(block, list);
    }

    // A seamless ".slc" file of one slide, "a.jpg", in the media folder (or another), and the
    // item's parameters that name it.
    QByteArray SeamlessSlideFileParams(const QString& folder = QString())
    {
        TSlideList list;
        list.Add(SlidaneSlide("a.jpg"));
        TSlidaneParams fileBlock{};
        fileBlock.Seamless = 1;
        EXPECT_TRUE(slidane::SaveSlideFile(folder.isEmpty() ? media_ : folder, "seamless.slc", fileBlock, list));
        TSlidaneParams block{};
        block.UseSlideFile = 1;
        block.SetSlideFile("seamless.slc");
        return SlidaneParams(block, TSlideList());
    }

    QString path_;
    QString media_;
    tVorlaneMediaFile item_{nullptr, false};
};

TEST(SlidanePlugin, NilHandlesAndTheThreadQuestion)
{
    const QString path = SlidanePluginPath();
    void* library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto sym = [&](const char* name) {
        void* s = ::dlsym(library, name);
        EXPECT_NE(s, nullptr) << name;
        return s;
    };
    for (const char* name : {"VlnPlayMedia", "VlnStopMedia", "VlnCloseMedia", "VlnConfigure"})
        reinterpret_cast<VlnMediaFn>(sym(name))(0);
    reinterpret_cast<VlnSizeMediaFn>(sym("VlnSizeMedia"))(0, 10, 10);
    for (const char* name : {"VlnGetParamsLength", "VlnMediaGetCount", "VlnGetPropertyCount"})
        EXPECT_EQ(reinterpret_cast<VlnCountFn>(sym(name))(0), 0) << name;
    for (const char* name : {"VlnMediaGetNameLength", "VlnGetPropertyNameLength"})
        EXPECT_EQ(reinterpret_cast<VlnIndexedLengthFn>(sym(name))(0, 0), 0) << name;
    char buffer[8] = "keep";
    reinterpret_cast<VlnGetMediaNameFn>(sym("VlnMediaGetMediaName"))(0, 0, buffer, 8);
    reinterpret_cast<VlnGetParamsFn>(sym("VlnGetParams"))(0, reinterpret_cast<std::uint8_t*>(buffer));
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(reinterpret_cast<VlnSetVariableFn>(sym("VlnSetVariable"))(0, "GetPageID", "1"), 0);
    EXPECT_EQ(reinterpret_cast<VlnCallFunctionFn>(sym("VlnCallFunction"))(0, "a", "b", "c"), 0);
    EXPECT_EQ(reinterpret_cast<VLNIsMultithreadSafeFn>(sym("VLNIsMultithreadSafe"))(), 0);
    EXPECT_EQ(::dlsym(library, "VlnSetVariableW"), nullptr) << "no wide-text exports";
    EXPECT_EQ(::dlsym(library, "VlnPreviewVlnSnapshot"), nullptr);
    EXPECT_EQ(::dlsym(library, "ReadParameterData"), nullptr) << "only the exports are visible";
    ::dlclose(library);
    ClearPluginThreadSafetyCache();
    EXPECT_FALSE(PluginIsMultithreadSafe(path)) << "its windows live on the GUI thread";
}

TEST_F(SlidaneHostTest, ParameterDataComesBackByteForByte)
{
    const struct {
        const char* what;
        QStringList names;
        QStringList media;  // what the host is told
    } cases[] = {
        {"no slides", {}, {}},
        {"one slide", {"a.jpg"}, {"a.jpg"}},
        {"blanks are no media", {"<Blank>", "x.png", "<Blank>", QString(255, u'n')}, {"x.png", QString(255, u'n')}},
        {"only blanks", {"<Blank>", "<Blank>"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSlideList list;
        for (const QString& n : c.names)
            list.Add(SlidaneSlide(n, 4));
        TSlidaneParams block{};
        block.LoopCount = 7;
        block.SetJumpPage("12345678901234567890");
        const QByteArray params = SlidaneParams(block, list);
        ASSERT_TRUE(Load(params));
        EXPECT_EQ(DecodePluginParams(item_.GetParams()), params);
        EXPECT_EQ(Names(), c.media);
        // The configuration is cancelled here: the data stays as it was, byte for byte.
        testsupport::WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }, 30000, "QDialog");
        EXPECT_TRUE(item_.Configure());
        EXPECT_EQ(DecodePluginParams(item_.GetParams()), params);
        EXPECT_EQ(item_.SetVariable("getpageid", "P1"), 0);
        EXPECT_EQ(DecodePluginParams(item_.GetParams()), params);
        item_.ClosePlugin();
    }
}

TEST_F(SlidaneHostTest, SlideListFileMode)
{
    TSlideList list;
    list.Add(SlidaneSlide("a.jpg"));
    list.Add(SlidaneSlide("<Blank>"));
    list.Add(SlidaneSlide("b.jpg"));
    TSlidaneParams fileBlock{};
    fileBlock.LoopCount = 2;
    fileBlock.LoopEndAction = 1;
    fileBlock.SetJumpPage("P9");
    ASSERT_TRUE(slidane::SaveSlideFile(media_, "show.slc", fileBlock, list));

    TSlidaneParams block{};
    block.UseSlideFile = 1;
    block.SetSlideFile("show.slc");
    ASSERT_TRUE(Load(SlidaneParams(block, TSlideList())));
    EXPECT_EQ(Names(), QStringList({"show.slc", "a.jpg", "b.jpg"}));
    const QByteArray params = DecodePluginParams(item_.GetParams());
    ASSERT_EQ(params.size(), 290) << "the slides stay in the file";
    TSlidaneParams stored{};
    std::memcpy(&stored, params.constData(), 290);
    EXPECT_EQ(stored.LoopCount, 2) << "the options come from the file";
    EXPECT_EQ(stored.JumpPage(), "P9");
    EXPECT_EQ(stored.BlockMarker, -1);
    EXPECT_EQ(stored.BlockLength, 266);
    item_.ClosePlugin();

    // A missing file: an instance without slides and without loop settings.
    block.LoopCount = 5;
    block.SetSlideFile("gone.slc");
    ASSERT_TRUE(Load(SlidaneParams(block, TSlideList())));
    EXPECT_EQ(Names(), QStringList({"gone.slc"}));
    std::memcpy(&stored, DecodePluginParams(item_.GetParams()).constData(), 290);
    EXPECT_EQ(stored.LoopCount, 0);
    item_.ClosePlugin();

    // A name that leaves the media folder loads nothing.
    QDir(media_).mkdir("inner");
    ASSERT_TRUE(slidane::SaveSlideFile(media_, "outer.slc", fileBlock, list));
    block.SetSlideFile("..\\outer.slc");
    ASSERT_TRUE(LoadIn(media_ + "/inner", SlidaneParams(block, TSlideList())));
    EXPECT_EQ(Names(), QStringList({"..\\outer.slc"}));
}

TEST_F(SlidaneHostTest, PlaysAndEndsThePageByTheLoopEndAction)
{
    ASSERT_TRUE(Load(RedThenBlueShow()));
    item_.Play();
    ASSERT_TRUE(testsupport::WaitUntil([] { return gSlidaneHostCalls.size() >= 5; }, 10000));
    EXPECT_EQ(gSlidaneHostCalls,
              QStringList({"LOG 906,a.jpg", "LOG 907,a.jpg", "LOG 906,b.jpg", "LOG 907,b.jpg", "FINISH "}));
    item_.Stop();
}

// The page a show stands on is pictured for its transition before the show plays: the first
// slide is drawn by then, as a picture item is, and playing starts from it (shown once, counted
// once, then the second).
TEST_F(SlidaneHostTest, TheFirstSlideIsDrawnBeforeTheShowPlays)
{
    // Not on screen yet, as a page being made ready.
    item_.hide();
    ASSERT_TRUE(Load(RedThenBlueShow()));
    const QColor before = item_.grab().toImage().pixelColor(32, 24);
    EXPECT_TRUE(before.red() > 200 && before.green() < 50 && before.blue() < 50) << before.name().toStdString();
    EXPECT_TRUE(gSlidaneHostCalls.isEmpty()) << "nothing is shown until the show plays";
    item_.show();
    item_.Play();
    ASSERT_TRUE(testsupport::WaitUntil([] { return gSlidaneHostCalls.size() >= 5; }, 10000));
    EXPECT_EQ(gSlidaneHostCalls,
              QStringList({"LOG 906,a.jpg", "LOG 907,a.jpg", "LOG 906,b.jpg", "LOG 907,b.jpg", "FINISH "}));
    item_.Stop();
}

TEST_F(SlidaneHostTest, EditModePlaysNothingAndStartsNoOverlay)
{
    Picture("a.jpg", Qt::red);
    const QByteArray params = SeamlessSlideFileParams();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(Load(params, true));
    item_.Play();
    testsupport::WaitUntil([] { return false; }, 200);
    EXPECT_TRUE(gSlidaneHostCalls.isEmpty());
    EXPECT_EQ(win::FindWindow("TSlidaneSeemlessOverlay", QString::number(::getpid()) + "|" + StringMD5Hex("seamless.slc")),
              0u);
    EXPECT_TRUE(item_.isVisible()) << "the page's own panel stays";
}

// Stands in for a seamless overlay of this process: records what the instance sends and answers
// the attach as told.
struct SlidaneFakeOverlay {
    explicit SlidaneFakeOverlay(const QString& file, win::LRESULT attachAnswer)
        : window("TSlidaneSeemlessOverlay", QString::number(::getpid()) + "|" + StringMD5Hex(file), true,
                 [this, attachAnswer](win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
                     if (msg == win::WM_COPYDATA) {
                         const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
                         const QByteArray bytes(static_cast<const char*>(data->lpData), data->cbData);
                         seen << QString("%1 %2").arg(data->dwData).arg(
                             data->dwData == 102 || data->dwData == 103 ? QString::number(bytes.size()) : QString::fromUtf8(bytes));
                         senders << wParam;
                         return 1;
                     }
                     if (msg >= win::WM_USER && msg <= win::WM_USER + 5) {
                         seen << QString("user+%1").arg(msg - win::WM_USER);
                         return msg == win::WM_USER + 5 ? attachAnswer : 0;
                     }
                     return 0;
                 })
    {
    }
    QStringList seen;
    QList<win::WPARAM> senders;
    win::MessageWindow window;
};

TEST_F(SlidaneHostTest, SeamlessShowsAttachToTheOverlayOfTheirFile)
{
    const QByteArray params = SeamlessSlideFileParams();
    ASSERT_FALSE(HasFailure());

    {
        SlidaneFakeOverlay refusing("seamless.slc", 0);
        EXPECT_FALSE(Load(params)) << "an overlay that does not answer 1 fails the load";
        EXPECT_EQ(refusing.seen, QStringList({"100 " + media_, "101 seamless.slc", "user+5"}));
    }
    SlidaneFakeOverlay other("another.slc", 1);
    SlidaneFakeOverlay overlay("seamless.slc", 1);
    ASSERT_TRUE(Load(params));
    EXPECT_FALSE(item_.isVisible()) << "the overlay draws instead of the page's panel";
    EXPECT_TRUE(other.seen.isEmpty()) << "an overlay of another file is not used";
    item_.PanelResize();
    item_.Play();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return overlay.seen.size() >= 6; }, 5000));
    // Found running: the size alone sends no rectangle, playing does, with the page's window that the
    // overlay stands over (sent, so before the posted play).
    EXPECT_EQ(overlay.seen, QStringList({"100 " + media_, "101 seamless.slc", "user+5", "102 16", "103 4", "user+0"}));
    EXPECT_EQ(overlay.senders.first(), overlay.senders.last()) << "one sender: the instance's panel window";
    item_.Stop();
    item_.ClosePlugin();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return overlay.seen.size() >= 9; }, 5000));
    EXPECT_EQ(overlay.seen.mid(6), QStringList({"user+1", "user+1", "user+2"})) << "stop (twice: the host stops "
                                                                                   "before it closes), then detach";
}

}  // namespace

namespace {

// The overlay windows of other processes (the real overlay runs in a process of its own).
QList<win::WindowEntry> SlidaneOverlayWindows()
{
    QList<win::WindowEntry> found;
    for (const win::WindowEntry& w : win::WindowTable::Windows())
        if (w.className == QLatin1String("TSlidaneSeemlessOverlay") && w.pid != ::getpid())
            found << w;
    return found;
}

TEST_F(SlidaneHostTest, ASeamlessShowWhoseOverlayRefusesItLeavesNoOverlayBehind)
{
    // The options say seamless, but the file is broken: the overlay starts and refuses to attach.
    QFile broken(media_ + "/broken.slc");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(100, 'x'));
    broken.close();
    TSlidaneParams block{};
    block.UseSlideFile = 1;
    block.Seamless = 1;
    block.SetSlideFile("broken.slc");
    ASSERT_TRUE(SlidaneOverlayWindows().isEmpty());
    EXPECT_FALSE(Load(SlidaneParams(block, TSlideList())));
    const QList<win::WindowEntry> started = SlidaneOverlayWindows();
    ASSERT_EQ(started.size(), 1) << "the overlay was started and asked";
    const qint64 overlayProcess = started.first().pid;

    // Nothing holds it: its window leaves the table and its process ends (it would hide after
    // 1.5 s and end after 4 s of idling; a loaded machine gets more).
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return SlidaneOverlayWindows().isEmpty() && !platform::IsProcessRunning(overlayProcess); }, 30000));
    EXPECT_TRUE(SlidaneOverlayWindows().isEmpty());
}

TEST_F(SlidaneHostTest, AMediaFolderTooLongForTheOverlayIsRefusedWithALogLine)
{
    // A folder of more than 255 bytes, which the overlay's messages cannot carry whole.
    QString folder = media_;
    while (folder.toUtf8().size() <= 255)
        folder += "/" + QString(40, QChar(u'd'));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(LoadIn(folder, SeamlessSlideFileParams(folder)));
    ASSERT_EQ(gSlidaneHostCalls.size(), 1);
    EXPECT_TRUE(gSlidaneHostCalls[0].startsWith("LOG 885,Slidane: a seamless show cannot play from a media folder "
                                                "longer than 255 bytes: "))
        << gSlidaneHostCalls[0].toStdString();
    EXPECT_TRUE(gSlidaneHostCalls[0].endsWith(folder));
    EXPECT_TRUE(SlidaneOverlayWindows().isEmpty()) << "no overlay was started";

    // Within the limit the same show plays through its overlay.
    const QString fits = media_ + "/short";
    ASSERT_TRUE(QDir().mkpath(fits));
    gSlidaneHostCalls.clear();
    EXPECT_TRUE(LoadIn(fits, SeamlessSlideFileParams(fits)));
    EXPECT_TRUE(gSlidaneHostCalls.isEmpty());
    EXPECT_EQ(SlidaneOverlayWindows().size(), 1);
    item_.ClosePlugin();
    win::PostMessage(win::HWND_BROADCAST, win::RegisterWindowMessage("VORLANE_HELPER_QUIT"), 0, 0);
    EXPECT_TRUE(testsupport::WaitUntil([] { return SlidaneOverlayWindows().isEmpty(); }, 30000));
}

}  // namespace
