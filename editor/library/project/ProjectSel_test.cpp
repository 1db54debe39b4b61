// The project selector on a real database: choosing, refusing OK without a choice, growing
// with the number of projects, and a project deleted while the list was up.
#include "editor/library/project/ProjectSel.h"

#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/ModelDatabase.h"
#include "testsupport/screen/DialogDriver.h"

#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

namespace {

// Execute blocks until the dialog closes, so a test hands Run an action that drives the dialog
// from inside the modal loop and copies what it wants to check into locals. The dialog itself is
// gone when Run returns.
class ProjectSelectorTest : public ModelDatabaseTest {
protected:
    int AddProject(const QString& name)
    {
        auto project = session->TakeOver(new tVorlaneProject(session.get()));
        project->name = name;
        EXPECT_TRUE(project->Save());
        return project->id;
    }
    // Runs the selector; action drives it while it is up.
    std::unique_ptr<tVorlaneProject> Run(std::function<void(TProjectSelector&)> action)
    {
        TProjectSelector dialog;
        // This is set up before Execute is called, since no statement after that call runs while
        // the dialog is up.
        testsupport::WhenModalOpens(
            [&](QWidget*) {
                action(dialog);
                // An action that failed half way must not leave the test waiting forever.
                if (dialog.isVisible()) {
                    // A failed ASSERT in an action returns from the action's lambda alone, so the
                    // dialog would stay up; closing it here lets Execute return and the failure be
                    // reported.
                    ADD_FAILURE() << "the selector is still open";
                    dialog.done(mrCancel);
                }
            },
            10000, "TProjectSelector");
        return dialog.Execute(session.get());
    }
    static void Select(TProjectSelector& d, int row)
    {
        d.lstProjects()->setCurrentRow(row);
    }
};

}  // namespace

TEST_F(ProjectSelectorTest, ChoosingCancellingAndOkWithoutSelection)
{
    const int north = AddProject("North");
    AddProject("South");
    AddProject("East");

    bool stayedOpen = false;
    auto chosen = Run([&](TProjectSelector& d) {
        EXPECT_EQ(d.HeaderCaption(), "Project Selector");
        ASSERT_EQ(d.lstProjects()->count(), 3);
        EXPECT_EQ(d.lstProjects()->item(0)->text(), "North");
        EXPECT_EQ(d.lstProjects()->item(2)->text(), "East");
        EXPECT_GE(d.height(), 300);
        EXPECT_GE(d.width(), 580);
        // No row has been selected yet, so this click must leave the dialog open; stayedOpen
        // records that while the dialog still exists.
        QTest::mouseClick(d.btnOk(), Qt::LeftButton);
        stayedOpen = d.isVisible();
        testsupport::SaveScreenshot(&d, QStringLiteral("editor_project_selector"));
        Select(d, 0);
        QTest::mouseClick(d.btnOk(), Qt::LeftButton);
    });
    EXPECT_TRUE(stayedOpen) << "OK without a selection does nothing";
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->id, north);
    EXPECT_EQ(chosen->name, "North");
    EXPECT_FALSE(session->IsRegistered(chosen.get())) << "the caller owns it";

    auto cancelled = Run([](TProjectSelector& d) {
        Select(d, 1);
        QTest::mouseClick(d.btnClose(), Qt::LeftButton);
    });
    EXPECT_EQ(cancelled, nullptr);

    // A double click chooses too.
    auto doubled = Run([](TProjectSelector& d) {
        Select(d, 2);
        QListWidget* list = d.lstProjects();
        // visualItemRect gives viewport coordinates, so the clicks are sent to the viewport and
        // not to the list widget.
        const QPoint at = list->visualItemRect(list->item(2)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    ASSERT_NE(doubled, nullptr);
    EXPECT_EQ(doubled->name, "East");
}

TEST_F(ProjectSelectorTest, ProjectDeletedMeanwhileGivesNothing)
{
    AddProject("Keep");
    const int gone = AddProject("Gone");
    auto chosen = Run([&](TProjectSelector& d) {
        ASSERT_EQ(d.lstProjects()->count(), 2);
        // Another program deletes it while the list is up.
        auto other = NewSession();
        // The delete goes through a second session, so the list already on screen still holds
        // "Gone" in row 1. Choosing it fails at the fresh load after OK, which is why Run returns
        // null.
        ASSERT_NE(other->GetSQLSession()->Query(QStringLiteral("delete from projects where id=%1").arg(gone)), nullptr);
        Select(d, 1);
        QTest::mouseClick(d.btnOk(), Qt::LeftButton);
    });
    EXPECT_EQ(chosen, nullptr);
}

TEST_F(ProjectSelectorTest, HeightFollowsTheProjectsWithinTheWorkArea)
{
    // Empty: the smallest height.
    int emptyHeight = 0;
    auto none = Run([&](TProjectSelector& d) {
        emptyHeight = d.height();
        QTest::mouseClick(d.btnClose(), Qt::LeftButton);
    });
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(emptyHeight, 300);

    // Names are padded to three digits, "Project 000" to "Project 199".
    for (int i = 0; i < 200; ++i)
        AddProject(QStringLiteral("Project %1").arg(i, 3, 10, QLatin1Char('0')));
    int height = 0, workHeight = 0, scrollMax = 0, count = 0;
    Run([&](TProjectSelector& d) {
        // The frame's height is taken, title bar included, because the limit applies to the whole
        // window on the screen.
        height = d.frameGeometry().height();
        workHeight = d.screen()->availableGeometry().height();
        count = d.lstProjects()->count();
        scrollMax = d.lstProjects()->verticalScrollBar()->maximum();
        QTest::mouseClick(d.btnClose(), Qt::LeftButton);
    });
    EXPECT_EQ(count, 200);
    // The list stops growing 60 pixels short of the work area: with 1040 pixels available the
    // window is 980 high, and the remaining rows are reached by scrolling.
    EXPECT_EQ(height, workHeight - 60);
    EXPECT_GT(scrollMax, 0) << "the list scrolls";
}
