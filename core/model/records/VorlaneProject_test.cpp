// Projects against a real server: insert and update, stored folders, load errors, the default
// project lookup, and a delete that takes pages, items, layouts and categories with it or nothing
// at all.
#include "core/model/records/VorlaneProject.h"

#include "core/model/records/VorlaneProduct.h"
#include "core/model/testdata/ModelDatabase.h"

namespace {

class ProjectTest : public ModelDatabaseTest {
protected:
    // A page of the project with two items.
    int AddPage(int projectId, const QString& key)
    {
        auto* page = new tVorlaneProduct(session.get());  // registered: the session owns it
        page->project = projectId;
        page->pageId = key;
        for (int depth : {1, 2}) {
            auto item = std::make_unique<tDisplayItem>();
            item->filename = "a.png";
            item->depth = depth;
            page->AddItem(std::move(item));
        }
        EXPECT_TRUE(page->Save());
        return page->id;
    }
    QString Count(const QString& table) { return Column("select count(*) from " + table).value(0); }
};

}  // namespace

TEST_F(ProjectTest, SaveInsertsThenUpdatesAndLoadsBack)
{
    auto* project = new tVorlaneProject(session.get());  // registered: the session owns it
    project->name = "Shop \"North\"";
    project->media = "C:\\media";
    project->scripts = "C:\\scripts\\";
    project->helpers = "";
    project->checkprojectsize = true;
    project->scansoundalways = true;
    project->productwidth = 1920;
    project->transtime = 750;
    project->notes = "line 1\nline 2";
    ASSERT_TRUE(project->Save());
    EXPECT_EQ(project->guid.size(), 26);
    EXPECT_FALSE(project->isNew);
    const int id = project->id;
    ASSERT_GT(id, 0);
    EXPECT_EQ(Column("select checkprojectsize from projects").value(0), "-1");

    project->name = "Shop South";
    ASSERT_TRUE(project->Save());
    EXPECT_EQ(project->id, id);
    EXPECT_EQ(Count("projects"), "1");

    ASSERT_TRUE(Exec(QStringLiteral("update projects set media=\"%1\" where id=%2").arg(EscapeSQLText("D:\\m")).arg(id)));
    tVorlaneProject loaded(session.get());
    ASSERT_TRUE(loaded.Load(id));
    EXPECT_EQ(loaded.name, "Shop South");
    EXPECT_EQ(loaded.media, "D:\\m\\") << "a folder always ends with the delimiter";
    EXPECT_EQ(loaded.scripts, "C:\\scripts\\");
    EXPECT_EQ(loaded.helpers, "") << "an empty folder stays empty";
    EXPECT_TRUE(loaded.checkprojectsize);
    EXPECT_TRUE(loaded.scansoundalways);
    EXPECT_EQ(loaded.productwidth, 1920);
    EXPECT_EQ(loaded.transtime, 750);
    EXPECT_EQ(loaded.notes, "line 1\nline 2");
    EXPECT_EQ(loaded.guid, project->guid);
}

TEST_F(ProjectTest, LoadErrorsAndTheDefaultProject)
{
    tVorlaneProject project(session.get());
    EXPECT_FALSE(project.Load(99));
    EXPECT_EQ(project.lastError, "Database returned no rows");
    EXPECT_FALSE(project.errorFlag);

    tVorlaneProject offline(nullptr);
    EXPECT_FALSE(offline.Load(1));
    EXPECT_EQ(offline.lastError, "No database session available");
    EXPECT_TRUE(offline.errorFlag);
    EXPECT_EQ(offline.FindDefaultProjectId(), 0);

    EXPECT_EQ(project.FindDefaultProjectId(), 0) << "no projects";
    ASSERT_TRUE(Exec("insert into projects(id,name,media,scripts,helpers,startmode,startstr,ooostr,nopagemode,"
                     "nopagestr,stilltheremode,stilltherestr,pagenotfoundtime,stilltheretime,transtime,guid) values "
                     "(5,'Five','','','',0,'','',0,'',0,'',0,0,0,'X'),(7,'Default Project','','','',0,'','',0,'',0,'',"
                     "0,0,0,'Y'),(9,'Nine','','','',0,'','',0,'',0,'',0,0,0,'0-0-0-0-0-0-0-0-0-0-0-0-0')"));
    EXPECT_EQ(project.FindDefaultProjectId(), 9) << "the marked guid first";
    ASSERT_TRUE(Exec("delete from projects where id=9"));
    EXPECT_EQ(project.FindDefaultProjectId(), 7) << "then the name";
    ASSERT_TRUE(Exec("delete from projects where id=7"));
    EXPECT_EQ(project.FindDefaultProjectId(), 5) << "then the smallest id";

    tVorlaneProjectList* list = session->GetProjectList();
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetItem(0)->name, "Five");
    EXPECT_EQ(list->GetItem(1), nullptr);
}

TEST_F(ProjectTest, DeleteTakesPagesAndItemsOrNothingAndLeavesLayoutsAndCategories)
{
    auto* keep = new tVorlaneProject(session.get());  // registered: the session owns it
    keep->name = "Keep";
    ASSERT_TRUE(keep->Save());
    AddPage(keep->id, "K1");
    auto* gone = new tVorlaneProject(session.get());  // registered: the session owns it
    gone->name = "Gone";
    ASSERT_TRUE(gone->Save());
    AddPage(gone->id, "G1");
    AddPage(gone->id, "G2");
    // Each project's own layout with one item and a category, and a layout shared by all (0).
    for (int project : {keep->id, gone->id, 0}) {
        ASSERT_TRUE(Exec(QStringLiteral("insert into layouts(name,ProjectID) values(\"l\",%1)").arg(project)));
        ASSERT_TRUE(Exec(QStringLiteral("insert into layoutdata(lid,name) select max(id),\"i\" from layouts")));
        if (project != 0) {
            ASSERT_TRUE(Exec(QStringLiteral("insert into category(project,name) values(%1,\"c\")").arg(project)));
        }
    }

    auto* never = new tVorlaneProject(session.get());  // registered: the session owns it
    EXPECT_FALSE(never->Delete()) << "a project never saved";

    // Another project that names it as its parent makes the row's delete fail at the end: the
    // pages and items deleted before are restored.
    ASSERT_TRUE(Exec("PRAGMA foreign_keys=ON"));
    ASSERT_TRUE(Exec(QStringLiteral("update projects set parentproject=%1 where id=%2").arg(gone->id).arg(keep->id)));
    EXPECT_FALSE(gone->Delete());
    EXPECT_EQ(Count("products"), "3");
    EXPECT_EQ(Count("dispitem"), "6");
    EXPECT_EQ(Count("layouts"), "3");
    EXPECT_EQ(Count("layoutdata"), "3");
    EXPECT_EQ(Count("category"), "2");
    EXPECT_EQ(Count("projects"), "2");

    ASSERT_TRUE(Exec(QStringLiteral("update projects set parentproject=%1 where id=%1").arg(keep->id)));
    // As the server keeps them: references are not enforced, so the layouts and categories that
    // name the project do not hold its row back.
    ASSERT_TRUE(Exec("PRAGMA foreign_keys=OFF"));
    ASSERT_TRUE(gone->Delete());
    EXPECT_EQ(Count("products"), "1");
    EXPECT_EQ(Count("dispitem"), "2");
    // Layouts are offered to every project, and a project's categories are left as they are.
    EXPECT_EQ(Count("layouts"), "3");
    EXPECT_EQ(Count("layoutdata"), "3");
    EXPECT_EQ(Count("category"), "2");
    EXPECT_EQ(Column("select name from projects"), QStringList{"Keep"});
}
