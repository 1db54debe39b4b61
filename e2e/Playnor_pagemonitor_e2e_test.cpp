// The real player tells page monitors how long each page will play: a window of this process
// hears the registered "VorlanePageMonitor" broadcast of every page change.
#include "e2e/PlaynorRig.h"

#include "platform/win/Atoms.h"
#include "platform/win/MessageBus.h"
#include "platform/win/MessageWindow.h"
#include "testsupport/fixtures/TestMedia.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

namespace {

using playnor_rig::tPlaynorRig;

// A page monitor: keeps (wParam, lParam) of every broadcast it hears.
class tPageMonitorWindow {
public:
    tPageMonitorWindow()
        : message_(win::RegisterWindowMessage(QStringLiteral("VorlanePageMonitor"))),
          window_(QStringLiteral("TPageMonitor"), QStringLiteral("Page monitor"), true,
                  [this](win::HWND hwnd, win::UINT msg, win::WPARAM w, win::LPARAM l) {
                      if (msg == message_ && message_ != 0) {
                          std::lock_guard<std::mutex> lock(mutex_);
                          heard_.push_back({qint64(w), qint64(l)});
                      }
                      return win::DefWindowProc(hwnd, msg, w, l);
                  })
    {
    }
    std::vector<std::pair<qint64, qint64>> Heard() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }

private:
    win::UINT message_;
    mutable std::mutex mutex_;
    std::vector<std::pair<qint64, qint64>> heard_;
    win::MessageWindow window_;
};

TEST(PlaynorPageMonitor, EachPageChangeBroadcastsTheDisplayTimeOrTheLengthOfAVideoLoopingForEver)
{
    tPlaynorRig rig;
    QString error;
    ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
    rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    rig.settings[QStringLiteral("CheckPageLen")] = QStringLiteral("1");
    testsupport::TestMediaSpec spec;
    spec.seconds = 3;
    ASSERT_FALSE(testsupport::MakeTestMedia(rig.home + QStringLiteral("/media"), QStringLiteral("clip.avi"), spec).isEmpty());

    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("PLAIN"), 0x0000FF, 1), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("VIDEO"), 0x00FF00, 1,
                           [](tVorlaneProduct& page) {
                               auto item = MediaItem(QStringLiteral("clip.avi"), 100, 200, 320, 240, 2);
                               item->loopCount = item->initialLoopCount = 0;
                               page.AddItem(std::move(item));
                           }),
              0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("PLAIN VIDEO")));

    tPageMonitorWindow monitor;
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    // Two pages of each kind have come, so both lengths have been heard at least once.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= 4; }, 15000));
    bool plain = false, video = false;
    for (const auto& [length, known] : monitor.Heard()) {
        EXPECT_EQ(known, 1) << length;
        if (length == 1)
            plain = true;  // the display time, in seconds
        else if (length >= 2900 && length <= 3100)
            video = true;  // the video's length, in milliseconds
        else
            ADD_FAILURE() << "an unexpected length " << length;
    }
    EXPECT_TRUE(plain);
    EXPECT_TRUE(video);
}

}  // namespace
