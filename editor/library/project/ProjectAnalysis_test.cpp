// What a project needs on a player: the reading of web pages' references, and the whole list over
// a generated project with pages in the database, pictures, videos, web pages linking each other,
// companion folders, helpers, scripts and a plug-in.
#include "editor/library/project/ProjectAnalysis.h"
#include "editor/library/project/WebPageReferences.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/ModelDatabase.h"
#include "platform/files/Paths.h"
#include "testsupport/env/ElsewhereFolder.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QWidget>

#include <sys/stat.h>

namespace {

QStringList AnalysisRefValues(const std::vector<TWebReference>& refs)
{
    QStringList values;
    for (const TWebReference& r : refs)
        values << (r.ScanAsPage ? QStringLiteral("page:") : QString()) + r.Value;
    return values;
}

// Writes a file of the given size (or text), making its folders.
qint64 AnalysisWrite(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
    return contents.size();
}

}  // namespace

TEST(WebPageReferences, TagsAttributesAndValues)
{
    struct Case {
        const char* page;
        QStringList expected;
    };
    const Case cases[] = {
        // Quoted, single-quoted and bare values; tags and names in any case, blanks around "=".
        {"<img src=\"Pics/A.png\"><IMG SRC='b.JPG' alt=x><img  src = c.gif width=3>", {"Pics/A.png", "b.JPG", "c.gif"}},
        {"<\nimg\r\nsrc=\"d.png\">", {"d.png"}},
        // Frames and links are pages; style sheets, areas and inputs are not.
        {"<a href=\"next.htm\">n</a><frame src=f.htm><iframe src='i.htm'><link href=s.css>",
         {"page:next.htm", "page:f.htm", "page:i.htm", "s.css"}},
        {"<body background=bg.jpg><table background=\"t.png\"><td background=td.png><tr background=tr.png>",
         {"bg.jpg", "t.png", "td.png", "tr.png"}},
        {"<param name=movie value=\"clip.swf\"><embed src=e.swf><script src=s.js></script><@import url(x.css)>",
         {"clip.swf", "e.swf", "s.js", "x.css"}},
        {"<@import url(\"q.css\")>", {"q.css"}},
        // Comments hide their tags; an unclosed comment hides only its opening.
        {"<!-- <img src=hidden.png> --><img src=shown.png><!-- <img src=after.png>", {"shown.png", "after.png"}},
        // An unclosed quote, an empty value, a value that runs to the end without a blank or ">".
        {"<img src=\"never closed>", {}},
        {"<img src=\"\"><img src=''>", {}},
        {"<img src=end", {}},
        // A tag without its attribute does not borrow the next tag's.
        {"<a name=top>x</a><link href=style.css>", {"style.css"}},
        {"<imgsrc=x.png><span src=y.png>", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnalysisRefValues(ExtractWebReferences(QString::fromUtf8(c.page))), c.expected) << c.page;
}

TEST(WebPageReferences, ResolvingStaysBelowTheRoot)
{
    struct Case {
        const char* page;
        const char* reference;
        const char* expected;
    };
    const Case cases[] = {
        {"Sub\\page.htm", "../Pic.JPG?v=2#top", "Pic.JPG"},
        {"Sub\\Deeper\\page.htm", "../../x/y.png", "x\\y.png"},
        {"Sub\\page.htm", "img/a.png", "Sub\\img\\a.png"},
        {"Sub\\page.htm", "./img/../b.png", "Sub\\b.png"},
        {"Sub\\page.htm", "/top.png", "\\top.png"},
        {"page.htm", "x.png", "x.png"},
        // Never above the media root, however the climb is spelt.
        {"page.htm", "../outside.png", ""},
        {"Sub\\page.htm", "../../outside.png", ""},
        {"Sub\\page.htm", "a/../../../outside.png", ""},
        // Schemes, drives, anchors only.
        {"page.htm", "http://example.com/a.png", ""},
        {"page.htm", "C:\\a.png", ""},
        {"page.htm", "mailto:a@b", ""},
        {"page.htm", "#top", ""},
        {"page.htm", "?q=1", ""},
        // A page outside the media root gives paths of this file system.
        {"/elsewhere/site/page.htm", "../pic.png", "/elsewhere/pic.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveWebReference(QString::fromUtf8(c.page), QString::fromUtf8(c.reference)),
                  QString::fromUtf8(c.expected))
            << c.page << " " << c.reference;
}

TEST(MediaFileList, OneEntryPerFileWhateverTheCaseOrSeparator)
{
    TMediaFileList list;
    EXPECT_TRUE(list.AddEntry("/m/Pics/A.png", "media\\Pics\\A.png"));
    EXPECT_FALSE(list.AddEntry("/M/pics/a.PNG", "media\\pics\\a.PNG"));
    EXPECT_FALSE(list.AddEntry("/m/Pics\\A.png", "other"));
    EXPECT_TRUE(list.AddEntry("/m/Pics/B.png", "media\\Pics\\B.png"));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOfFile("/M/PICS/B.PNG"), 1);
    EXPECT_EQ(list.IndexOfFile("/m/Pics/C.png"), -1);
    EXPECT_EQ(list.GetItem(0).RelativeName, "media\\Pics\\A.png");
    EXPECT_EQ(FileSizeOf("/no/such/file"), 0);
}

namespace {

class ProjectAnalysisTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        base = testsupport::MakeTempFolder("analysis");
        media = base + "/Media/";
        elsewhere = base + "/Elsewhere/";
        QDir().mkpath(media);
    }
    tDisplayItem* AddMedia(tVorlaneProduct& page, const QString& file, const QString& params = QString())
    {
        auto item = std::make_unique<tDisplayItem>();
        item->SetItemType(itMedia);
        item->SetMediaFileName(file);
        item->params = params;
        page.AddItem(std::move(item));
        return page.GetItem(page.ItemCount() - 1);
    }
    // Expected bytes of the files the list should hold.
    qint64 expectedBytes = 0;
    qint64 Write(const QString& path, const QByteArray& contents)
    {
        const qint64 n = AnalysisWrite(path, contents);
        expectedBytes += n;
        return n;
    }

    QString base, media, elsewhere;
};

}  // namespace

TEST_F(ProjectAnalysisTest, ListsEveryFileOfAGeneratedProjectOnce)
{
    testsupport::TestPlugin plugin(QStringLiteral("Full"));
    ASSERT_TRUE(plugin.Ok());

    // Files on disk. Sizes make the total tell which files were counted.
    Write(media + "Pic.jpg", QByteArray(1000, 'p'));
    Write(media + "clip.avi", QByteArray(2000, 'v'));
    Write(media + "Masks/mask.png", QByteArray(30, 'm'));
    Write(media + "Effects/stripes.png", QByteArray(40, 'e'));
    Write(media + "ALWAYS SEND/fonts.txt", QByteArray(7, 'a'));
    Write(media + "ALWAYS SEND/inner/more.txt", QByteArray(9, 'a'));
    Write(media + "Site/page.htm",
          "<html><!-- <img src=\"commented.png\"> -->\n<IMG SRC=\"../pic.jpg?v=2\">\n<a href=\"Other.html\">o</a>\n"
          "<img src=\"http://example.com/x.png\"><img src=\"C:\\y.png\"><img src=\"../../escape.png\">\n"
          "<a href=\"frame-only\">f</a></html>");
    Write(media + "Site/page_files/style.css", QByteArray(11, 's'));
    Write(media + "Site/page_files/deep/dot.png", QByteArray(13, 'd'));
    Write(media + "Site/other.html", "<a href=page.htm>back</a><img src='Sub Pics/Logo.PNG'>");
    Write(media + "Site/sub pics/logo.png", QByteArray(17, 'l'));
    Write(media + "Site/frame-only", "<img src=framed.png>");
    Write(media + "Site/framed.png", QByteArray(19, 'f'));
    Write(elsewhere + "outside.png", QByteArray(23, 'o'));
    const QString helpers = base + "/Helpers/";
    Write(helpers + "tool", QByteArray(29, 't'));
    AnalysisWrite(helpers + "tool.LOG", "not sent");
    const QString scripts = base + "/Scripts/";
    Write(scripts + "a.vls", QByteArray(31, 'x'));
    Write(scripts + "groups.SFS", QByteArray(37, 'x'));
    AnalysisWrite(scripts + "notes.txt", "no");
    AnalysisWrite(scripts + "vorlane_downloaded_schedule_filename.VLS", "player's own");
    Write(base + "/gfx/start.png", QByteArray(41, 'g'));
    Write(base + "/gfx/beep.wav", QByteArray(43, 'w'));

    auto* project = new tVorlaneProject(session.get());  // owned by the session
    project->name = "Analysed";
    project->media = media;
    project->helpers = helpers;
    project->scripts = scripts;
    project->startmode = 0;
    project->startstr = base + "/gfx/start.png";
    project->nopagemode = 1;
    project->nopagestr = "PAGE1";  // a page id, not a file
    project->stilltheremode = 2;
    project->stilltherestr = base + "/gfx/unused.png";
    project->scansound = base + "/gfx/beep.wav";
    ASSERT_TRUE(project->Save());

    tVorlaneProduct first(session.get());
    first.project = project->id;
    first.pageId = "P1";
    first.background = "Pic.jpg";
    AddMedia(first, "\\pic.JPG");                           // the same file, other case
    AddMedia(first, "$$picture.jpg");                       // a variable: nothing
    AddMedia(first, "Sub\\..\\..\\Elsewhere\\outside.png");   // out of the root by "..": nothing
    AddMedia(first, base + "/MEDIA/clip.avi", "CLIP:1:Masks\\mask.png");  // inside the root, other case, a mask
    AddMedia(first, elsewhere + "outside.png");             // outside the root: itself
    {
        auto text = std::make_unique<tDisplayItem>();
        text->SetItemType(itText);
        QFont font;
        quint32 colour = 0;
        int hAlign = 0, vAlign = 0;
        bool rtl = false;
        tTextEffects effects;
        text->GetTextFormat(font, colour, hAlign, rtl, effects, vAlign);
        effects.pictureOn = true;
        effects.pictureFile = "Effects\\stripes.png";
        text->SetTextFormat(font, colour, hAlign, rtl, effects, vAlign);
        first.AddItem(std::move(text));
    }
    ASSERT_TRUE(first.Save());
    tVorlaneProduct second(session.get());
    second.project = project->id;
    second.pageId = "P2";
    second.background = "colour:255";
    AddMedia(second, "Site\\page.htm");
    AddMedia(second, plugin.FileName());
    ASSERT_TRUE(second.Save());

    QWidget host;
    TProjectAnalysis analysis(session.get(), &host, project->id);
    TMediaFileList list;
    QList<QPair<int, int>> steps;
    analysis.ListProjectFiles(list, [&](int p, int m) { steps.append({p, m}); });

    QMap<QString, QString> byName;  // relative name -> full path
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_FALSE(byName.contains(list.GetItem(i).RelativeName)) << list.GetItem(i).RelativeName.toStdString();
        byName.insert(list.GetItem(i).RelativeName, list.GetItem(i).FullPath);
    }
    const QString outside = elsewhere + "outside.png";
    const QString vln = platform::ExeFolder() + "vln/" + plugin.FileName();
    const QMap<QString, QString> expected = {
        {"gfx\\start.png", base + "/gfx/start.png"},
        {"gfx\\beep.wav", base + "/gfx/beep.wav"},
        {"helpers\\tool", helpers + "tool"},
        {"scripts\\a.vls", scripts + "a.vls"},
        {"scripts\\groups.SFS", scripts + "groups.SFS"},
        {"media\\ALWAYS SEND\\fonts.txt", media + "ALWAYS SEND/fonts.txt"},
        {"media\\ALWAYS SEND\\inner\\more.txt", media + "ALWAYS SEND/inner/more.txt"},
        {"media\\Pic.jpg", media + "Pic.jpg"},
        {"media\\clip.avi", base + "/MEDIA/clip.avi"},
        {"media\\Masks\\mask.png", media + "Masks\\mask.png"},
        {outside, outside},
        {"media\\Effects\\stripes.png", media + "Effects\\stripes.png"},
        {"media\\Site\\page.htm", media + "Site\\page.htm"},
        {"media\\Site\\page_files\\deep\\dot.png", media + "Site/page_files/deep/dot.png"},
        {"media\\Site\\page_files\\style.css", media + "Site/page_files/style.css"},
        {"media\\Site\\Other.html", media + "Site\\Other.html"},
        {"media\\Site\\Sub Pics\\Logo.PNG", media + "Site\\Sub Pics\\Logo.PNG"},
        {"media\\Site\\frame-only", media + "Site\\frame-only"},
        {"media\\Site\\framed.png", media + "Site\\framed.png"},
        {"vln\\" + plugin.FileName(), vln},
        {"media\\clip.mpg", media + "clip.mpg"},
        {"media\\too", media + "too"},  // the plug-in's second name, cut to the length it announced
    };
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        ASSERT_TRUE(byName.contains(it.key())) << it.key().toStdString();
        EXPECT_EQ(QDir::cleanPath(QString(byName[it.key()]).replace(u'\\', u'/')),
                  QDir::cleanPath(QString(it.value()).replace(u'\\', u'/')))
            << it.key().toStdString();
    }
    // Nothing else is listed.
    QStringList extra;
    for (const QString& name : byName.keys())
        if (!expected.contains(name))
            extra << name;
    EXPECT_EQ(extra, QStringList()) << extra.join(", ").toStdString();

    // Progress: the fixed steps, then one per page of two.
    ASSERT_GE(steps.size(), 8);
    EXPECT_EQ(steps.first(), qMakePair(0, 10));
    EXPECT_EQ(steps.mid(5, 3), (QList<QPair<int, int>>{{5, 10}, {2, 4}, {3, 4}}));

    // Every listed file counts, found whatever the letter case of its name; missing ones (the
    // plug-in's media) count nothing.
    TProjectAnalysis again(session.get(), &host, project->id);
    QList<QPair<int, int>> totalSteps;
    const qint64 total = again.TotalProjectSize([&](int p, int m) { totalSteps.append({p, m}); });
    EXPECT_EQ(total, expectedBytes + QFileInfo(vln).size());
    EXPECT_EQ(totalSteps.last(), qMakePair(1, 1));
}

// The demo's folders are stored relative to the program folder: the analysis measures them there,
// wherever the editor was started, and lists their files by the names a player takes them under.
TEST_F(ProjectAnalysisTest, FoldersStoredRelativeAreMeasuredInTheProgramFolder)
{
    testsupport::tElsewhereFolder elsewhere;
    const QString demo = platform::ExeFolder() + "analysed/";
    Write(demo + "media/pic.jpg", QByteArray(1000, 'p'));
    Write(demo + "media/ALWAYS SEND/font.txt", QByteArray(7, 'a'));
    Write(demo + "helpers/Feedorn", QByteArray(29, 't'));
    Write(demo + "scripts/demo.vls", QByteArray(31, 'x'));
    auto* project = new tVorlaneProject(session.get());  // owned by the session
    project->name = "Relative";
    project->media = "analysed\\media\\";
    project->helpers = "analysed\\helpers\\";
    project->scripts = "analysed\\scripts\\";
    ASSERT_TRUE(project->Save());
    tVorlaneProduct page(session.get());
    page.project = project->id;
    page.pageId = "P1";
    AddMedia(page, "pic.jpg");
    ASSERT_TRUE(page.Save());

    QWidget host;
    TProjectAnalysis analysis(session.get(), &host, project->id);
    TMediaFileList list;
    analysis.ListProjectFiles(list);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.GetItem(i).RelativeName;
    names.sort();
    EXPECT_EQ(names, (QStringList{"helpers\\Feedorn", "media\\ALWAYS SEND\\font.txt", "media\\pic.jpg", "scripts\\demo.vls"}));
    EXPECT_EQ(TProjectAnalysis(session.get(), &host, project->id).TotalProjectSize(), expectedBytes);
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
}

// The project's own files (start-up, notice and out-of-order pictures, scan sound) are measured
// where the player finds them, whatever the editor's working folder holds under the same names;
// a pipe in the media folder neither holds the analysis nor counts.
TEST_F(ProjectAnalysisTest, ProjectSettingsFilesAreMeasuredWhereThePlayerFindsThem)
{
    testsupport::tElsewhereFolder elsewhere;
    const QString program = platform::ExeFolder();
    const QString demo = program + "settings/media/";
    Write(demo + "closed.png", QByteArray(101, 'o'));
    Write(demo + "sorry.png", QByteArray(103, 'n'));
    Write(demo + "still.png", QByteArray(107, 's'));
    // Not in the media folder: the player shows the program folder's.
    Write(program + "gfx/brand.png", QByteArray(109, 'b'));
    Write(program + "gfx/scan.wav", QByteArray(113, 'w'));
    for (const char* decoy : {"closed.png", "sorry.png", "still.png", "gfx/brand.png", "gfx/scan.wav",
                              "settings/media/closed.png", "settings/media/gfx/brand.png"})
        AnalysisWrite(elsewhere.Path() + "/" + decoy, QByteArray(5000, 'x'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(demo + "pipe.htm").constData(), 0600), 0);

    auto* project = new tVorlaneProject(session.get());  // owned by the session
    project->name = "Graphics";
    project->media = "settings\\media\\";
    project->startmode = 0;
    project->startstr = "gfx\\brand.png";
    project->nopagemode = 0;
    project->nopagestr = "sorry.png";
    project->stilltheremode = 0;
    project->stilltherestr = " still.png ";
    project->scansound = "gfx\\scan.wav";
    project->ooostr = "closed.png";
    ASSERT_TRUE(project->Save());
    tVorlaneProduct page(session.get());
    page.project = project->id;
    page.pageId = "P1";
    AddMedia(page, "pipe.htm");
    ASSERT_TRUE(page.Save());

    QWidget host;
    TProjectAnalysis analysis(session.get(), &host, project->id);
    TMediaFileList list;
    analysis.ListProjectFiles(list);
    QMap<QString, QString> byName;
    for (int i = 0; i < list.Count(); ++i)
        byName.insert(list.GetItem(i).RelativeName, QDir::cleanPath(QString(list.GetItem(i).FullPath).replace(u'\\', u'/')));
    const QMap<QString, QString> expected = {
        {"gfx\\brand.png", program + "gfx/brand.png"}, {"gfx\\scan.wav", program + "gfx/scan.wav"},
        {"gfx\\closed.png", demo + "closed.png"},      {"gfx\\sorry.png", demo + "sorry.png"},
        {"gfx\\still.png", demo + "still.png"},        {"media\\pipe.htm", demo + "pipe.htm"},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        ASSERT_TRUE(byName.contains(it.key())) << it.key().toStdString();
        EXPECT_EQ(byName[it.key()], QDir::cleanPath(it.value())) << it.key().toStdString();
    }
    EXPECT_EQ(byName.size(), expected.size()) << QStringList(byName.keys()).join(u' ').toStdString();
    EXPECT_EQ(TProjectAnalysis(session.get(), &host, project->id).TotalProjectSize(), expectedBytes);
}

TEST_F(ProjectAnalysisTest, AProjectNotStoredYetListsNothing)
{
    QWidget host;
    TProjectAnalysis analysis(session.get(), &host, 0);
    EXPECT_EQ(analysis.TotalProjectSize(), 0);
    TProjectAnalysis noSession(nullptr, &host, 5);
    TMediaFileList list;
    noSession.ListProjectFiles(list);
    EXPECT_EQ(list.Count(), 0);
}
