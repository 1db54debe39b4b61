/*
 * Exercises the host side of media plug-ins with small test libraries that log the calls made into
 * them. A typical test builds a TestPlugin, loads it into a tVorlaneMediaFile through
 * LoadMediaFile, drives the item, and compares both the results and the plug-in's log. Commands
 * sent back during a load reach RecordA or RecordW, which append to gCommands. That list and the
 * thread-safety cache outlive a test, so SetUp clears them; the preview resolver is put back by
 * the test that sets it. The items are direct, so calls run on the test's own thread.
 */
#include "core/plugins/VorlaneMediaType.h"

#include "core/plugins/PluginParams.h"
#include "platform/files/Paths.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/QtPrinters.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testsupport::TestPlugin;

// One command received from a plug-in. The recorders fill it by position, so the order of the
// fields matters.
struct tCommand {
    std::int32_t media;
    QString name;
    QString value;
    bool wide;
    tVorlaneMediaFile* item;  // as the callback finds it
};
// Global because the callbacks are plain functions with no context argument through which a test
// could pass its own list.
std::vector<tCommand> gCommands;

// FindPluginItem runs inside the callback, not later in the test, so the entry keeps the answer
// the host gave while the load was still going on.
void RecordA(std::int32_t media, const char* name, const char* value)
{
    gCommands.push_back({media, QString::fromUtf8(name), QString::fromUtf8(value), false, FindPluginItem(media)});
}

void RecordW(std::int32_t media, const char16_t* name, const char16_t* value)
{
    gCommands.push_back({media, QString::fromUtf16(name), QString::fromUtf16(value), true, FindPluginItem(media)});
}

// Answers 0 and leaves the buffer alone, which the Full plug-in logs as "chooseMedia=0
// buffer=old".
std::int32_t ChooseNoMedia(const char16_t*, char16_t*, const char16_t*, std::int32_t)
{
    return 0;
}

// Passes both callbacks on every load, so the choice between them is the host's. The parameters
// are given as plain bytes and encoded here; the plug-in logs them decoded, "abc" with length 3.
// The size-to-panel flag is always set, hence the VlnSizeMedia call after a successful load.
bool LoadMediaFile(tVorlaneMediaFile& item, const QString& path, const QByteArray& params = "abc", bool previewOnly = false,
          bool editMode = false)
{
    return item.LoadPlugin(editMode, path, EncodePluginParams(params), &RecordA, &RecordW, &ChooseNoMedia,
                           "/media/folder", true, previewOnly);
}

class PluginHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCommands.clear();
        ClearPluginThreadSafetyCache();
    }
};

TEST_F(PluginHost, EveryExportIsCalledWithTheHostsArguments)
{
    TestPlugin plugin("Full");
    ASSERT_TRUE(plugin.Ok()) << plugin.Path().toStdString();
    tVorlaneMediaFile item(nullptr, false);
    item.resize(320, 240);
    item.show();  // a hidden panel learns its new size only when it shows
    ASSERT_TRUE(LoadMediaFile(item, plugin.Path()));
    const QString h = QString::number(item.MediaHandle());
    ASSERT_NE(item.MediaHandle(), 0);
    // The log is compared as a whole list, so order counts: wide strings are enabled before the
    // load, and the size is sent only once a media instance exists to receive it.
    EXPECT_EQ(plugin.Calls(), (QStringList{
                                  "VlnWideStringSupportEnable",
                                  "VlnPreviewMediaPreview",
                                  "resolved=0 ",
                                  "VlnLoadMedia edit=0 params=abc length=3 parent=yes callback=W choose=yes folder=/media/folder",
                                  "chooseMedia=0 buffer=old",
                                  "VlnSizeMedia " + h + " 320x240",
                              }));
    plugin.ClearCalls();

    item.Play();
    item.Stop();
    EXPECT_TRUE(item.Configure());
    EXPECT_EQ(item.GetMediaCount(), 3);
    QString name;
    EXPECT_TRUE(item.GetMediaName(0, name));
    EXPECT_EQ(name, "clip.mpg");
    EXPECT_TRUE(item.GetMediaName(1, name));
    // The name buffer has two characters more than the announced length: 8 gives capacity 10 for
    // "clip.mpg", 3 gives capacity 5 here. The plug-in can therefore write past the 3 it
    // announced, and the host has to cut the result.
    EXPECT_EQ(name, "too") << "a name longer than announced is cut to its announced length";
    // The log below shows only the length query for index 2, with no VlnMediaGetMediaName after
    // it; the name from index 1 must not linger in the output.
    EXPECT_FALSE(item.GetMediaName(2, name));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(item.GetParams(), EncodePluginParams("abc"));
    EXPECT_EQ(item.SetVariable("Name", "Wert ✓"), 1);
    EXPECT_EQ(item.DoCallFunction("f", "x", "ü"), 1);
    EXPECT_EQ(item.DoGetPropertyCount(), 1);
    std::int32_t details = 0;
    EXPECT_EQ(item.DoGetPropertyDetails(0, name, &details), 1);
    EXPECT_EQ(name, "Speed");
    EXPECT_EQ(details, 42);
    // The panel is visible, so the resize reaches the plug-in at once, as the last entry of the
    // list below.
    item.resize(200, 100);
    EXPECT_EQ(plugin.Calls(), (QStringList{
                                  "VlnPlayMedia " + h,
                                  "VlnStopMedia " + h,
                                  "VlnConfigure " + h,
                                  "VlnMediaGetCount " + h,
                                  "VlnMediaGetNameLength " + h + " 0",
                                  "VlnMediaGetMediaName " + h + " 0 capacity=10",
                                  "VlnMediaGetNameLength " + h + " 1",
                                  "VlnMediaGetMediaName " + h + " 1 capacity=5",
                                  "VlnMediaGetNameLength " + h + " 2",
                                  "VlnGetParamsLength " + h,
                                  "VlnGetParams " + h,
                                  "VlnSetVariableW " + h + " Name=Wert ✓",
                                  "VlnCallFunctionW " + h + " f,x,ü",
                                  "VlnGetPropertyCount " + h,
                                  "VlnGetPropertyNameLength " + h + " 0",
                                  "VlnGetPropertyDetails " + h + " 0 capacity=6",
                                  "VlnSizeMedia " + h + " 200x100",
                              }));
    plugin.ClearCalls();

    // Closing stops the media before it closes the instance, even though Stop was already called
    // above.
    item.ClosePlugin();
    EXPECT_EQ(plugin.Calls(), (QStringList{"VlnStopMedia " + h, "VlnCloseMedia " + h}));
    EXPECT_FALSE(item.LibraryLoaded());
    EXPECT_EQ(item.MediaHandle(), 0);
    EXPECT_EQ(plugin.OffGuiCalls(), 0) << "a direct item calls on the caller's thread";
}

// A page looks its plug-in items up among all its widgets (a command from a plug-in names its
// media handle); only the plug-in items may come back, never a label or panel beside them.
TEST_F(PluginHost, AFormsOtherWidgetsAreNeverTakenForPluginItems)
{
    QWidget form;
    auto* label = new QLabel(QStringLiteral("text"), &form);
    auto* panel = new QWidget(&form);
    auto* item = new tVorlaneMediaFile(panel, false);
    // The item is a grandchild of the form, so this also relies on findChildren searching
    // recursively.
    EXPECT_EQ(form.findChildren<tVorlaneMediaFile*>(), QList<tVorlaneMediaFile*>{item});
    EXPECT_EQ(form.findChild<tVorlaneMediaFile*>(), item);
    EXPECT_EQ(qobject_cast<tVorlaneMediaFile*>(label), nullptr);
    EXPECT_EQ(qobject_cast<tVorlaneMediaFile*>(static_cast<QObject*>(item)), item);
}

TEST_F(PluginHost, WidePluginsGetTheWideCallbackAndAnsiOnesTheAnsiCallback)
{
    TestPlugin wide("Full");
    TestPlugin ansi("Ansi");
    tVorlaneMediaFile a(nullptr, false);
    tVorlaneMediaFile w(nullptr, false);
    ASSERT_TRUE(LoadMediaFile(a, ansi.Path(), "xy", false, true));
    ASSERT_TRUE(LoadMediaFile(w, wide.Path()));
    // One command per load, in load order: entry 0 comes from the item a, entry 1 from w.
    ASSERT_EQ(gCommands.size(), 2u);
    EXPECT_FALSE(gCommands[0].wide);
    EXPECT_EQ(gCommands[0].name, "Loading");
    EXPECT_EQ(gCommands[0].value, "ansi ✓");
    EXPECT_EQ(gCommands[0].media, a.MediaHandle());
    EXPECT_EQ(gCommands[0].item, &a) << "before its handle is known the item being loaded answers";
    EXPECT_TRUE(gCommands[1].wide);
    EXPECT_EQ(gCommands[1].value, "wide ✓");
    // The item a is still alive with its own handle at this point, yet the lookup made during the
    // second load must answer w.
    EXPECT_EQ(gCommands[1].item, &w);
    EXPECT_EQ(FindPluginItem(w.MediaHandle()), &w);
    EXPECT_TRUE(ansi.Calls().contains("VlnLoadMedia edit=1 params=xy length=2 parent=yes callback=A choose=yes folder=/media/folder"));

    // Without the wide exports the texts go as UTF-8.
    ansi.ClearCalls();
    const QString h = QString::number(a.MediaHandle());
    EXPECT_EQ(a.SetVariable("Name", "Wert ✓"), 1);
    EXPECT_EQ(a.DoCallFunction("f", "x", "ü"), 1);
    EXPECT_EQ(ansi.Calls(), (QStringList{"VlnSetVariable " + h + " Name=Wert ✓", "VlnCallFunction " + h + " f,x,ü"}));
}

TEST_F(PluginHost, SettingsLongerThanTheLimitAreCut)
{
    TestPlugin plugin("Full");
    tVorlaneMediaFile item(nullptr, false);
    ASSERT_TRUE(LoadMediaFile(item, plugin.Path(), "BIG"));
    const QByteArray kept = DecodePluginParams(item.GetParams());
    ASSERT_EQ(kept.size(), kMaxPluginParamsBytes);
    // The expected bytes repeat every 251: index 250 holds 250, index 251 starts again at 0, and
    // 49099 is the last byte kept, 154. The casts keep values above 127 from comparing as negative
    // where char is signed.
    for (int i : {0, 250, 251, 49099})
        EXPECT_EQ(quint8(kept[i]), quint8(i % 251)) << i;
    // Four characters stand for three bytes, without padding: 49100 bytes are 16366 full groups,
    // 65464 characters, plus 3 for the last two bytes.
    EXPECT_EQ(EncodePluginParams(kept).size(), 65467);
}

TEST_F(PluginHost, PreviewOnlyLoadsNeedTheSnapshotExportAndSnapshotsFallBackToTheIcon)
{
    TestPlugin full("Full");
    TestPlugin ansi("Ansi");
    tVorlaneMediaFile item(nullptr, false);
    EXPECT_FALSE(LoadMediaFile(item, ansi.Path(), "abc", true));
    EXPECT_FALSE(item.LibraryLoaded()) << "a failed preview-only load leaves no library";
    EXPECT_TRUE(ansi.Calls().isEmpty());

    ASSERT_TRUE(LoadMediaFile(item, full.Path(), "abc", true, true));
    QImage still(40, 20, QImage::Format_ARGB32);
    still.fill(Qt::black);
    // The image starts out black, so the two colours, sampled near opposite corners, can only come
    // from the drawing.
    EXPECT_TRUE(item.DrawSnapshot(still));
    EXPECT_EQ(QColor(still.pixel(5, 5)), QColor(255, 0, 255)) << "the plug-in's own still";
    EXPECT_EQ(QColor(still.pixel(35, 15)), QColor(255, 255, 0));

    // A plug-in without a snapshot is drawn as its library's icon (a magenta square).
    ASSERT_TRUE(LoadMediaFile(item, ansi.Path()));
    // Wiped again because the earlier still left magenta in the image, the same colour the icon is
    // expected to have.
    still.fill(Qt::black);
    EXPECT_TRUE(item.DrawSnapshot(still));
    EXPECT_EQ(QColor(still.pixel(20, 10)), QColor(255, 0, 255));
}

TEST_F(PluginHost, AfterClosingSetVariableCallsNothing)
{
    TestPlugin plugin("Full");
    tVorlaneMediaFile item(nullptr, false);
    ASSERT_TRUE(LoadMediaFile(item, plugin.Path()));
    item.ClosePlugin();
    // ClosePlugin itself logs a stop and a close; clearing them lets the final check demand an
    // empty log.
    plugin.ClearCalls();
    EXPECT_EQ(item.SetVariable("a", "b"), 0);
    EXPECT_EQ(item.DoCallFunction("a", "b", "c"), 0);
    EXPECT_EQ(item.GetMediaCount(), 0);
    EXPECT_TRUE(item.GetParams().isEmpty());
    EXPECT_FALSE(item.Configure());
    item.Play();
    EXPECT_TRUE(plugin.Calls().isEmpty());
}

TEST_F(PluginHost, LoadsThatFailLeaveNothingRunning)
{
    TestPlugin broken("Broken");
    TestPlugin full("Full");
    tVorlaneMediaFile item(nullptr, false);
    EXPECT_FALSE(LoadMediaFile(item, broken.Path())) << "a required export is missing";
    EXPECT_FALSE(item.LibraryLoaded());
    EXPECT_TRUE(broken.Calls().isEmpty());
    EXPECT_FALSE(LoadMediaFile(item, platform::ExeFolder() + "vln/Missing.vln"));

    // A false result from LoadPlugin does not by itself mean the library is gone: a missing export
    // unloads it, while a refused instance leaves it loaded with no media.
    EXPECT_FALSE(LoadMediaFile(item, full.Path(), "FAIL")) << "no media instance";
    EXPECT_TRUE(item.LibraryLoaded()) << "the library stays until the next close";
    item.ClosePlugin();
    EXPECT_FALSE(item.LibraryLoaded());
}

TEST_F(PluginHost, LibrariesComeOnlyFromTheProgramsPluginFolder)
{
    TestPlugin plugin("Full");
    const QString vln = QDir::cleanPath(platform::ExeFolder() + "vln");
    const QString elsewhere = testsupport::MakeTempFolder("plugins");
    ASSERT_TRUE(QFile::copy(plugin.Path(), elsewhere + "/Other.vln"));
    // This copy shares its name with a file in the vln folder, while Other.vln exists only outside
    // it. The first must resolve to the vln file and not to this copy; the second must not resolve
    // at all.
    ASSERT_TRUE(QFile::copy(plugin.Path(), elsewhere + "/" + plugin.FileName()));
    struct Case {
        QString path;
        QString resolved;
    } cases[] = {
        {plugin.Path(), vln + "/" + plugin.FileName()},
        {plugin.FileName(), vln + "/" + plugin.FileName()},
        {"C:\\Program Files\\Vorlane\\vln\\" + plugin.FileName(), vln + "/" + plugin.FileName()},
        {elsewhere + "/" + plugin.FileName(), vln + "/" + plugin.FileName()},  // by its name, from vln
        {elsewhere + "/Other.vln", ""},
        {vln + "/../vln/x/../" + plugin.FileName(), vln + "/" + plugin.FileName()},
        {"../" + plugin.FileName(), vln + "/" + plugin.FileName()},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PluginLibraryPath(c.path), c.resolved) << c.path.toStdString();

    tVorlaneMediaFile item(nullptr, false);
    EXPECT_FALSE(LoadMediaFile(item, elsewhere + "/Other.vln"));
    EXPECT_FALSE(item.LibraryLoaded());
}

TEST_F(PluginHost, ThreadSafetyIsAskedOncePerPathInAnyCase)
{
    TestPlugin full("Full");
    TestPlugin widget("Widget");
    TestPlugin ansi("Ansi");
    // Empties the log so that the comparison below counts only the thread-safety question.
    full.ClearCalls();
    EXPECT_TRUE(PluginIsMultithreadSafe(full.Path()));
    EXPECT_TRUE(PluginIsMultithreadSafe(full.Path().toUpper()));
    EXPECT_TRUE(PluginIsMultithreadSafe(full.Path()));
    // Three questions, one of them with the path in upper case, reach the library once; the other
    // two are answered from the cache.
    EXPECT_EQ(full.Calls(), QStringList{"VLNIsMultithreadSafe"});
    EXPECT_FALSE(PluginIsMultithreadSafe(widget.Path()));
    EXPECT_TRUE(PluginIsMultithreadSafe(ansi.Path())) << "no answer: safe";
    EXPECT_TRUE(PluginIsMultithreadSafe(platform::ExeFolder() + "vln/Missing.vln")) << "does not load: safe";

    // An unsafe library outside the plug-in folder is never loaded to ask it.
    const QString elsewhere = testsupport::MakeTempFolder("unsafe");
    // Widget is the library that answers "unsafe", so a true result for its copy shows that the
    // copy was not asked.
    ASSERT_TRUE(QFile::copy(widget.Path(), elsewhere + "/Unsafe.vln"));
    EXPECT_TRUE(PluginIsMultithreadSafe(elsewhere + "/Unsafe.vln"));

    ClearPluginThreadSafetyCache();
    EXPECT_TRUE(PluginIsMultithreadSafe(full.Path()));
    // The log was not cleared in between: one call from before the cache was emptied and one
    // after.
    EXPECT_EQ(full.Calls().size(), 2);
}

TEST_F(PluginHost, ThePreviewResolverCopiesOnlyWhatFits)
{
    char buffer[8] = "keep";
    EXPECT_EQ(PreviewMediaCallback("a.jpg", buffer, sizeof buffer), 0) << "no resolver";
    SetPreviewMediaResolver([](const QString& name, QString& path) {
        if (name == "throw")
            throw std::runtime_error("x");
        path = name == "long" ? "/a/b/c/long.jpg" : "/m/" + name;
        return name != "gone.jpg";
    });
    // An exact fit: "/m/a.jp" is 7 characters, and the terminator fills the eighth byte of the
    // buffer.
    EXPECT_EQ(PreviewMediaCallback("a.jp", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/m/a.jp");
    char wide[16] = {};
    EXPECT_EQ(PreviewMediaCallback("gone.jpg", wide, sizeof wide), 0) << "the resolver's answer";
    // The path is copied even when the resolver answers false, so a caller has to go by the return
    // value and not by the buffer's content.
    EXPECT_STREQ(wide, "/m/gone.jpg");
    // "/a/b/c/long.jpg" has 15 characters and only 7 fit; nothing is copied, not even a shortened
    // path.
    EXPECT_EQ(PreviewMediaCallback("long", buffer, sizeof buffer), 0) << "needs more than size - 1";
    EXPECT_STREQ(buffer, "/m/a.jp") << "untouched";
    // An exception from the resolver must end inside the callback and become 0, since plug-ins
    // call it through a plain function pointer.
    EXPECT_EQ(PreviewMediaCallback("throw", buffer, sizeof buffer), 0);
    // The resolver is global and SetUp does not reset it, so leaving it set would carry it into
    // later tests.
    SetPreviewMediaResolver({});
}

}  // namespace
