// Page copying: the copy IDs and titles, which media files are offered, and both copy commands of
// the page list editor over real projects on a real server.
#include "editor/pages/PageCopying.h"

#include "editor/library/media/PageThumbnails.h"
#include "editor/library/pagelist/PageListModel.h"
#include "editor/library/pagelist/VorlanePageListing.h"
#include "editor/library/project/ProjectAnalysis.h"
#include "editor/pages/ProdListEditor.h"
#include "editor/pages/testdata/PagesDatabase.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "platform/files/Paths.h"
#include "testsupport/env/ElsewhereFolder.h"
#include "testsupport/env/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QItemSelectionModel>
#include <QAbstractItemView>

namespace {

// Builds the list in memory, with no session behind list or pages, so the ID rules can be tested
// without a database. The order of ids is the order in the list.
std::unique_ptr<tVorlaneProductList> PagesWithIds(const QStringList& ids)
{
    auto list = std::make_unique<tVorlaneProductList>(nullptr);
    for (const QString& id : ids) {
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->pageId = id;
        list->Add(std::move(page));
    }
    return list;
}

// Each case checks the new ID together with the number reported through the pointer, since
// CopySelectedPages uses that number for the title. In the second case "menu copy(1)" blocks "Menu
// Copy(1)" although the case differs, so the answer is 2.
TEST(PageCopyIdsTest, CopyIdsAreNumberedAndKeepSyncLast)
{
    const struct {
        QStringList existing;
        const char* source;
        const char* expected;
        int number;
    } cases[] = {
        {{"Menu"}, "Menu", "Menu Copy(1)", 1},
        {{"Menu", "menu copy(1)"}, "Menu", "Menu Copy(2)", 2},
        // The page holding the candidate is the first of the list: the number still advances.
        {{"Board Copy(1)", "Board"}, "Board", "Board Copy(2)", 2},
        {{"Wall.sync"}, "Wall.sync", "Wall Copy(1).sync", 1},
        {{"Wall.sync", "Wall Copy(1).sync"}, "Wall.sync", "Wall Copy(2).sync", 2},
        {{"Wall.SYNC"}, "Wall.SYNC", "Wall Copy(1).sync", 1},
        {{"a.b.sync"}, "a.b.sync", "a.b Copy(1).sync", 1},
        {{"notsync"}, "notsync", "notsync Copy(1)", 1},
        // A copy of a copy: the old suffix stays part of the base.
        {{"Menu", "Menu Copy(1)"}, "Menu Copy(1)", "Menu Copy(1) Copy(1)", 1},
    };
    for (const auto& c : cases) {
        const auto pages = PagesWithIds(c.existing);
        int n = 0;
        EXPECT_EQ(UniqueCopyPageId(*pages, QString::fromLatin1(c.source), &n), c.expected) << c.source;
        EXPECT_EQ(n, c.number) << c.source;
    }
}

// For "Welcome copy(3) board" the marker is found at 8 and the bracket at 14. "Welcome " and "
// board" are joined, which gives the two spaces in the middle, and " Copy(4)" goes to the end.
TEST(PageCopyIdsTest, CopyTitlesLoseTheirOldMarker)
{
    const struct {
        const char* title;
        int number;
        const char* expected;
    } cases[] = {
        {"Welcome", 1, "Welcome Copy(1)"},
        {"Welcome Copy(1)", 2, "Welcome  Copy(2)"},
        {"Welcome copy(3) board", 4, "Welcome  board Copy(4)"},
        {"Half COPY(open", 1, "Half  Copy(1)"},
        {"", 1, " Copy(1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyTitle(QString::fromLatin1(c.title), c.number), c.expected) << c.title;
}

// Eight entries go in and two come out. The other six each break a single rule of
// MediaWorthCopying, so a rule that stops working shows up as an extra target.
TEST(PageCopyMediaTest, OnlyMissingMediaInsideTheTargetIsOffered)
{
    const QString root = testsupport::MakeTempFolder(QStringLiteral("copymedia"));
    const QString source = root + QStringLiteral("/source/");
    const QString target = root + QStringLiteral("/target/media/");
    QDir().mkpath(source + QStringLiteral("media/sub"));
    QDir().mkpath(target);
    // An ASSERT leaves only the function it stands in, so a failure here ends the lambda and marks
    // the test failed, but the test body runs on.
    const auto put = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    };
    for (const char* name : {"media/a.jpg", "media/sub/b.png", "media/here.jpg", "media/plug.vln", "gfx.jpg", "media/up.jpg"})
        put(source + QString::fromLatin1(name));
    // Makes "here.jpg" present on both sides, so it must not be offered.
    put(target + QStringLiteral("here.jpg"));
    TMediaFileList real;
    real.AddEntry(source + QStringLiteral("media/a.jpg"), QStringLiteral("media\\a.jpg"));
    real.AddEntry(source + QStringLiteral("media/sub/b.png"), QStringLiteral("media\\sub\\b.png"));
    real.AddEntry(source + QStringLiteral("media/here.jpg"), QStringLiteral("media\\here.jpg"));
    // The extension is in upper case here and in lower case on disk; the plug-in check must ignore
    // case.
    real.AddEntry(source + QStringLiteral("media/plug.vln"), QStringLiteral("media\\plug.VLN"));
    // The file exists, but its relative name is not below "media\".
    real.AddEntry(source + QStringLiteral("gfx.jpg"), QStringLiteral("gfx\\gfx.jpg"));
    // This file was never created, so the entry fails the check of the source.
    real.AddEntry(source + QStringLiteral("media/gone.jpg"), QStringLiteral("media\\gone.jpg"));
    real.AddEntry(source + QStringLiteral("media/up.jpg"), QStringLiteral("media\\..\\..\\up.jpg"));
    // The path leads to the existing "a.jpg" and "a2.jpg" is missing from the target, so only the
    // capital M of the prefix keeps this entry out.
    real.AddEntry(source + QStringLiteral("media/sub/../a.jpg"), QStringLiteral("Media\\a2.jpg"));
    const std::vector<TMediaCopy> files = MediaWorthCopying(real, target);
    QStringList targets;
    for (const TMediaCopy& f : files)
        targets << f.Target;
    // Also fixes the order, which is that of the entries.
    EXPECT_EQ(targets, (QStringList{target + "a.jpg", target + "sub/b.png"}));
    EXPECT_EQ(CopyMediaFiles(files), 2);
    EXPECT_TRUE(QFileInfo::exists(target + "sub/b.png"));
    EXPECT_FALSE(QFileInfo::exists(root + "/up.jpg"));
    EXPECT_FALSE(QFileInfo::exists(root + "/target/up.jpg"));
    // The same list again: both targets exist now, so the check inside CopyMediaFiles has to skip
    // them.
    EXPECT_EQ(CopyMediaFiles(files), 0) << "never overwrites";
}

// Runs the real editor on a target project of three pages. "Board Copy(1)" among them shows that
// an ID which already looks like a copy is left alone.
class PageCopyEditorTest : public PagesDatabaseTest {
protected:
    void SetUp() override
    {
        PagesDatabaseTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before its objects are used.
        if (HasFatalFailure())
            return;
        project = AddProjectWithPages(QStringLiteral("Target"), {"Menu", "Wall.sync", "Board Copy(1)"});
        ASSERT_NE(project, nullptr);
        project->media = testsupport::MakeTempFolder(QStringLiteral("targetmedia")) + QStringLiteral("/");
        project->guid = QStringLiteral("TARGETGUID");
        // Stores the media folder and guid before the editor is given the project.
        ASSERT_TRUE(project->Save());
        editor = std::make_unique<TProdListEditor>();
        editor->User = user.get();
        editor->Session = session.get();
        editor->Project = project;
        editor->resize(1000, 600);
        editor->show();
        // The later counts of 6 build on these three pages.
        ASSERT_EQ(editor->Prods()->Pages()->Count(), 3);
    }
    void TearDown() override
    {
        // The editor holds plain pointers to the user, session and project of the fixture, so it
        // goes before the base class cleans up.
        editor.reset();
        PagesDatabaseTest::TearDown();
    }
    // Replaces the selection with the pages of these IDs. An unknown ID fails the test but ends
    // only this helper.
    void Select(const QStringList& ids)
    {
        TVorlanePageList* list = editor->Prods();
        QItemSelectionModel* selection = list->ListView()->selectionModel();
        selection->clearSelection();
        for (const QString& id : ids) {
            const int index = list->Pages()->IndexOfPageId(id);
            ASSERT_GE(index, 0) << id.toStdString();
            // A page's place in the list need not be its row in the view, so RowOf translates it.
            selection->select(list->Model()->index(list->Model()->RowOf(list->Pages()->GetItem(index)), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Has the next import choose the source project and these of its pages.
    void ChooseForImport(int sourceId, const QStringList& pageIds)
    {
        // Both choosers replace the dialogs, which would wait for a user. They capture by value
        // because they run only later, when the import is started.
        editor->ChooseProject = [sourceId](tVorlaneSession* s, QWidget*) {
            auto loaded = s->TakeOver(new tVorlaneProject(s));
            loaded->Load(sourceId);
            return loaded;
        };
        editor->ChoosePages = [pageIds](tVorlaneProject&, QStringList& ids, QWidget*) {
            ids = pageIds;
            return true;
        };
    }
    // A project "Source" of pages "Menu", "Fresh" and "Wall.sync" whose media folder is stored as
    // given and lies at mediaPath; "Fresh" shows its picture "pic.jpg". Its id, 0 on failure.
    int SourceWithPicture(const QString& storedMedia, const QString& mediaPath)
    {
        tVorlaneProject* source = AddProjectWithPages(QStringLiteral("Source"), {"Menu", "Fresh", "Wall.sync"});
        if (!source)
            return 0;
        source->media = storedMedia;
        QDir().mkpath(mediaPath);
        QFile picture(mediaPath + QStringLiteral("pic.jpg"));
        // A short or failed write gives a count other than 4, so a broken picture file is reported
        // as failure too.
        if (!source->Save() || !picture.open(QIODevice::WriteOnly) || picture.write("jpeg") != 4)
            return 0;
        tVorlaneProduct page(session.get());
        // The page lives on the stack, so it is taken off the session's register as soon as it is
        // made.
        session->UnregisterObject(&page);
        page.project = source->id;
        if (!page.LoadByBarcode(QStringLiteral("Fresh")))
            return 0;
        auto item = std::make_unique<tDisplayItem>();
        item->SetItemType(itMedia);
        // The name has no folder; the import is expected to find the file in the source's media
        // folder.
        item->SetFileName(QStringLiteral("pic.jpg"));
        item->w = item->h = 10;
        page.AddItem(std::move(item));
        return page.Save() ? source->id : 0;
    }
    // Reads the IDs from the database and not from the editor's list, so it shows what was really
    // saved.
    QStringList StoredIds(int projectId)
    {
        return Column(QStringLiteral("select bar from products where project=%1 order by bar").arg(projectId));
    }

    tVorlaneProject* project = nullptr;
    std::unique_ptr<TProdListEditor> editor;
};

// The first run makes "Menu Copy(1)" and "Wall Copy(1).sync", the second finds number 1 taken and
// makes "Wall Copy(2).sync": 3 + 2 + 1 = 6 pages.
TEST_F(PageCopyEditorTest, DuplicatingSelectedPagesNumbersTheCopies)
{
    Select({"Menu", "Wall.sync"});
    editor->ddClick();
    Select({"Wall.sync"});
    editor->ddClick();
    EXPECT_EQ(StoredIds(project->id), (QStringList{"Board Copy(1)", "Menu", "Menu Copy(1)", "Wall Copy(1).sync",
                                                   "Wall Copy(2).sync", "Wall.sync"}));
    EXPECT_EQ(editor->Prods()->Pages()->Count(), 6);
    // The title takes the number that was found for the ID, here 2.
    EXPECT_EQ(Column(QStringLiteral("select title from products where bar=\"Wall Copy(2).sync\"")),
              QStringList{"Title Wall.sync Copy(2)"});
    // "Wall.sync" was copied in both runs, and the trail names the source page, not the copy.
    EXPECT_EQ(Trail("PAGES").count("Page with ID \"Wall.sync\" copied"), 2);
    EXPECT_FALSE(editor->CopyInProgress());
}

TEST_F(PageCopyEditorTest, ImportKeepsFreeIdsRenamesTakenOnesAndOffersMissingMedia)
{
    const QString sourceFolder = testsupport::MakeTempFolder(QStringLiteral("sourceproject")) + QStringLiteral("/");
    const int sourceId = SourceWithPicture(sourceFolder + QStringLiteral("media/"), sourceFolder + QStringLiteral("media/"));
    ASSERT_GT(sourceId, 0);
    // "Nowhere" is no page of the source: it must be passed over without a message and without
    // stopping the import.
    ChooseForImport(sourceId, {"Menu", "Fresh", "Wall.sync", "Nowhere"});
    testsupport::MessageBoxAnswerer answers({platform::IDYES});
    editor->pFromPClick();
    // "Fresh" was free and keeps its ID, while "Menu" and "Wall.sync" clash and get number 1.
    EXPECT_EQ(StoredIds(project->id), (QStringList{"Board Copy(1)", "Fresh", "Menu", "Menu Copy(1)", "Wall Copy(1).sync",
                                                   "Wall.sync"}));
    EXPECT_EQ(StoredIds(sourceId), (QStringList{"Fresh", "Menu", "Wall.sync"})) << "the source is untouched";
    EXPECT_EQ(editor->Prods()->Pages()->Count(), 6);
    // Exactly one message box: neither the renamed pages nor the unknown ID may raise another.
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].caption, "Missing Media");
    EXPECT_TRUE(answers.Asked()[0].text.startsWith("There are 1 file(s) required")) << answers.Asked()[0].text.toStdString();
    // The Yes answer must have brought the picture straight into the target's media folder.
    EXPECT_TRUE(QFileInfo::exists(project->media + QStringLiteral("pic.jpg")));
    EXPECT_TRUE(Trail("PAGES").contains("Page with ID \"Fresh\" copied from another project"));
    EXPECT_FALSE(editor->CopyInProgress());
}

// Both projects stored relative, as the demo's: the missing media is found in the source's media
// folder of the program folder and copied into the target's, wherever the editor was started.
TEST_F(PageCopyEditorTest, AnImportBetweenProjectsStoredRelativeCopiesWithinTheProgramFolder)
{
    testsupport::tElsewhereFolder elsewhere;
    const QString home = platform::ExeFolder();
    project->media = QStringLiteral("target\\media\\");
    ASSERT_TRUE(project->Save());
    const int sourceId = SourceWithPicture(QStringLiteral("source\\media\\"), home + QStringLiteral("source/media/"));
    ASSERT_GT(sourceId, 0);
    ChooseForImport(sourceId, {"Fresh"});
    testsupport::MessageBoxAnswerer answers({platform::IDYES});
    editor->pFromPClick();
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].caption, "Missing Media");
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("target/media/pic.jpg")));
    // A relative path wrongly taken from the working directory would have left files here.
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
    // Without a media folder there is nowhere to copy to (not the working directory).
    TMediaFileList needed;
    // The source file exists, so only the empty target folder can be the reason for an empty
    // result.
    needed.AddEntry(home + QStringLiteral("source/media/pic.jpg"), QStringLiteral("media\\pic.jpg"));
    EXPECT_TRUE(MediaWorthCopying(needed, QString()).empty());
}

// Imported pages join the list only at the end: an ID given earlier in the same import is taken
// all the same. "Menu" becomes "Menu Copy(1)", so the imported "menu copy(1)" may not keep its ID.
TEST_F(PageCopyEditorTest, AnImportNeverGivesTwoPagesOneId)
{
    tVorlaneProject* source = AddProjectWithPages(QStringLiteral("Source"), {"Menu", "menu copy(1)", "Fresh"});
    ASSERT_NE(source, nullptr);
    ChooseForImport(source->id, {"Menu", "menu copy(1)", "Fresh"});
    testsupport::MessageBoxAnswerer answers({platform::IDNO});
    editor->pFromPClick();
    QStringList stored = StoredIds(project->id);
    // Both lists are sorted the same way here, so the database's own order for upper and lower
    // case does not matter.
    stored.sort();
    QStringList expected{"Board Copy(1)", "Fresh", "Menu", "Menu Copy(1)", "menu copy(1) Copy(1)", "Wall.sync"};
    expected.sort();
    EXPECT_EQ(stored, expected);
    // Folding the IDs makes two that differ only in case fall together, and the set would then be
    // smaller than the list.
    QSet<QString> folded;
    for (const QString& id : stored)
        folded.insert(id.toCaseFolded());
    EXPECT_EQ(folded.size(), stored.size()) << "page IDs are compared ignoring case";
    // All three imported pages must reach the list next to the original three, including the one
    // renamed because of an ID given in the same run.
    EXPECT_EQ(editor->Prods()->Pages()->Count(), 6);
}

}  // namespace
