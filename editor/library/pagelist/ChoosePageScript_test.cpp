// The page and script picker: group files (parents named later, stand-in letters, no file at
// all), the search filter, single and multiple choice, and the pages mode over a real project.
#include "editor/library/pagelist/ChoosePageScript.h"

#include "core/model/testdata/ModelDatabase.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/pagelist/PageListModel.h"
#include "editor/library/pagelist/VorlanePageListing.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/TextInk.h"
#include "testsupport/env/TestEnv.h"

#include <QAbstractItemView>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

void WritePickFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT_TRUE returns from this helper alone, so after a failed open the calling test still
    // carries on. WriteOnly empties an existing file, which lets a test replace one that SetUp
    // wrote.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every node as "parent/name" in tree order.
QStringList PickTreePaths(QTreeWidget* tree)
{
    QStringList paths;
    // Adds a node before its children and hands its path down as their prefix, so nested groups
    // read "Totals=", "Totals=/Q1", "Totals=/Q1/morning.vls". Both the order and the nesting of
    // the tree can then be checked with one list.
    std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* node, const QString& prefix) {
        for (int i = 0; i < node->childCount(); ++i) {
            const QString path = prefix + node->child(i)->text(0);
            paths << path;
            walk(node->child(i), path + u'/');
        }
    };
    walk(tree->invisibleRootItem(), QString());
    return paths;
}

TEST(ScriptGroupFile, ReadsNodeLinesWithTheirFields)
{
    const QString folder = testsupport::MakeTempFolder("sfs") + "/";
    // The second line mixes case in tag and flag, has an icon that is no number and holds three
    // bytes standing for the quote and angle brackets expected in the name below. The last two
    // lines must be rejected. Each hex escape is followed by a character that is no hex digit, or
    // the compiler would read on into it.
    WritePickFile(folder + "scripts.sfs", QByteArray("<tree>\n"
                                                     "  <node parent=\"\" icon=\"4\" script=\"False\">Shows</node>\n"
                                                     "<NODE parent=\"Shows\" icon=\"x\" script=\"TRUE\">a\xb0q\xc5\xfc.vls</node>\n"
                                                     "<nodes are not this\n"
                                                     "not a <node line\n"));
    const std::vector<TScriptGroupLine> lines = ReadScriptGroupFile(folder + "scripts.sfs");
    // An ASSERT, because the checks below index both entries.
    ASSERT_EQ(lines.size(), 2u) << "a line without a flag tells no script from a group";
    EXPECT_EQ(lines[0].parent, "");
    EXPECT_EQ(lines[0].icon, 4);
    EXPECT_FALSE(lines[0].isScript);
    EXPECT_EQ(lines[0].name, "Shows");
    EXPECT_EQ(lines[1].parent, "Shows");
    EXPECT_EQ(lines[1].icon, 2) << "not a number";
    EXPECT_TRUE(lines[1].isScript);
    EXPECT_EQ(lines[1].name, "a\"q<>.vls");
    // A missing file gives an empty list and no error.
    EXPECT_TRUE(ReadScriptGroupFile(folder + "missing.sfs").empty());
}

// The script editor writes a script entry's flag as "-1" and a group's as "0".
TEST(ScriptGroupFile, ReadsTheEditorsFlags)
{
    const QString folder = testsupport::MakeTempFolder("sfs") + "/";
    // This form puts the fields on an inner name tag and calls them "image" and "folder", unlike
    // the "icon" and "script" of the test above. The reader must take both. Despite its name, a
    // "folder" of -1 marks a script.
    WritePickFile(folder + "scripts.sfs",
                  QByteArray("<xml>\r\n"
                             " <node><name parent=\"\" image=\"7\" folder=\"0\">Ungrouped</name></node>\r\n"
                             " <node><name parent=\"Ungrouped\" image=\"0\" folder=\"-1\">a.vls</name></node>\r\n"
                             "</xml>\r\n"));
    const std::vector<TScriptGroupLine> lines = ReadScriptGroupFile(folder + "scripts.sfs");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].isScript);
    EXPECT_EQ(lines[0].icon, 7);
    EXPECT_TRUE(lines[1].isScript);
    EXPECT_EQ(lines[1].parent, "Ungrouped");
    // The closing tags and the carriage return must not end up in the name.
    EXPECT_EQ(lines[1].name, "a.vls");
}

class ScriptPickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ending slash is needed because the tests append file names directly.
        folder = testsupport::MakeTempFolder("picks") + "/";
        // The scripts are empty files, enough for tests that go by file name. "Notes.txt" is there
        // to show that files which are not scripts stay out of the tree.
        for (const char* name : {"morning.vls", "evening.vls", "Notes.txt"})
            WritePickFile(folder + name, QByteArray());
    }
    QString folder;
};

TEST_F(ScriptPickTest, WithoutGroupFileEveryScriptIsUngrouped)
{
    TPageScriptPick pick;
    // The null duration manager makes the dialog read descriptions from the script files, and the
    // ID 0 plays no part in scripts mode.
    pick.Prepare(folder, true, nullptr, false, 0);
    EXPECT_EQ(pick.windowTitle(), "Script Selector");
    EXPECT_EQ(PickTreePaths(pick.vtLines), QStringList({"Ungrouped", "Ungrouped/evening.vls", "Ungrouped/morning.vls"}));
    EXPECT_TRUE(pick.vtLines->topLevelItem(0)->isExpanded());
    // isVisibleTo() tells whether the button would show along with its dialog, so the dialog need
    // not be opened. isVisible() would be false here in any case.
    EXPECT_FALSE(pick.ViewMode->isVisibleTo(&pick));
}

TEST_F(ScriptPickTest, GroupsPlaceNodesAndTheFilterHidesOnlyScripts)
{
    // "Early" asks for a parent that comes a line later and so lands at the root, while
    // "morning.vls" finds "Early" already there. "alpha" in small letters shows that sorting
    // ignores case, since by character code it would follow "Early" and "Later".
    WritePickFile(folder + "scripts.sfs", QByteArray("<node parent=\"\" icon=\"3\" script=\"False\">Ungrouped</node>\n"
                                                     "<node parent=\"Ungrouped\" icon=\"1\" script=\"True\">evening.vls</node>\n"
                                                     "<node parent=\"Later\" icon=\"1\" script=\"False\">Early</node>\n"
                                                     "<node parent=\"\" icon=\"3\" script=\"False\">Later</node>\n"
                                                     "<node parent=\"Early\" icon=\"1\" script=\"True\">morning.vls</node>\n"
                                                     "<node parent=\"\" icon=\"3\" script=\"False\">alpha</node>\n"));
    TPageScriptPick pick;
    pick.Prepare(folder, true, nullptr, false, 0);
    EXPECT_EQ(PickTreePaths(pick.vtLines),
              QStringList({"Ungrouped", "Ungrouped/evening.vls", "alpha", "Early", "Early/morning.vls", "Later"}))
        << "a parent named later puts the node at the root; Ungrouped sorts first";
    pick.txtSearch->setText(QStringLiteral("MORN"));
    // Setting the text must start the wait. The handler is then called directly, which saves the
    // test the 600 ms.
    EXPECT_TRUE(pick.SearchTimer->isActive());
    pick.SearchTimerFired();
    // "MORN" drops evening.vls but no group, so "Ungrouped", "alpha" and "Later" remain without
    // children.
    EXPECT_EQ(PickTreePaths(pick.vtLines), QStringList({"Ungrouped", "alpha", "Early", "Early/morning.vls", "Later"}));
}

// A groups file as the script editor writes it, with groups whose names hold the file's own
// delimiters: their sub-groups and scripts stay inside them, and a chosen script is returned.
TEST_F(ScriptPickTest, GroupsNamedWithDelimitersKeepTheirScripts)
{
    const QString quoted = QStringLiteral("a<\"b\"");
    QByteArray file = "<xml>\r\n";
    // The fields are parent, icon, script flag and name. Writing them through ScriptGroupFileLine
    // makes this a round trip: what the writer does to the delimiters, the reader has to undo in
    // names and parents alike, or the children would lose their groups.
    for (const TScriptGroupLine& node : {TScriptGroupLine{"", 7, false, "Ungrouped"},
                                         TScriptGroupLine{"", 1, false, "Totals="},
                                         TScriptGroupLine{"Totals=", 2, false, "Q1"},
                                         TScriptGroupLine{"Q1", 0, true, "morning.vls"},
                                         TScriptGroupLine{"", 3, false, quoted},
                                         TScriptGroupLine{quoted, 0, true, "evening.vls"}})
        file += ScriptGroupFileLine(node) + "\r\n";
    WritePickFile(folder + "scripts.sfs", file + "</xml>\r\n");
    TPageScriptPick pick;
    pick.Prepare(folder, true, nullptr, false, 0);
    // "Ungrouped" leads and the other groups follow by name. "Q1" under "Totals=" shows that a
    // parent is also found below the top level.
    EXPECT_EQ(PickTreePaths(pick.vtLines),
              QStringList({"Ungrouped", quoted, quoted + "/evening.vls", "Totals=", "Totals=/Q1", "Totals=/Q1/morning.vls"}));
    // The script sits two levels down, so the search has to be recursive.
    const auto found = pick.vtLines->findItems("morning.vls", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    // In single selection mode making an item current also selects it, which is what OKClick looks
    // at.
    pick.vtLines->setCurrentItem(found.first());
    pick.OKClick();
    EXPECT_EQ(pick.Name, "morning.vls");
}

TEST_F(ScriptPickTest, AScriptsFolderInItsStoredFormShowsTheScriptsNames)
{
    // Replaces the empty script from SetUp with one that carries a display name. The %20 in it
    // must come out as a space.
    WritePickFile(folder + "morning.vls", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                     "<vorlane><scriptinfo name=\"Morning%20show\"/></vorlane>\n"));
    // As the project editor stores it: "\\" for its separators, one at the end.
    QString stored = folder;
    stored.replace(u'/', u'\\');
    for (const QString& form : {folder, stored}) {
        TPageScriptPick pick;
        pick.Prepare(form, true, nullptr, false, 0);
        // Stops here if the tree is wrong, because the next check reaches for the group's second
        // child, morning.vls, without testing for null.
        ASSERT_EQ(PickTreePaths(pick.vtLines), QStringList({"Ungrouped", "Ungrouped/evening.vls", "Ungrouped/morning.vls"}))
            << form.toStdString();
        EXPECT_EQ(pick.vtLines->topLevelItem(0)->child(1)->text(1), "Morning show") << form.toStdString();
    }
}

TEST_F(ScriptPickTest, OkCollectsScriptsOnlyAndSingleSelectionGivesOne)
{
    // Each case runs on a new dialog, so no selection or result carries over from the other.
    struct Case {
        bool multi;
        QStringList expected;
    };
    for (const Case& c : {Case{false, {"evening.vls"}}, Case{true, {"evening.vls", "morning.vls"}}}) {
        TPageScriptPick pick;
        pick.Prepare(folder, true, nullptr, c.multi, 0);
        // Prepare selects nothing, so this first OK finds an empty choice.
        pick.OKClick();
        EXPECT_TRUE(pick.Names.isEmpty()) << "nothing selected: the dialog stays";
        QTreeWidgetItem* group = pick.vtLines->topLevelItem(0);
        group->setSelected(true);
        pick.OKClick();
        EXPECT_TRUE(pick.Names.isEmpty()) << "groups are not chosen";
        // With Select the rows add up, and the group selected above stays selected too, so the
        // final check also shows that it is left out of a mixed choice. With ClearAndSelect just
        // the last row, morning.vls, remains.
        for (int i = 0; i < group->childCount(); ++i)
            pick.vtLines->setCurrentItem(group->child(i), 0,
                                         c.multi ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
        pick.OKClick();
        // The single case has now returned morning.vls. Choosing the first child and pressing OK
        // again must replace that result, not add to it, so evening.vls alone is expected.
        if (!c.multi)
            pick.vtLines->clearSelection(), pick.vtLines->setCurrentItem(group->child(0)), pick.OKClick();
        EXPECT_EQ(pick.Names, c.expected) << c.multi;
        EXPECT_EQ(pick.Name, c.expected.first());
    }
}

// Adds nothing to the database fixture but gives these tests a suite name of their own.
class PagePickTest : public ModelDatabaseTest {};

TEST_F(PagePickTest, PagesModeListsTheProjectAndReturnsPageIds)
{
    tVorlaneProject* project = AddProjectWithPages(QStringLiteral("Picks"), {"A1", "B2", "C3"});
    ASSERT_NE(project, nullptr);
    // The dialog opens its own session from these shared settings, so they must be filled in
    // before Prepare.
    EditorSettings().server = QStringLiteral("127.0.0.1");
    EditorSettings().user = QStringLiteral("root");
    EditorSettings().pass.clear();
    // 3 is the menu number for details, which Prepare should apply without a call to
    // ChooseViewMode from here.
    EditorSettings().sortview = 3;
    TPageScriptPick pick;
    pick.Prepare(QString(), false, nullptr, true, project->id);
    ASSERT_NE(pick.PageList(), nullptr);
    EXPECT_EQ(pick.windowTitle(), "Page Selector");
    EXPECT_FALSE(pick.vtLines->isVisibleTo(&pick));
    EXPECT_EQ(pick.PageList()->ViewMode(), pvsDetails) << "the stored view";
    EXPECT_FALSE(pick.PageList()->CategoryEditingAllowed());
    EXPECT_EQ(pick.PageList()->Model()->rowCount(), 3);
    // The lower-case text must find page "B2", leaving one row of three.
    pick.txtSearch->setText(QStringLiteral("b2"));
    pick.SearchTimerFired();
    EXPECT_EQ(pick.PageList()->Model()->rowCount(), 1);
    // Clearing the filter brings back all three rows, which the selection of row 2 below needs.
    pick.txtSearch->setText(QString());
    pick.SearchTimerFired();
    QItemSelectionModel* selection = pick.PageList()->ListView()->selectionModel();
    // Rows 0 and 2 leave a gap on purpose: the result must be A1 and C3, without the B2 between
    // them.
    for (int row : {0, 2})
        selection->select(pick.PageList()->Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pick.OKClick();
    EXPECT_EQ(pick.Names, QStringList({"A1", "C3"}));
    EXPECT_EQ(pick.Name, "A1");

    pick.ChooseViewMode(4);
    EXPECT_EQ(pick.PageList()->ViewMode(), pvsThumbnails);
    // A choice from the menu is also remembered in the settings, beyond the change of view.
    EXPECT_EQ(EditorSettings().sortview, 4);
    pick.show();
    EXPECT_FALSE(testsupport::SaveScreenshot(&pick, "page_picker").isEmpty());
}

TEST_F(PagePickTest, AProjectThatCannotBeLoadedLeavesTheListEmpty)
{
    EditorSettings().server = QStringLiteral("127.0.0.1");
    EditorSettings().user = QStringLiteral("root");
    TPageScriptPick pick;
    // No project is created in this test, so loading this ID should fail. The list must still be
    // made, just without rows.
    pick.Prepare(QString(), false, nullptr, false, 9999);
    ASSERT_NE(pick.PageList(), nullptr);
    EXPECT_EQ(pick.PageList()->Model()->rowCount(), 0);
}

// Whether the area holds a pixel of exactly that colour.
bool PickShows(const QImage& shot, const QRect& area, QRgb colour)
{
    // Clips to the image so that pixel() is not asked for a point outside it. An empty area skips
    // the loops and gives false.
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

TEST_F(ScriptPickTest, LooksRight)
{
    // Groups of the eight colours' red (3) and green (1), as the script editor shows them.
    WritePickFile(folder + "scripts.sfs", QByteArray("<node parent=\"\" icon=\"7\" script=\"False\">Ungrouped</node>\n"
                                                     "<node parent=\"\" icon=\"3\" script=\"False\">Red shows</node>\n"
                                                     "<node parent=\"\" icon=\"1\" script=\"False\">Green shows</node>\n"
                                                     "<node parent=\"Red shows\" icon=\"0\" script=\"True\">morning.vls</node>\n"));
    TPageScriptPick pick;
    pick.Prepare(folder, true, nullptr, false, 0);
    // Fixes the size, as the constructor adds 60 pixels when the form has a header.
    pick.resize(730, 614);
    // The dialog expands "Ungrouped" alone. Without this, morning.vls would be hidden inside "Red
    // shows" and have no row on screen.
    pick.vtLines->expandAll();
    pick.show();
    // The window must be laid out and on screen before row positions and pixels mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pick));
    const QImage shot = pick.grab().toImage().convertToFormat(QImage::Format_RGB32);
    testsupport::SaveScreenshot(&pick, "script_picker");

    // These must equal the box colours that GroupIcon paints, channel by channel, since PickShows
    // accepts no near match.
    const QRgb red = qRgb(210, 50, 40), green = qRgb(40, 160, 60), grey = qRgb(130, 130, 130);
    // Finds a row's rectangle in the picture's coordinates: visualItemRect() counts from the
    // tree's viewport, so the corner is mapped to the dialog. EXPECT is used because ASSERT cannot
    // return from a lambda that gives a value. A name not found yields an empty rectangle.
    auto row = [&](const QString& name) {
        const QList<QTreeWidgetItem*> found = pick.vtLines->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        const QRect r = found.value(0) ? pick.vtLines->visualItemRect(found.value(0)) : QRect();
        return QRect(pick.vtLines->viewport()->mapTo(&pick, r.topLeft()), r.size());
    };
    EXPECT_TRUE(PickShows(shot, row("Red shows"), red));
    EXPECT_FALSE(PickShows(shot, row("Red shows"), green));
    EXPECT_TRUE(PickShows(shot, row("Green shows"), green));
    EXPECT_FALSE(PickShows(shot, row("Green shows"), red));
    EXPECT_TRUE(PickShows(shot, row("Ungrouped"), grey));
    // Checked first because an empty rectangle holds no red either, and the next check would then
    // pass without proving anything.
    ASSERT_FALSE(row("morning.vls").isEmpty());
    EXPECT_FALSE(PickShows(shot, row("morning.vls"), red)) << "a script is no group";

    // The header strip: its picture's red wedge at the left under the white prompt, black
    // beyond the picture's 197 pixels.
    QWidget* header = pick.findChild<QWidget*>(QStringLiteral("PickHeader"));
    ASSERT_NE(header, nullptr);
    const QPoint origin = header->mapTo(&pick, QPoint(0, 0));
    EXPECT_EQ(header->height(), 31);
    // The point lies left of the prompt, which starts after an 8 pixel margin, so no text covers
    // it. The limits are loose because smooth scaling blends the picture's colours.
    const QColor wedge(shot.pixel(origin + QPoint(3, 2)));
    EXPECT_GT(wedge.red(), 90);
    EXPECT_LT(wedge.green(), 40);
    // x = 200 is past the picture, whose last column is 196, so just the black fill shows.
    EXPECT_EQ(shot.pixel(origin + QPoint(200, 1)) & 0xFFFFFF, 0u);
    EXPECT_EQ(pick.lbTop->text(), "Please select a script:");
    // Looks for light pixels inside the label's own area, which fails if the header's palette no
    // longer reaches the label.
    EXPECT_FALSE(testsupport::LightInk(shot, QRect(origin + pick.lbTop->pos(), pick.lbTop->size())).isEmpty())
        << "the prompt is drawn in white";
}

}  // namespace
