// The page and script picker: scripts of a folder with their descriptions (a broken one named
// "Script not found..."), pages of a project with a page id only, sorting by either column, and
// OK refusing to close without a choice.
#include "player/engineer/PlayerChoosePageScript.h"

#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/ModelDatabase.h"
#include "scripts/VorlaneScriptEngine.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/env/TestEnv.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Joins both columns of a row with '|' in display order, so a single list comparison checks the
// contents, the sort order and the number of rows.
QStringList PickerRows(const TPageScriptPick& pick)
{
    QStringList rows;
    for (int i = 0; i < pick.Lines->topLevelItemCount(); ++i)
        rows << pick.Lines->topLevelItem(i)->text(0) + u'|' + pick.Lines->topLevelItem(i)->text(1);
    return rows;
}

// A failed ASSERT_TRUE leaves only this function: the calling test is marked as failed but runs
// on.
void WritePickerScript(const QString& file, const QString& name)
{
    tVorlaneScript script;
    script.Name = name;
    ASSERT_TRUE(script.SaveToFile(file));
}

// Gives the page test a model database and its session; the script tests need neither and pass a
// null session.
class PickerPagesTest : public ModelDatabaseTest {};

}  // namespace

TEST(PickerScripts, ListsScriptsWithDescriptionsAndSortsByEitherColumn)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("scripts"));
    // The names are picked to show that case is ignored: "Zulu" would sort before "alpha" by
    // character code, and the extension ".VLS" has to be found as well as ".vls".
    WritePickerScript(folder + QStringLiteral("/b.vls"), QStringLiteral("alpha loop"));
    WritePickerScript(folder + QStringLiteral("/A.VLS"), QStringLiteral("Zulu loop"));
    QFile broken(folder + QStringLiteral("/c.vls"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The XML breaks off inside an attribute, so it cannot be parsed. The file must still get its
    // row, with the placeholder as its description.
    broken.write("<vorlane><scriptinfo name=");
    broken.close();
    // A file with another extension, which must not show up among the rows.
    QFile other(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    TPageScriptPick pick;
    pick.Fill(nullptr, folder, true, 0);
    EXPECT_EQ(pick.windowTitle(), QStringLiteral("Script Selector"));
    EXPECT_EQ(pick.Label1->text(), QStringLiteral("Please select a script:"));
    EXPECT_EQ(pick.Lines->headerItem()->text(0), QStringLiteral("Filename"));
    EXPECT_EQ(pick.Lines->headerItem()->text(1), QStringLiteral("Script Description"));
    EXPECT_EQ(PickerRows(pick), QStringList({"A.VLS|Zulu loop", "b.vls|alpha loop", "c.vls|Script not found..."}));

    // The other column becomes the sort column (the direction stays); the same column reverses.
    pick.LinesColumnClick(1);
    // Ignoring case gives alpha, Script, Zulu; by character code "Script" would come first.
    EXPECT_EQ(PickerRows(pick), QStringList({"b.vls|alpha loop", "c.vls|Script not found...", "A.VLS|Zulu loop"}));
    pick.LinesColumnClick(1);
    EXPECT_TRUE(pick.SortDescending);
    EXPECT_EQ(PickerRows(pick), QStringList({"A.VLS|Zulu loop", "c.vls|Script not found...", "b.vls|alpha loop"}));
    // The list is still descending from the click before, so the file names now run c, b, A.
    pick.LinesColumnClick(0);
    EXPECT_EQ(PickerRows(pick), QStringList({"c.vls|Script not found...", "b.vls|alpha loop", "A.VLS|Zulu loop"}));
    testsupport::SaveScreenshot(&pick, QStringLiteral("engineer-script-picker"));
}

TEST(PickerScripts, AnEmptyFolderGivesAnEmptyListAndOkWithoutAChoiceStaysOpen)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("noscripts"));
    TPageScriptPick pick;
    // Starts as false, so the check after Execute also fails if the callback never ran.
    bool stillOpen = false;
    // Has to be set up before Execute, which does not return until the dialog closes; the callback
    // works on the dialog while it is open.
    testsupport::WhenModalOpens(
        [&](QWidget*) {
            EXPECT_EQ(pick.Lines->topLevelItemCount(), 0);
            // Nothing is selected, so this click must leave the dialog open. The click on Button2
            // then closes it, which lets Execute return false.
            pick.Button1->click();
            stillOpen = pick.isVisible();
            pick.Button2->click();
        },
        10000, "TPageScriptPick");
    EXPECT_FALSE(pick.Execute(nullptr, folder, true, 0));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(pick.SelectedText.isEmpty());
}

TEST_F(PickerPagesTest, ListsOnlyThisProjectsPagesWithAPageIdAndHandsBackTheChosenOne)
{
    // Returns the saved project's id for the pages to refer to. It uses EXPECT because ASSERT
    // needs a function that returns void.
    auto addProject = [&] {
        auto project = session->TakeOver(new tVorlaneProject(session.get()));
        project->name = QStringLiteral("P");
        EXPECT_TRUE(project->Save());
        return project->id;
    };
    const int mine = addProject();
    const int other = addProject();
    auto addPage = [&](int project, const QString& id, const QString& title) {
        auto page = session->TakeOver(new tVorlaneProduct(session.get()));
        page->project = project;
        page->pageId = id;
        page->title = title;
        EXPECT_TRUE(page->Save());
    };
    // Of these four pages only WELCOME and deals may be listed: one of the others has no page id
    // and one belongs to another project. Saving WELCOME first, in capitals, shows that the rows
    // are sorted and that case is ignored.
    addPage(mine, QStringLiteral("WELCOME"), QStringLiteral("Front page"));
    addPage(mine, QString(), QStringLiteral("No id"));
    addPage(mine, QStringLiteral("deals"), QStringLiteral("Offers"));
    addPage(other, QStringLiteral("ELSEWHERE"), QStringLiteral("Other project"));

    TPageScriptPick pick;
    testsupport::WhenModalOpens(
        [&](QWidget*) {
            EXPECT_EQ(PickerRows(pick), QStringList({"deals|Offers", "WELCOME|Front page"}));
            EXPECT_FALSE(pick.DBErr->isVisible());
            // The first click sorts by title ascending (Front page, Offers) and the second
            // reverses it, which puts deals on top again.
            pick.LinesColumnClick(1);
            pick.LinesColumnClick(1);
            EXPECT_EQ(PickerRows(pick), QStringList({"deals|Offers", "WELCOME|Front page"}));
            pick.LinesColumnClick(0);
            EXPECT_EQ(PickerRows(pick), QStringList({"WELCOME|Front page", "deals|Offers"}));
            testsupport::SaveScreenshot(&pick, QStringLiteral("engineer-page-picker"));
            // In the descending order by page id, row 1 is deals. The choice is made after
            // sorting, so SelectedText must follow the row shown and not the order of loading.
            pick.Lines->setCurrentItem(pick.Lines->topLevelItem(1));
            pick.Button1->click();
        },
        10000, "TPageScriptPick");
    ASSERT_TRUE(pick.Execute(session->GetSQLSession(), QString(), false, mine));
    EXPECT_EQ(pick.SelectedText, QStringLiteral("deals"));
    EXPECT_EQ(pick.windowTitle(), QStringLiteral("Page Selector"));
    EXPECT_EQ(pick.Label1->text(), QStringLiteral("Please select a page: (only showing pages with PageIDs)"));

    // Without a database the list stays empty and says so.
    pick.Fill(nullptr, QString(), false, mine);
    EXPECT_EQ(pick.Lines->topLevelItemCount(), 0);
    // The dialog is closed by now, and isVisible would be false for any child of it; isHidden
    // tells whether the label itself was hidden.
    EXPECT_FALSE(pick.DBErr->isHidden());
}
