// The feed source dialog against the real feed helper.
#include "editor/designer/dialogs/frmRSSConfig.h"

#include "core/model/items/DisplayItem.h"
#include "platform/gui/MessageBox.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/servers/FeedHelperRun.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/QtPrinters.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <functional>
#include <memory>

namespace {

TEST(FeedSourceFields, FieldCodesMapToTheListAndBack)
{
    // listIndex is the entry the dialog opens on, storedBack the code OK would write. The two
    // steps give the original code back except for 3 and the codes past 7, which have no entry of
    // their own.
    const struct {
        int code;
        int listIndex;
        int storedBack;
    } cases[] = {
        {0, 0, 0}, {1, 1, 1}, {2, 2, 2},
        {3, 2, 2},  // the media file is not offered: it opens on the media description
        {4, 3, 4}, {5, 4, 5}, {6, 5, 6}, {7, 6, 7},
        {8, 0, 0}, {255, 0, 0},  // unknown codes open on the story title
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedFieldListIndex(c.code), c.listIndex) << c.code;
        EXPECT_EQ(FeedFieldCode(FeedFieldListIndex(c.code)), c.storedBack) << c.code;
    }
    // -1 stands for a combo box with no selection.
    EXPECT_EQ(FeedFieldCode(-1), 0);
}

// Feed 3 "News" with two stories, 5 "Sport" without any, 9 "Weather" with one.
class FeedSourceDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        helper = std::make_unique<testsupport::FeedHelperRun>();
        // The lambda is the readiness check. It builds a fresh client on each call and wants three
        // feeds with the right story counts for feeds 3 and 9, so the tests don't start on a
        // half-filled list.
        ASSERT_TRUE(helper->Start({{3, "News", 2}, {5, "Sport", 0}, {9, "Weather", 1}}, [] {
            tRSSInterface probe;
            return probe.LoadFeeds(true) && probe.FeedCount() == 3 && probe.GetStoryCount(3) == 2 &&
                   probe.GetStoryCount(9) == 1;
        })) << "the helper never served the feeds";
    }
    // Lets go of the shared helper after the suite's last test; FeedSourceDialogAlone asserts that
    // none is running.
    static void TearDownTestSuite() { helper.reset(); }

    static inline std::unique_ptr<testsupport::FeedHelperRun> helper;
};

TEST_F(FeedSourceDialog, OpensOnTheRecordAndStoresTheChoiceOnOk)
{
    const QStringList feedTexts{"3 - News  (2 stories)", "5 - Sport  (0 stories)", "9 - Weather  (1 stories)"};
    // Records read source kind, feed id, story selector, field code. shownFeed and shownField are
    // list positions, shownStory the spin box value: feed 5 is at position 1, and selector 4 shows
    // as 5.
    const struct {
        const char* name;
        tExternalSource record;
        bool lockField, lockStory;
        int shownFeed, shownStory, shownField;
        bool storyOn, fieldOn;
        std::function<void(TfrmRSSSetup&)> edit;
        tExternalSource stored;
    } cases[] = {
        {"media file opens on media description, stored as 2", {0, 5, 0, 3}, false, false, 1, 1, 2, true, true, {},
         {0, 5, 0, 2}},
        {"a feed that has gone opens on the first", {0, 42, 4, 1}, false, false, 0, 5, 1, true, true, {}, {0, 3, 4, 1}},
        {"lockStory still writes story and field back", {0, 9, 6, 7}, false, true, 2, 7, 6, false, false, {},
         {0, 9, 6, 7}},
        {"lockField keeps the field", {0, 3, 2, 4}, true, false, 0, 3, 3, true, false, {}, {0, 3, 2, 4}},
        {"story 1 stores 0, the field and feed as chosen", {0, 3, 9, 0}, false, false, 0, 10, 0, true, true,
         [](TfrmRSSSetup& d) {
             // Story 1 goes back as 0, field position 6 as code 7, and feed position 2 as id 9.
             d.spinStory()->setValue(1);
             d.cboField()->setCurrentIndex(6);
             d.cboFeeds()->setCurrentIndex(2);
         },
         {0, 9, 0, 7}},
    };
    // One client serves all the cases, since Execute clears its notification before it returns.
    tRSSInterface client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tExternalSource record = c.record;
        TfrmRSSSetup dialog;
        // Set up before Execute, which blocks in ShowModal until the dialog closes; the click at
        // the end of the callback lets it return.
        testsupport::WhenModalOpens([&](QWidget*) {
            QStringList texts;
            for (int i = 0; i < dialog.cboFeeds()->count(); ++i)
                texts << dialog.cboFeeds()->itemText(i);
            EXPECT_EQ(texts, feedTexts);
            EXPECT_EQ(dialog.cboSource()->currentText(), "RSS 2.0 Feed");
            EXPECT_EQ(dialog.cboFeeds()->currentIndex(), c.shownFeed);
            EXPECT_EQ(dialog.spinStory()->value(), c.shownStory);
            EXPECT_EQ(dialog.cboField()->currentIndex(), c.shownField);
            EXPECT_EQ(dialog.spinStory()->isEnabled(), c.storyOn);
            EXPECT_EQ(dialog.lblStory()->isEnabled(), c.storyOn);
            EXPECT_EQ(dialog.cboField()->isEnabled(), c.fieldOn);
            EXPECT_EQ(dialog.lblField()->isEnabled(), c.fieldOn);
            if (c.edit)
                c.edit(dialog);
            dialog.btnOK()->click();
        });
        EXPECT_TRUE(dialog.Execute(client, record, c.lockField, c.lockStory));
        EXPECT_EQ(record, c.stored);
    }
}

TEST_F(FeedSourceDialog, CancelLeavesTheRecordEvenAfterEdits)
{
    tRSSInterface client;
    tExternalSource record{0, 9, 3, 5};
    TfrmRSSSetup dialog;
    testsupport::WhenModalOpens([&](QWidget*) {
        // All three choices move away from the record's values, so a write on the cancel path
        // would show in the comparison below.
        dialog.cboFeeds()->setCurrentIndex(0);
        dialog.spinStory()->setValue(40);
        dialog.cboField()->setCurrentIndex(0);
        dialog.btnCancel()->click();
    });
    EXPECT_FALSE(dialog.Execute(client, record, false, false));
    EXPECT_EQ(record, (tExternalSource{0, 9, 3, 5}));
}

TEST_F(FeedSourceDialog, RefreshKeepsTheChosenFeed)
{
    tRSSInterface client;
    tExternalSource record{0, 3, 0, 0};
    TfrmRSSSetup dialog;
    testsupport::WhenModalOpens([&](QWidget*) {
        // Moves from feed 3 to feed 9 first. Refresh empties the list, so only the id saved in
        // selectedFeedId_ can bring position 2 back; with the old id the list would return to feed
        // 3.
        dialog.cboFeeds()->setCurrentIndex(2);
        dialog.btnRefreshClick();
        EXPECT_EQ(dialog.cboFeeds()->count(), 3);
        EXPECT_EQ(dialog.cboFeeds()->currentText(), "9 - Weather  (1 stories)");
        EXPECT_FALSE(testsupport::SaveScreenshot(&dialog, "feed_source_dialog").isEmpty());
        dialog.btnOK()->click();
    });
    EXPECT_TRUE(dialog.Execute(client, record, false, false));
    EXPECT_EQ(record.feedId, 9);
}

// Without the helper there are no feeds: OK says so and the dialog stays open until Cancel.
TEST(FeedSourceDialogAlone, OkWithoutAFeedWarnsAndStaysOpen)
{
    // A running helper could fill the list, and OK would then close the dialog with a feed chosen.
    ASSERT_FALSE(tRSSInterface::HelperRunning());
    // Created before the dialog opens so that it is in place when OK raises the warning; the
    // checks at the end read what it recorded.
    testsupport::MessageBoxAnswerer answers;
    tRSSInterface client;
    tExternalSource record{0, 3, 1, 1};
    TfrmRSSSetup dialog;
    testsupport::WhenModalOpens([&](QWidget*) {
        EXPECT_EQ(dialog.cboFeeds()->count(), 0);
        // btnOKClick returns before done, so the modal loop goes on and Cancel has to end it.
        dialog.btnOK()->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.btnCancel()->click();
    });
    EXPECT_FALSE(dialog.Execute(client, record, false, false));
    EXPECT_EQ(record, (tExternalSource{0, 3, 1, 1}));
    // Fatal on failure because the next lines read element 0.
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].text, "You must choose a feed before pressing OK.");
    EXPECT_EQ(answers.Asked()[0].caption, "Error");
    // The flags also carry MB_OK, so the mask picks out the icon bits for the comparison.
    EXPECT_EQ(answers.Asked()[0].flags & platform::MB_ICONMASK, platform::MB_ICONWARNING);
}

}  // namespace
