// New pages from layouts and media over a real server: what each dialog offers, how each way of
// closing it ends the making, and the pages as they are saved and listed.
#include "scripteditor/newpages/NewPageMaker.h"

#include "core/model/records/VorlaneTemplate.h"
#include "core/model/testdata/ModelDatabase.h"
#include "editor/designer/dialogs/changemediaform.h"
#include "editor/library/select/MediaSelector.h"
#include "editor/pages/layouts/LaySel.h"
#include "scripteditor/newpages/NewPageSel.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/env/QtPrinters.h"
#include "testsupport/env/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <functional>

namespace {

using Act = std::function<void(QWidget*)>;

// Gives each test a saved project with a media folder and an empty page list, plus helpers that
// queue answers to the modal dialogs. The calls under test block while a dialog is open, so the
// answers must be queued before the call.
class NewPageMakerTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        // A fatal failure in the base SetUp only ends that function, so without this check the
        // code below would go on with an unusable session.
        if (HasFatalFailure())
            return;
        mediaFolder = testsupport::MakeTempFolder("newpages");
        // Two images and a .vln file lie in the root and three images in "sub", so tests can tell
        // filtering by type from choosing a folder.
        for (const char* name : {"a.jpg", "b.png", "Plug.vln", "sub/c.jpg", "sub/d.png", "sub/e.gif"}) {
            const QString path = mediaFolder + "/" + name;
            // Creates "sub" when its first file comes up; opening a file for writing does not
            // create folders.
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        project = new tVorlaneProject(session.get());
        project->name = "Shop";
        project->guid = "{GUID-SHOP}";
        project->media = mediaFolder;
        project->productwidth = 800;
        project->productheight = 600;
        // Saved before the list is fetched and layouts are added, since both use project->id.
        ASSERT_TRUE(project->Save());
        pages = session->TakeOver(session->GetProductList(project->id));
        ASSERT_NE(pages, nullptr);
    }

    void AddLayout(const QString& name)
    {
        tVorlaneTemplate layout(session.get());
        // The layout lives on the stack, so it is taken off the session, which must not own an
        // object that this function destroys.
        session->UnregisterObject(&layout);
        layout.isNew = true;
        layout.name = name;
        layout.projectId = project->id;
        // Half the project's 800 x 600 in both directions, so an applied item doubles: 200 x 150
        // becomes 400 x 300.
        layout.width = 400;
        layout.height = 300;
        auto item = std::make_unique<tTemplateItem>();
        item->filename = "logo.png";
        item->name = "Logo";
        item->w = 200;
        item->h = 150;
        layout.AddItem(std::move(item));
        ASSERT_TRUE(layout.Save());
    }

    // Answers the dialogs in the order they open: each step names the dialog's class and acts on it.
    static void Answer(std::vector<std::pair<const char*, Act>> steps)
    {
        if (steps.empty())
            return;
        // Copies of the first step, which stay valid when it is erased on the next line.
        auto [className, act] = steps.front();
        steps.erase(steps.begin());
        testsupport::WhenModalOpens(
            [act, steps](QWidget* modal) {
                // The next step is queued before this one acts, because the click in act lets the
                // tested code go on to its next dialog.
                Answer(steps);
                act(modal);
            },
            10000, className);
    }

    static Act ChooseFiles(const QString& node, const QStringList& names)
    {
        // The cast relies on the step naming "TMediaSelector" as its class. The folder is made
        // current first, because the names are picked from the files it lists.
        return [node, names](QWidget* modal) {
            auto* s = static_cast<TMediaSelector*>(modal);
            s->FolderTree()->setCurrentItem(s->FindNode(node));
            s->SelectFiles(names);
            s->OkButton()->click();
        };
    }

    // Counts the stored rows, independently of the page list, so a test can check that neither has
    // gained a page.
    int ProductRows() { return Column("select count(*) from products").value(0).toInt(); }

    QString mediaFolder;
    tVorlaneProject* project = nullptr;  // owned by the session
    std::unique_ptr<tVorlaneProductList> pages;
};

TEST_F(NewPageMakerTest, AProjectWithoutLayoutsGoesStraightToMedia)
{
    // A leftover value shows that the call clears pageId even when it makes nothing.
    QString pageId = "stale";
    // No dialog may open: the call would block in it.
    EXPECT_EQ(MakePageFromLayout(project, pages.get(), pageId), kPagesFromMedia);
    EXPECT_TRUE(pageId.isEmpty());
}

TEST_F(NewPageMakerTest, TheLayoutSelectorsWaysOut)
{
    AddLayout("Banner");
    // Both ways out leave the layout unused, yet they must give different results: only the button
    // leads on to media.
    const struct {
        const char* what;
        Act act;
        int result;
    } cases[] = {
        {"From Media", [](QWidget* m) { static_cast<TLaySel*>(m)->btnCancel->click(); }, kPagesFromMedia},
        {"close box", [](QWidget* m) { m->close(); }, kNothingMade},
    };
    for (const auto& c : cases) {
        // Filled by the queued step through a reference, which works because the step runs inside
        // the call below, while this variable is alive.
        QStringList seen;
        Answer({{"TLaySel", [&](QWidget* m) {
                     auto* s = static_cast<TLaySel*>(m);
                     seen << s->windowTitle() << s->btnOK->text() << s->btnCancel->text();
                     c.act(m);
                 }}});
        QString pageId;
        EXPECT_EQ(MakePageFromLayout(project, pages.get(), pageId), c.result) << c.what;
        // Also proves that the selector did open; without it the list would be empty.
        EXPECT_EQ(seen, QStringList({"Select a template to start from", "&Use", "&From Media"})) << c.what;
        // Nothing may be left in the database or in the list, whichever way the selector was
        // closed.
        EXPECT_EQ(ProductRows(), 0) << c.what;
        EXPECT_EQ(pages->Count(), 0) << c.what;
    }
}

TEST_F(NewPageMakerTest, ALayoutMakesAnUnnamedPageFinishedInChangeMedia)
{
    AddLayout("Banner");
    // Picks the only layout there is, the one AddLayout stored.
    const auto useLayout = [](QWidget* m) {
        auto* s = static_cast<TLaySel*>(m);
        s->Layouts->setCurrentRow(0);
        s->btnOK->click();
    };
    // Two runs confirmed, then one cancelled in Change Media: "_1" for the second, nothing for the third.
    QStringList proposed;
    for (const char* expected : {"Unnamed Page", "Unnamed Page_1"}) {
        Answer({{"TLaySel", useLayout}, {"TfrmChangeMedia", [&](QWidget* m) {
                     auto* d = static_cast<TfrmChangeMedia*>(m);
                     // Joins the proposed name and page ID, so that one comparison covers both
                     // fields of each run.
                     proposed << d->edName()->text() + "|" + d->edBarcode()->text();
                     d->btnOK()->click();
                 }}});
        QString pageId;
        EXPECT_EQ(MakePageFromLayout(project, pages.get(), pageId), kPageMade);
        EXPECT_EQ(pageId, expected);
    }
    // The title repeats while the page ID does not: the second run is offered "Unnamed Page"
    // again, but with the ID "Unnamed Page_1".
    EXPECT_EQ(proposed, QStringList({"Unnamed Page|Unnamed Page", "Unnamed Page|Unnamed Page_1"}));
    Answer({{"TLaySel", useLayout},
            {"TfrmChangeMedia", [](QWidget* m) { static_cast<TfrmChangeMedia*>(m)->btnCancel()->click(); }}});
    QString pageId;
    EXPECT_EQ(MakePageFromLayout(project, pages.get(), pageId), kNothingMade);
    EXPECT_TRUE(pageId.isEmpty());

    // Still two rows after the cancelled third run, so the page prepared for that run was never
    // stored.
    EXPECT_EQ(Column("select bar from products order by id"), QStringList({"Unnamed Page", "Unnamed Page_1"}));
    // The pages have the project's size, not the layout's 400 x 300.
    EXPECT_EQ(Column("select width || 'x' || height || ' ' || project from products"),
              QStringList(2, "800x600 " + QString::number(project->id)));
    // The layout's item, scaled from the layout's 400 x 300 to the page's 800 x 600.
    EXPECT_EQ(Column("select filename || ' ' || w || 'x' || h from dispitem"), QStringList(2, "logo.png 400x300"));
    // Fatal on purpose, since the lines below read the second entry.
    ASSERT_EQ(pages->Count(), 2);
    EXPECT_EQ(pages->GetItem(1)->pageId, "Unnamed Page_1");
    // The listed object is the one that was saved, so it no longer counts as new.
    EXPECT_FALSE(pages->GetItem(1)->isNew);
}

TEST_F(NewPageMakerTest, APageIdChangedInChangeMediaIsTheOneReturned)
{
    AddLayout("Banner");
    Answer({{"TLaySel",
             [](QWidget* m) {
                 auto* s = static_cast<TLaySel*>(m);
                 s->Layouts->setCurrentRow(0);
                 s->btnOK->click();
             }},
            {"TfrmChangeMedia", [](QWidget* m) {
                 auto* d = static_cast<TfrmChangeMedia*>(m);
                 // Replaces the proposed "Unnamed Page", so an ID remembered from before the
                 // dialog would fail the comparison below.
                 d->edBarcode()->setText("WELCOME");
                 d->btnOK()->click();
             }}});
    QString pageId;
    EXPECT_EQ(MakePageFromLayout(project, pages.get(), pageId), kPageMade);
    EXPECT_EQ(pageId, "WELCOME");
    EXPECT_EQ(Column("select bar from products"), QStringList{"WELCOME"});
}

TEST_F(NewPageMakerTest, OneFileMakesOneFullScreenPageNamedInTheDialog)
{
    QStringList offered;
    QString selectorCaption;
    QStringList proposed;
    // The same file is used twice to bring about a page ID that is already taken.
    for (int run = 0; run < 2; ++run) {
        Answer({{"TMediaSelector",
                 [&](QWidget* m) {
                     auto* s = static_cast<TMediaSelector*>(m);
                     selectorCaption = s->windowTitle();
                     s->FolderTree()->setCurrentItem(s->FindNode("Media Root"));
                     // Read before ChooseFiles runs, because that step ends with a click on OK.
                     offered = s->ListedFiles();
                     ChooseFiles("Media Root", {"a.jpg"})(m);
                 }},
                {"TNewPageSel", [&](QWidget* m) {
                     auto* d = static_cast<TNewPageSel*>(m);
                     proposed << d->PName->text();
                     d->cboTime->setCurrentIndex(2);
                     // 30 is the time expected in the saved rows below.
                     d->PTime->setValue(30);
                     d->PName->setText(run == 0 ? "Apples" : "Apples again");
                     d->btnOK->click();
                 }}});
        QStringList pageIds{"stale"};
        EXPECT_TRUE(MakePagesFromMedia(project, pages.get(), pageIds));
        // The ID comes from the file name and not from the name typed in the dialog; the second
        // run finds "a.jpg" taken and gets "a.jpg_1".
        EXPECT_EQ(pageIds, QStringList{run == 0 ? "a.jpg" : "a.jpg_1"});
    }
    EXPECT_EQ(selectorCaption, "Select media to make a page from...");
    // Sorted so that the check does not depend on the order in which the selector lists files.
    offered.sort();
    EXPECT_EQ(offered, QStringList({"a.jpg", "b.png"})) << "plug-in files are not offered";
    // The second run proposes "a" again: the name typed for the first page has no effect on it.
    EXPECT_EQ(proposed, QStringList({"a", "a"}));
    EXPECT_EQ(Column("select title || '|' || bar || '|' || time from products order by id"),
              QStringList({"Apples|a.jpg|30", "Apples again|a.jpg_1|30"}));
    // The item covers the whole 800 x 600 page from its top left corner.
    EXPECT_EQ(Column("select filename || ' ' || x || ',' || y || ' ' || w || 'x' || h from dispitem"),
              QStringList(2, "a.jpg 0,0 800x600"));
    EXPECT_EQ(pages->Count(), 2);
}

TEST_F(NewPageMakerTest, SeveralFilesShareOneSetOfChoices)
{
    int dialogs = 0;
    // Only one step is queued for TNewPageSel, although three files are chosen: the choices are
    // asked for once.
    Answer({{"TMediaSelector", ChooseFiles("Media Root\\sub", {"c.jpg", "d.png", "e.gif"})},
            {"TNewPageSel", [&](QWidget* m) {
                 auto* d = static_cast<TNewPageSel*>(m);
                 ++dialogs;
                 EXPECT_FALSE(d->PName->isEnabled());
                 EXPECT_TRUE(d->PName->text().isEmpty());
                 EXPECT_TRUE(d->btnOK->isEnabled()) << "no name is needed for several pages";
                 EXPECT_EQ(d->cboTime->currentIndex(), 1) << "page time 0 to start with";
                 // These two choices come back in the saved rows as "-1 2": index 0 gives the time
                 // -1, and index 2 gives the transition 2.
                 d->cboTime->setCurrentIndex(0);
                 d->TName->setCurrentIndex(2);
                 d->btnOK->click();
             }}});
    QStringList pageIds;
    EXPECT_TRUE(MakePagesFromMedia(project, pages.get(), pageIds));
    EXPECT_EQ(dialogs, 1);
    // Paths relative to the media folder, with a backslash; each serves as page ID, title and the
    // item's media file name.
    const QStringList files{"sub\\c.jpg", "sub\\d.png", "sub\\e.gif"};
    EXPECT_EQ(pageIds, files);
    EXPECT_EQ(Column("select title from products order by id"), files);
    EXPECT_EQ(Column("select time || ' ' || transin from products"), QStringList(3, "-1 2"));
    ASSERT_EQ(pages->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        tTargetingMasks everyone;
        everyone.fill(-1);
        // The step leaves the targeting alone, so each page must have the starting masks, -1
        // throughout.
        EXPECT_EQ(pages->GetItem(i)->masks, everyone) << i;
        ASSERT_EQ(pages->GetItem(i)->ItemCount(), 1);
        EXPECT_EQ(pages->GetItem(i)->GetItem(0)->GetMediaFileName(), files[i]);
    }
}

TEST_F(NewPageMakerTest, CancelsMakeNothing)
{
    // Rejecting works on the common QDialog base, so one lambda serves both dialog classes.
    const auto cancel = [](QWidget* m) { static_cast<QDialog*>(m)->reject(); };
    // One case for each point where the user can back out: the selector, the shared dialog for
    // several files and the dialog for a single file.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, Act>> steps;
    } cases[] = {
        {"media selector", {{"TMediaSelector", cancel}}},
        {"dialog for several files", {{"TMediaSelector", ChooseFiles("Media Root", {"a.jpg", "b.png"})},
                                      {"TNewPageSel", cancel}}},
        {"dialog for one file", {{"TMediaSelector", ChooseFiles("Media Root", {"b.png"})}, {"TNewPageSel", cancel}}},
    };
    for (const auto& c : cases) {
        Answer(c.steps);
        QStringList pageIds{"stale"};
        EXPECT_FALSE(MakePagesFromMedia(project, pages.get(), pageIds)) << c.what;
        // The leftover "stale" must be gone too, so a caller that looks only at the IDs finds
        // none.
        EXPECT_TRUE(pageIds.isEmpty()) << c.what;
        EXPECT_EQ(ProductRows(), 0) << c.what;
        EXPECT_EQ(pages->Count(), 0) << c.what;
    }
}

// Uses no fixture and so no database: the null checks must return before a session or dialog is
// needed.
TEST(NewPageMakerWithoutProject, MakesNothing)
{
    QString pageId;
    QStringList pageIds;
    EXPECT_EQ(MakePageFromLayout(nullptr, nullptr, pageId), kNothingMade);
    EXPECT_FALSE(MakePagesFromMedia(nullptr, nullptr, pageIds));
}

}  // namespace
