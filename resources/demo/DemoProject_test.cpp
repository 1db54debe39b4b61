// The demo made on a real server: what the player needs is there (project, pages, items whose
// media exist, the start-up script and vorlane.ini), and a second run replaces the project.
#include "resources/demo/DemoProject.h"

#include "core/model/VorlaneProduct.h"
#include "core/model/VorlaneProject.h"
#include "core/model/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/imaging/GifDecoder.h"
#include "platform/imaging/Jpeg.h"
#include "player/AppSettings.h"
#include "player/PlayerHost.h"
#include "player/VorlaneForm.h"
#include "resources/demo/DemoMedia.h"
#include "scripts/VorlaneScriptEngine.h"
#include "testsupport/TestEnv.h"
#include "testsupport/VlndbServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

namespace {

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        // The player finds the project's folders beside its program.
        settings.programFolder = platform::ExeFolder();
        settings.port = server.Port();
    }
    void TearDown() override { tSQLSession::SetDefaultPort(3307); }

    QStringList Column(tVorlaneSession& session, const QString& statement)
    {
        QStringList values;
        auto r = session.GetSQLSession()->Query(statement);
        EXPECT_NE(r, nullptr) << statement.toStdString();
        for (qint64 row = 0; r && row < r->RowCount(); ++row) {
            r->SetRow(row);
            values << r->FieldByIndex(0);
        }
        return values;
    }

    testsupport::VlndbServer server;
    demo::DemoSettings settings;
};

TEST_F(DemoTest, MakesTheProjectItsPagesAndThePlayerSettings)
{
    demo::DemoProject made;
    QString error;
    ASSERT_TRUE(demo::MakeDemoProject(settings, made, error)) << error.toStdString();
    EXPECT_EQ(made.pageKeys, QStringList({"morning", "afternoon", "evening", "weekend", "gallery"}));

    tVorlaneSession session(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString());
    ASSERT_NE(session.GetSQLSession(), nullptr);
    const auto owned = session.TakeOver(new tVorlaneProject(&session));
    const tVorlaneProject& project = *owned;
    ASSERT_TRUE(owned->Load(made.projectId));
    EXPECT_EQ(project.name, "Vorlane Demo");
    EXPECT_EQ(project.startmode, 2);
    EXPECT_EQ(project.startstr, "demo.vls");
    const QString media = ProjectFolderPath(project.media);
    EXPECT_EQ(media, made.mediaFolder);
    EXPECT_TRUE(QFile::exists(platform::ResolveUnder(ProjectFolderPath(project.scripts), project.startstr)));

    const auto pages = session.TakeOver(session.GetProductList(made.projectId));
    ASSERT_EQ(pages->Count(), 5);
    int gifs = 0, shapes = 0, texts = 0, pictures = 0;
    for (int i = 0; i < pages->Count(); ++i) {
        const tVorlaneProduct* page = pages->GetItem(i);
        SCOPED_TRACE(page->pageId.toStdString());
        EXPECT_GE(page->time, 5);
        EXPECT_LE(page->time, 8);
        EXPECT_GT(page->transin, 0);
        EXPECT_FALSE(platform::LoadPicture(platform::ResolveUnder(media, page->background)).isNull());
        for (int j = 0; j < page->ItemCount(); ++j) {
            const tDisplayItem* item = page->GetItem(j);
            if (item->GetItemType() == itText) {
                ++texts;
                EXPECT_FALSE(item->GetText().isEmpty());
                continue;
            }
            const int kind = item->GetMediaKind();
            if (kind == 8) {
                ++shapes;
                continue;
            }
            ASSERT_TRUE(kind == 1 || kind == 9) << item->filename.toStdString();
            const QString path = platform::ResolveUnder(media, item->GetMediaFileName());
            ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
            if (kind == 9) {
                ++gifs;
                EXPECT_EQ(item->loopCount, 0) << "an animation plays for as long as its page";
            } else {
                ++pictures;
            }
        }
    }
    EXPECT_GE(texts, 10);
    EXPECT_GE(shapes, 8);
    EXPECT_GE(gifs, 6);
    EXPECT_GE(pictures, 4);

    platform::IniFile ini(settings.programFolder + QStringLiteral("vorlane.ini"));
    EXPECT_EQ(ini.ReadInteger("Settings", "project", 0), made.projectId);
    EXPECT_EQ(ini.ReadString("Settings", "mysqlserver", ""), QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    EXPECT_EQ(ini.ReadString("Settings", "mysqluser", ""), "root");
}

TEST_F(DemoTest, ASecondRunReplacesTheProjectInsteadOfAddingOne)
{
    demo::DemoProject first, second;
    QString error;
    ASSERT_TRUE(demo::MakeDemoProject(settings, first, error)) << error.toStdString();
    ASSERT_TRUE(demo::MakeDemoProject(settings, second, error)) << error.toStdString();
    EXPECT_EQ(second.projectId, first.projectId);

    tVorlaneSession session(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString());
    ASSERT_NE(session.GetSQLSession(), nullptr);
    EXPECT_EQ(Column(session, "select count(*) from projects where name=\"Vorlane Demo\""), QStringList{"1"});
    EXPECT_EQ(Column(session, "select count(*) from products"), QStringList{"5"});
    const QString items = Column(session, "select count(*) from dispitem").value(0);
    ASSERT_TRUE(demo::MakeDemoProject(settings, second, error)) << error.toStdString();
    EXPECT_EQ(Column(session, "select count(*) from dispitem").value(0), items) << "old items are removed";
}

// Every page built by the player's page form: no item fails to show, and the page is not blank.
TEST_F(DemoTest, EveryPageShowsOnThePlayersPageFormWithoutErrors)
{
    demo::DemoProject made;
    QString error;
    ASSERT_TRUE(demo::MakeDemoProject(settings, made, error)) << error.toStdString();
    tVorlaneSession session(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString());
    ASSERT_NE(session.GetSQLSession(), nullptr);
    QStringList errors;
    tPageFormHost host;
    host.Log = [&](int code, const QString& text) {
        if (code == 885)
            errors << text;
    };
    host.LogVerbose = host.LogDebug = [](int, const QString&) {};
    host.PostToControl = [](quint32) {};
    host.QueueBarcode = [](const QString&) {};
    host.Clock = [] { return qint64(100000); };
    tSettingsValues values;
    const auto project = session.TakeOver(new tVorlaneProject(&session));
    ASSERT_TRUE(project->Load(made.projectId));
    for (const QString& key : made.pageKeys) {
        SCOPED_TRACE(key.toStdString());
        tVorlaneProduct* page = session.LoadProductByKey(key, made.projectId);
        ASSERT_NE(page, nullptr);
        TVorlaneFrm form(host, values);
        form.resize(960, 540);
        form.SetMediaFolder(ProjectFolderPath(project->media));
        form.SetProduct(session.TakeOver(page));
        form.ShowPage();
        EXPECT_FALSE(form.LoadErrorSeenAtShow());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        const QImage shot = form.grab().toImage();
        if (!qEnvironmentVariableIsEmpty("VORLANE_DEMO_SHOTS"))
            shot.save(qEnvironmentVariable("VORLANE_DEMO_SHOTS") + u'/' + key + QStringLiteral(".png"));
        EXPECT_NE(shot.pixel(480, 270), shot.pixel(10, 10)) << "the page is not one plain colour";
        form.StopMedia(true, true);
        form.FreeMedia();
    }
}

// The rules of the start-up script at a few moments of a week (2024-01-01 was a Monday).
TEST_F(DemoTest, TheStartupScriptPicksPagesByDayAndTime)
{
    demo::DemoProject made;
    QString error;
    ASSERT_TRUE(demo::MakeDemoProject(settings, made, error)) << error.toStdString();
    tVorlaneScript script;
    ASSERT_TRUE(script.LoadFromFile(made.scriptFile));

    auto active = [&](const QDateTime& when) {
        QStringList keys;
        for (int i = 0; i < script.Count(); ++i)
            if (IsLineActive(*script.GetLine(i), true, when))
                keys << script.GetLine(i)->GetPageID();
        return keys;
    };
    const struct {
        QDateTime when;
        QStringList keys;
    } cases[] = {
        {QDateTime(QDate(2024, 1, 1), QTime(9, 0)), {"morning", "gallery"}},
        {QDateTime(QDate(2024, 1, 2), QTime(11, 59)), {"morning", "gallery"}},
        {QDateTime(QDate(2024, 1, 3), QTime(12, 0)), {"afternoon", "gallery"}},
        {QDateTime(QDate(2024, 1, 4), QTime(18, 30)), {"evening", "gallery"}},
        {QDateTime(QDate(2024, 1, 5), QTime(3, 15)), {"evening", "gallery"}},
        {QDateTime(QDate(2024, 1, 6), QTime(9, 0)), {"weekend", "gallery"}},
        {QDateTime(QDate(2024, 1, 7), QTime(23, 45)), {"weekend", "gallery"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(active(c.when), c.keys) << c.when.toString(Qt::ISODate).toStdString();
}

TEST(DemoMedia, PicturesLoadAndAnimationsMoveOnASeeThroughGround)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("media"));
    QString error;
    ASSERT_TRUE(demo::WriteDemoMedia(folder, error)) << error.toStdString();
    for (const QString& name : demo::DemoMediaFiles()) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder + u'/' + name;
        if (!name.endsWith(".gif")) {
            EXPECT_FALSE(platform::LoadPicture(path).isNull());
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        platform::GifPicture gif;
        ASSERT_TRUE(platform::DecodeGif(file.readAll(), gif));
        EXPECT_EQ(gif.loopCount, 0);
        ASSERT_GE(gif.frames.size(), 8u);
        EXPECT_TRUE(gif.frames[0].hasTransparency);
        EXPECT_NE(gif.frames[0].image, gif.frames[1].image) << "the frames differ";
        EXPECT_EQ(qAlpha(gif.frames[0].image.pixel(0, 0)), 0) << "the corner lets the page show through";
    }
}

}  // namespace
