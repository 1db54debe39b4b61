// The page designer's Cancel on a real X display, as a person meets it: clicks that move nothing
// close the page without the save question; a move brings the question, whose default (Yes)
// saves. Ardentor is opened with EDITPAGE on a virtual screen, its message boxes answered by their
// default button and noted. Skipped without Xvfb or xdotool, or when the editor's port 3307 is
// taken.
#include "e2e/ArdentorXvfbFixture.h"

#include <gtest/gtest.h>

namespace {

using playnor_rig::tPlaynorRig;

class DesignerE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    // Cancel, at the right of OK below the three rows of tools of the docked Toolbox.
    QPoint CancelButton() const { return tools + QPoint(228, 145); }
};

TEST_F(DesignerE2E, ClicksThatMoveNothingLeaveCancelQuietAndAMoveAsks)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("QUIET"), 0x202020, [](tVorlaneProduct& page) {
        page.AddItem(TextItem(QStringLiteral("Hello"), QRect(200, 200, 300, 200), QStringLiteral("Greeting")));
    });
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(KeepToolboxDocked());
    const QStringList stored = ItemRows(pageRow);
    ASSERT_EQ(stored.size(), 1);

    struct Round {
        const char* what;
        bool move;
    };
    for (const Round& round : {Round{"clicks that move nothing", false}, Round{"a move", true}}) {
        SCOPED_TRACE(round.what);
        QFile::remove(rig.home + QStringLiteral("/editorboxes.txt"));
        OpenDesigner(pageRow);
        if (HasFatalFailure())
            return;
        // The first click selects the item, the next ones press on it and let go where they were.
        for (int i = 0; i < 3; ++i)
            ClickOnScreen(page + QPoint(350, 300));
        if (round.move)
            DragOnScreen(page + QPoint(350, 300), page + QPoint(398, 332));
        SaveScreen(round.move ? QStringLiteral("designer_moved") : QStringLiteral("designer_clicked"));
        ClickOnScreen(CancelButton());
        ASSERT_TRUE(EditorEnded());
        EXPECT_EQ(editor.exitCode(), 0);
        if (round.move) {
            EXPECT_TRUE(EditorMessages().contains(QStringLiteral("Do you want to save changes you have made to this page?")))
                << EditorMessages().toStdString();
            EXPECT_NE(ItemRows(pageRow), stored) << "Yes, the question's default, saves the moved item";
        } else {
            EXPECT_EQ(EditorMessages(), QString()) << "nothing changed, nothing to ask";
            EXPECT_EQ(ItemRows(pageRow), stored);
        }
    }
}

}  // namespace
