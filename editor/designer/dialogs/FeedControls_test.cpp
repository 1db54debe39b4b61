// The feed controls dialog against the real feed helper.
#include "editor/designer/dialogs/FeedControls.h"

#include "player/feeds/VorlaneRSSInterface.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/servers/FeedHelperRun.h"
#include "testsupport/env/QtPrinters.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

TEST(FeedControlTexts, ActionsReadAsThePageLeavesThem)
{
    const struct {
        int action, amount;
        const char* text;
    } cases[] = {
        {0, 5, "Do Nothing"},
        {1, 5, "Reset to First Story"},
        {2, 7, "Increase Story Position By: 7"},
        {3, 1, "Decrease Story Position By: 1"},
        {4, 9, "Increase Story Position Automatically"},
        {5, 9, "Decrease Story Position Automatically"},
        {6, 12, "Randomize Stories"},
        {9, 1, "Do Nothing"},  // the player ignores actions it does not know
        {-1, 1, "Do Nothing"},
    };
    for (const auto& c : cases) {
        TFeedControlItem entry;
        entry.action = c.action;
        entry.amount = c.amount;
        EXPECT_EQ(FeedActionText(entry), QString::fromLatin1(c.text)) << c.action;
    }
}

// The rows as "feed | when page exits".
QStringList RowsOf(const TExtControl& dialog)
{
    QStringList rows;
    for (int i = 0; i < dialog.lvFeeds()->topLevelItemCount(); ++i)
        rows << dialog.lvFeeds()->topLevelItem(i)->text(0) + " | " + dialog.lvFeeds()->topLevelItem(i)->text(1);
    return rows;
}

void SelectRow(TExtControl& dialog, int row)
{
    dialog.lvFeeds()->setCurrentItem(dialog.lvFeeds()->topLevelItem(row));
}

// Feed 3 "News" with two stories and 5 "Sport" without any.
class FeedControlsDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        helper = std::make_unique<testsupport::FeedHelperRun>();
        ASSERT_TRUE(helper->Start({{3, "News", 2}, {5, "Sport", 0}}, [] {
            tRSSInterface probe;
            return probe.LoadFeeds(true) && probe.FeedCount() == 2 && probe.GetStoryCount(3) == 2;
        })) << "the helper never served the feeds";
    }
    static void TearDownTestSuite() { helper.reset(); }

    // Runs the dialog on the page's list text, doing edit while it shows and then pressing OK or
    // Cancel; the list's text afterwards.
    static QString Run(const QString& page, bool ok, const std::function<void(TExtControl&)>& edit,
                       bool* result = nullptr)
    {
        tRSSInterface client;
        TFeedControList controls;
        FeedControlsFromText(controls, page);
        TExtControl dialog;
        testsupport::WhenModalOpens([&](QWidget*) {
            edit(dialog);
            (ok ? dialog.btnOK() : dialog.btnCancel())->click();
        });
        const bool answer = dialog.Execute(client, controls);
        if (result)
            *result = answer;
        EXPECT_EQ(answer, ok);
        return FeedControlsToText(controls);
    }

    static inline std::unique_ptr<testsupport::FeedHelperRun> helper;
};

TEST_F(FeedControlsDialog, ListsEveryFeedAndTheEntriesOfFeedsThatHaveGone)
{
    Run("3=2-4|42=5-1", false, [](TExtControl& d) {
        EXPECT_EQ(RowsOf(d), (QStringList{"News  (2 stories) | Increase Story Position By: 4",
                                          "Sport  (0 stories) | Do Nothing",
                                          "Feed 42 not found... | Decrease Story Position Automatically"}));
        // Nothing selected: nothing to choose.
        EXPECT_FALSE(d.cboActions()->isEnabled());
        EXPECT_FALSE(d.spinAmount()->isEnabled());
        SelectRow(d, 0);
        EXPECT_TRUE(d.cboActions()->isEnabled());
        EXPECT_EQ(d.cboActions()->currentIndex(), 2);
        EXPECT_EQ(d.spinAmount()->value(), 4);
        EXPECT_TRUE(d.spinAmount()->isEnabled());
        SelectRow(d, 1);
        EXPECT_EQ(d.cboActions()->currentIndex(), 0);
        EXPECT_EQ(d.spinAmount()->value(), 1);
        EXPECT_FALSE(d.spinAmount()->isEnabled());
        EXPECT_FALSE(testsupport::SaveScreenshot(&d, "feed_controls_dialog").isEmpty());
    });
}

TEST_F(FeedControlsDialog, EditsAreStoredOnOkWithoutTheEntriesThatDoNothing)
{
    const struct {
        const char* name;
        const char* page;
        std::function<void(TExtControl&)> edit;
        const char* stored;
    } cases[] = {
        {"an entry set back to Do Nothing leaves the page", "3=2-4|5=1-1",
         [](TExtControl& d) {
             SelectRow(d, 0);
             d.cboActions()->setCurrentIndex(0);
             EXPECT_EQ(d.lvFeeds()->topLevelItem(0)->text(1), "Do Nothing");
         },
         "5=1-1"},
        {"a feed without an entry gets one with its amount", "",
         [](TExtControl& d) {
             SelectRow(d, 1);
             d.cboActions()->setCurrentIndex(3);
             d.spinAmount()->setValue(6);
             EXPECT_EQ(d.lvFeeds()->topLevelItem(1)->text(1), "Decrease Story Position By: 6");
         },
         "5=3-6"},
        {"the entry of a feed that has gone can still be edited", "42=5-1",
         [](TExtControl& d) {
             SelectRow(d, 2);
             d.cboActions()->setCurrentIndex(2);
             d.spinAmount()->setValue(99);
         },
         "42=2-99"},
        {"the amount stays stored where it is not shown", "3=6-12", [](TExtControl& d) {
             EXPECT_EQ(d.lvFeeds()->topLevelItem(0)->text(1), "Randomize Stories");
         },
         "3=6-12"},
        {"choosing an action without amount keeps the amount", "3=2-4",
         [](TExtControl& d) {
             SelectRow(d, 0);
             d.cboActions()->setCurrentIndex(4);
             EXPECT_FALSE(d.spinAmount()->isEnabled());
         },
         "3=4-4"},
        {"an untouched list comes back the same", "5=1-1|3=2-4", [](TExtControl&) {}, "5=1-1|3=2-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.page, true, c.edit), QString::fromLatin1(c.stored));
    }
}

TEST_F(FeedControlsDialog, CancelLeavesThePageUntouchedAfterEdits)
{
    EXPECT_EQ(Run("3=2-4|42=5-1", false,
                  [](TExtControl& d) {
                      SelectRow(d, 0);
                      d.cboActions()->setCurrentIndex(0);
                      SelectRow(d, 1);
                      d.cboActions()->setCurrentIndex(6);
                  }),
              "3=2-4|42=5-1");
}

// Without the helper only the page's own entries show, each as not found.
TEST(FeedControlsDialogAlone, WithoutTheHelperOnlyThePagesEntriesShow)
{
    ASSERT_FALSE(tRSSInterface::HelperRunning());
    tRSSInterface client;
    TFeedControList controls;
    FeedControlsFromText(controls, "3=1-1|7=3-2");
    TExtControl dialog;
    testsupport::WhenModalOpens([&](QWidget*) {
        EXPECT_EQ(RowsOf(dialog), (QStringList{"Feed 3 not found... | Reset to First Story",
                                               "Feed 7 not found... | Decrease Story Position By: 2"}));
        dialog.btnOK()->click();
    });
    EXPECT_TRUE(dialog.Execute(client, controls));
    EXPECT_EQ(FeedControlsToText(controls), "3=1-1|7=3-2");
}

// A feed with a long name reads whole beside the longest action: the dialog grows wider for it,
// centred as before.
TEST(FeedControlsLongNames, TheFeedsNameReadsWhole)
{
    const QString name = QStringLiteral("Regional weather and traffic for the northern districts");
    testsupport::FeedHelperRun helper;
    ASSERT_TRUE(helper.Start({{7, name, 3}}, [] {
        tRSSInterface probe;
        return probe.LoadFeeds(true) && probe.FeedCount() == 1;
    })) << "the helper never served the feed";
    tRSSInterface client;
    TFeedControList controls;
    FeedControlsFromText(controls, QStringLiteral("7=2-99999"));
    TExtControl dialog;
    int nameWidth = 0, actionWidth = 0, column = 0, nameNeeds = 0, actionNeeds = 0;
    QRect inside;
    testsupport::WhenModalOpens([&](QWidget*) {
        QTreeWidget* list = dialog.findChild<QTreeWidget*>(QStringLiteral("lvFeeds"));
        ASSERT_NE(list, nullptr);
        const QFontMetrics metrics(list->font());
        nameNeeds = metrics.horizontalAdvance(list->topLevelItem(0)->text(0));
        actionNeeds = metrics.horizontalAdvance(list->topLevelItem(0)->text(1));
        column = list->columnWidth(0);
        nameWidth = list->visualItemRect(list->topLevelItem(0)).width();
        actionWidth = list->viewport()->width() - column;
        inside = dialog.screen()->availableGeometry();
        EXPECT_TRUE(inside.contains(dialog.frameGeometry())) << "off the screen";
        testsupport::SaveScreenshot(&dialog, "feed_controls_long_name");
        dialog.btnCancel()->click();
    });
    dialog.Execute(client, controls);
    EXPECT_GE(column, nameNeeds + 8) << "the feed's name is cut";
    EXPECT_GE(actionWidth, actionNeeds + 8) << "the action is cut";
}

}  // namespace
