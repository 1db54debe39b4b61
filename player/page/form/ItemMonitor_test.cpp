#include "player/page/form/ItemMonitor.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "player/page/form/VorlaneForm.h"

#include <gtest/gtest.h>

namespace {

// A medium whose position the test sets; it records the volumes it is given and hands its ends
// to the page form like a real medium.
class tScriptedMedia final : public tPageMedia {
public:
    explicit tScriptedMedia(TVorlaneFrm& form) : form_(form) {}
    void Play() override { ++plays; }
    void Pause(bool) override { ++pauses; }
    void Stop(bool, bool) override {}
    void SetPosition(qint64 ms) override { position = ms; }
    qint64 Length() override { return length; }
    qint64 Position() override { return position; }
    void SetVolume(int value) override { volumes.push_back(value); }
    void MediaEnded() override
    {
        ++ends;
        form_.MediaFinished(*this, 0, QStringLiteral("done"), QStringLiteral("again"), QStringLiteral("stop"));
    }
    qint64 length = 200000;
    qint64 position = 0;
    std::vector<int> volumes;
    int plays = 0, pauses = 0, ends = 0;

private:
    TVorlaneFrm& form_;
};

std::unique_ptr<tVorlaneProduct> MonitorPage(qint32 loopCount, const tMediaSettings& media = {})
{
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->time = 30;
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itMedia);
    item->loopCount = loopCount;
    item->SetMediaSettings(media);
    page->AddItem(std::move(item));
    return page;
}

TEST(ItemMonitor, FadesComputeIn64BitsAndAFadeOfNoTimeIsAtOnce)
{
    tSettingsValues settings;
    TVorlaneFrm form(tPageFormHost{}, settings);
    form.SetProduct(MonitorPage(1));
    struct Case {
        qint32 fadeTime;
        qint64 position;
        int expected;
    } cases[] = {
        {1000, 500, 32767},        // halfway
        {0, 0, 65535},             // no fade time: the volume at once, no division by zero
        {100000, 70000, 45874},    // 65535 x 70000 does not fit 32 bits
        {100000, 150000, 65535},   // past the fade: the volume, not more
    };
    for (const Case& c : cases) {
        tScriptedMedia media(form);
        tMediaSettings s;
        s.volumeControlOn = true;
        s.volume = qint16(quint16(65535));
        s.fadeIn = true;
        s.fadeOut = false;
        s.fadeTime = c.fadeTime;
        tItemMonitor monitor(form);
        monitor.RegisterMonitoredMedia(&media, 0, s, false);
        ASSERT_EQ(media.volumes, std::vector<int>{0}) << "a fade-in starts silent";
        media.position = c.position;
        monitor.ItemMonitorTimer();
        EXPECT_EQ(media.volumes.back(), c.expected) << c.fadeTime << " " << c.position;
        EXPECT_EQ(monitor.MonitoredPageItems().front().fadeIn, c.expected != 65535) << "on until the volume is reached";
    }
}

TEST(ItemMonitor, TheEndOfTheLastPassIsHandledOnce)
{
    tSettingsValues settings;
    TVorlaneFrm form(tPageFormHost{}, settings);
    tMediaSettings s;
    s.cuePointsOn = true;
    s.cueStart = 2000;
    s.cueStop = 5000;
    form.SetProduct(MonitorPage(2, s));
    tScriptedMedia media(form);
    tItemMonitor monitor(form);
    monitor.RegisterMonitoredMedia(&media, 0, s, false);
    EXPECT_EQ(media.position, 2000) << "starts at the cue start";
    media.position = 5020;
    monitor.ItemMonitorTimer();
    EXPECT_EQ(media.ends, 1);
    EXPECT_EQ(media.position, 2000) << "the second pass starts at the cue start";
    monitor.ItemMonitorTimer();
    EXPECT_EQ(media.ends, 1);
    media.position = 5050;
    for (int i = 0; i < 5; ++i)
        monitor.ItemMonitorTimer();
    EXPECT_EQ(media.ends, 2) << "held after the last pass, and not ended again every pass";
    EXPECT_EQ(media.pauses, 1);
    EXPECT_TRUE(monitor.MonitoredPageItems().front().finished);
}

}  // namespace
