// The tool panel's external-source commands in the real designer: the designer hands the panel
// the editor's feed client, and the text page's "..." and the Page panel's "External Source
// Controls..." open the feed dialogs on the running feed helper.
#include "editor/designer/toolpanel/testdata/ToolPanelFixture.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "editor/designer/dialogs/FeedControls.h"
#include "editor/designer/dialogs/frmRSSConfig.h"
#include "editor/designer/toolpanel/media/MediaPanel.h"
#include "editor/designer/toolpanel/media/TextPage.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/servers/FeedHelperRun.h"
#include "testsupport/env/QtPrinters.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Adds a running feed helper and a feed client to the tool panel fixture. Both are members, so
// they outlive the designer, which the base TearDown deals with while they still exist.
class ExternalSourcePanelTest : public ToolPanelTest {
protected:
    void SetUp() override
    {
        ToolPanelTest::SetUp();
        // A fatal failure in the base only returns from the base's SetUp, so it has to be asked
        // for here before going on.
        if (HasFatalFailure())
            return;
        // Feed 3 "News" with two stories.
        ASSERT_TRUE(feeds.Start({{3, "News", 2}}, [] {
            // The check uses a client of its own, so the one given to the designer has loaded
            // nothing yet when the test begins.
            tRSSInterface probe;
            return probe.LoadFeeds(true) && probe.GetStoryCount(3) == 2;
        }));
        // Set before the test opens its page, after which the panel is expected to hold this very
        // client.
        feedClient = &client;
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the designer's side goes first, while the helper its client
        // talks to is still running.
        ToolPanelTest::TearDown();
        feeds.Stop();
    }

    testsupport::FeedHelperRun feeds;
    tRSSInterface client;
};

TEST_F(ExternalSourcePanelTest, TheItemAndPageCommandsOpenTheFeedDialogsOnTheDesignersClient)
{
    OpenPage([&](tVorlaneProduct& made) {
        auto text = Item(itTextSource, QString(), QRect(10, 10, 300, 60));
        // The third value is the story, counted from 0, so the item starts on the first story. The
        // dialog counts from 1.
        text->SetExternalSource({0, 3, 0, 1});
        made.AddItem(std::move(text));
    });
    ASSERT_EQ(Panel()->FeedClient, &client) << "the designer hands the panel its feed client";
    Select({0});
    CountItemsChanged();

    bool itemDialog = false;
    // Registered before the click, because the click does not return until the modal dialog is
    // closed.
    testsupport::WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmRSSSetup*>(modal);
        // A failed assertion here leaves only this lambda. The flag then stays false, and the
        // check after the click fails the test itself.
        ASSERT_NE(dialog, nullptr);
        itemDialog = true;
        dialog->spinStory()->setValue(2);
        dialog->btnOK()->click();
    });
    static_cast<TMediaPanel*>(Panel()->pnlMedia)->TextPage->btnSourcePick->click();
    EXPECT_TRUE(itemDialog);
    EXPECT_EQ(page->GetItem(0)->GetExternalSource(), (tExternalSource{0, 3, 1, 1})) << "story 2 is stored as 1";
    EXPECT_GE(itemsChanged, 1) << "the item is made anew";

    bool pageDialog = false;
    testsupport::WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<TExtControl*>(modal);
        ASSERT_NE(dialog, nullptr);
        pageDialog = true;
        // A feed and an action are both chosen before OK, so that there are controls to store.
        dialog->lvFeeds()->setCurrentItem(dialog->lvFeeds()->topLevelItem(0));
        dialog->cboActions()->setCurrentIndex(1);
        dialog->btnOK()->click();
    });
    // click() does nothing on a disabled button, so without this check a disabled one would only
    // show up as a missing dialog.
    ASSERT_TRUE(PagePanel()->btnExt->isEnabled());
    PagePanel()->btnExt->click();
    EXPECT_TRUE(pageDialog);
    EXPECT_FALSE(FeedControlsToText(page->feedControls).isEmpty());
    EXPECT_TRUE(designer->HasUndoCopy()) << "the page's controls are edited after an undo copy";
    // Opening the dialogs must leave no suspension behind, or the panel would stay suspended for
    // the edits that follow.
    EXPECT_FALSE(Panel()->Suspended());
}

}  // namespace
