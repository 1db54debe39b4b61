/*
 * Exercises the threaded way of hosting a plug-in with test plug-ins that record the calls they
 * get. The tests load an item, call it through its public methods or by raw command numbers, and
 * compare the recorded calls, including how many came off the GUI thread. Others cover the
 * fallback to direct calls, the input passed on to the panel, and ending the worker early or
 * twice.
 */
#include "core/plugins/ThreaddedVLNControl.h"

#include "core/plugins/PluginParams.h"
#include "core/plugins/VorlaneMediaType.h"
#include "platform/win/InputMessages.h"
#include "platform/win/MessageBus.h"
#include "testsupport/env/QtPrinters.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::TestPlugin;

// Stands in for the media chooser and always answers 0, leaving the output buffer untouched.
std::int32_t ChooseNothing(const char16_t*, char16_t*, const char16_t*, std::int32_t)
{
    return 0;
}

// Loads with sizing to the panel on and preview-only off. The parameters "abc" are encoded here
// and expected back from GetParams.
bool Load(tVorlaneMediaFile& item, const QString& path)
{
    return item.LoadPlugin(false, path, EncodePluginParams("abc"), nullptr, nullptr, &ChooseNothing, "/m", true, false);
}

TEST(PluginWorker, ThreadedItemsCallEveryExportOnTheWorker)
{
    TestPlugin plugin("Full");
    // An answer kept from an earlier test would spare the plug-in the thread-safety question; each
    // test starts by forgetting it, so the outcome does not depend on the order of tests.
    ClearPluginThreadSafetyCache();
    tVorlaneMediaFile item(nullptr, true);
    item.resize(64, 48);
    ASSERT_NE(item.Worker(), nullptr);
    // Issued at once, before the worker can have made its window: the load waits for it.
    ASSERT_TRUE(Load(item, plugin.Path()));
    ASSERT_NE(item.Worker(), nullptr) << "a safe plug-in keeps its worker";
    EXPECT_NE(item.Worker()->Window(), 0u);
    // The recorded calls carry the media handle as text, so the expected lines are built from the
    // handle this load returned.
    const QString h = QString::number(item.MediaHandle());

    item.Play();
    EXPECT_EQ(item.GetMediaCount(), 3);
    QString name;
    EXPECT_TRUE(item.GetMediaName(0, name));
    EXPECT_EQ(name, "clip.mpg");
    EXPECT_EQ(item.GetParams(), EncodePluginParams("abc"));
    EXPECT_EQ(item.SetVariable("v", "1"), 1);
    EXPECT_TRUE(item.Configure());
    tThreaddedVLNControl& worker = *item.Worker();
    // Commands 9, 10 and 14 have no method of their own in the worker's class and are sent by
    // number.
    EXPECT_EQ(worker.SendCommand(9, nullptr), 1);
    tPropertyStruct property{0, {}, nullptr};
    std::int32_t details = 0;
    property.details = &details;
    EXPECT_EQ(worker.SendCommand(10, &property), 1);
    EXPECT_EQ(property.name, "Speed");
    EXPECT_EQ(details, 42);
    tCallStruct call{"a", "b", "c"};
    EXPECT_EQ(worker.SendCommand(14, &call), 1);
    // The number of recorded calls shows that the unknown commands did not reach the plug-in,
    // which their answer 0 alone would not prove.
    const int before = plugin.Calls().size();
    EXPECT_EQ(worker.SendCommand(13, nullptr), 0);
    EXPECT_EQ(worker.SendCommand(0, nullptr), 0);
    EXPECT_EQ(plugin.Calls().size(), before) << "commands 0 and 13 do nothing";

    const QStringList calls = plugin.Calls();
    EXPECT_TRUE(calls.contains("VlnSizeMedia " + h + " 64x48"));
    EXPECT_TRUE(calls.contains("VlnPlayMedia " + h));
    EXPECT_TRUE(calls.contains("VlnSetVariableW " + h + " v=1"));
    EXPECT_TRUE(calls.contains("VlnCallFunctionW " + h + " a,b,c"));
    EXPECT_FALSE(calls.contains("VlnPreviewMediaPreview")) << "only direct items get the preview resolver";
    // Every call except the thread-safety question came on the worker.
    EXPECT_EQ(plugin.OffGuiCalls(), calls.size() - int(calls.count("VLNIsMultithreadSafe")));

    item.ClosePlugin();
    EXPECT_TRUE(plugin.Calls().endsWith("VlnCloseMedia " + h));
    EXPECT_FALSE(item.LibraryLoaded());
}

// The worker is dropped during the load itself, so this plug-in sees no call at all from another
// thread.
TEST(PluginWorker, APluginUnsafeForThreadsMakesTheItemDirect)
{
    TestPlugin plugin("Widget");
    ClearPluginThreadSafetyCache();
    tVorlaneMediaFile item(nullptr, true);
    ASSERT_TRUE(Load(item, plugin.Path()));
    EXPECT_EQ(item.Worker(), nullptr);
    item.Play();
    EXPECT_EQ(plugin.OffGuiCalls(), 0);
}

TEST(PluginWorker, InputInThePluginsWindowsReachesThePanel)
{
    TestPlugin plugin("Full");
    ClearPluginThreadSafetyCache();
    QWidget top;
    top.setGeometry(100, 50, 300, 200);
    // Owned by the top window, which deletes it at the end of the test.
    auto* item = new tVorlaneMediaFile(&top, true);
    item->setGeometry(30, 40, 200, 100);
    top.show();
    struct tPanelMessage {
        win::UINT msg;
        win::WPARAM wParam;
        win::LPARAM lParam;
    };
    std::vector<tPanelMessage> seen;
    item->SetPanelMessageHandler([&](win::UINT m, win::WPARAM w, win::LPARAM l) { seen.push_back({m, w, l}); });
    ASSERT_TRUE(Load(*item, plugin.Path()));
    using Input = win::HWND (*)(std::int32_t);
    const win::HWND input = reinterpret_cast<Input>(plugin.Symbol("VlnTestInputWindow"))(item->MediaHandle());
    ASSERT_NE(input, 0u);

    // The plug-in's window lies 10,20 into the panel.
    win::PostMessage(input, win::WM_RBUTTONDOWN, win::MK_RBUTTON, win::MakePointLParam(5, 6));
    // One press makes two messages: mouse activity, then the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }, 5000));
    EXPECT_EQ(seen[0].msg, kPluginMouseActivity);
    EXPECT_EQ(seen[0].wParam, 0u);
    EXPECT_EQ(seen[1].msg, kPluginRightClick);
    EXPECT_EQ(seen[1].wParam, win::MK_RBUTTON);
    // The press at 5,6 in a window at 10,20 arrives as 5 + 10 = 15 and 6 + 20 = 26.
    EXPECT_EQ(win::PointX(seen[1].lParam), 15);
    EXPECT_EQ(win::PointY(seen[1].lParam), 26);

    seen.clear();
    // A negative coordinate has to keep its sign on the way: -3 + 10 = 7 and 1 + 20 = 21.
    win::PostMessage(input, win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MakePointLParam(-3, 1));
    win::PostMessage(input, win::WM_KEYDOWN, win::VK_ESCAPE, 0);
    win::PostMessage(input, win::WM_KEYDOWN, 'A', 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 3; }, 5000));
    // Gives a message wrongly made from the 'A' key time to arrive before the exact count is
    // checked.
    QTest::qWait(50);
    ASSERT_EQ(seen.size(), 3u) << "other keys are not passed on";
    EXPECT_EQ(seen[0].msg, kPluginMouseActivity);
    EXPECT_EQ(seen[1].msg, kPluginLeftClick);
    EXPECT_EQ(win::PointX(seen[1].lParam), 7);
    EXPECT_EQ(win::PointY(seen[1].lParam), 21);
    EXPECT_EQ(seen[2].msg, kPluginEscape);
}

TEST(PluginWorker, AfterShutdownCommandsAndDestructionReturnAtOnce)
{
    TestPlugin plugin("Full");
    ClearPluginThreadSafetyCache();
    auto item = std::make_unique<tVorlaneMediaFile>(nullptr, true);
    ASSERT_TRUE(Load(*item, plugin.Path()));
    tThreaddedVLNControl* worker = item->Worker();
    worker->Shutdown();
    EXPECT_TRUE(worker->Terminated());
    EXPECT_FALSE(item->LibraryLoaded()) << "shutting down closes the plug-in";
    // Empties the record after the close made by Shutdown, so that any later entry would come from
    // the calls below.
    plugin.ClearCalls();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(worker->SendCommand(8, nullptr), 0);
    item->Play();
    worker->Shutdown();
    item.reset();
    // A command that waited for the ended thread would hang or run far past this limit.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(plugin.Calls().isEmpty());
}

TEST(PluginWorker, AWorkerDestroyedBeforeItsWindowExistsEndsCleanly)
{
    // Even rounds go straight to the destructor, odd ones send a command first. Both start while
    // the thread may still be making its window, and repetition varies the timing.
    for (int i = 0; i < 20; ++i) {
        tThreaddedVLNControl worker(nullptr);
        if (i % 2) {
            EXPECT_EQ(worker.SendCommand(3, nullptr), 0) << "no item: nothing to do";
        }
    }
}

}  // namespace
