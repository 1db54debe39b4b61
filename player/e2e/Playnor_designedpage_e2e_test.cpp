// A page made in the real editor as a person makes it, then played by the real player: Ardentor
// opened with EDITPAGE on a virtual screen, a picture dropped onto the designer and a text box
// drawn, both moved, the page saved; Playnor then shows the picture and the text where the
// designer put them. Skipped without Xvfb or xdotool, or when the editor's port 3307 is taken.
#include "player/e2e/PlaynorXvfbFixture.h"

#include "core/model/base/DatabaseSyncDBEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

using playnor_rig::tPlaynorRig;
using testsupport::tVirtualDisplay;

class DesignedPageE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tVirtualDisplay::Available() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        // The editor logs in on this machine's standard port.
        if (!rig.server.Start(3307))
            GTEST_SKIP() << "port 3307 is taken";
        tSQLSession::SetDefaultPort(3307);
        QString error;
        ASSERT_TRUE(InstallMainSchema(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(), error))
            << error.toStdString();
        ASSERT_TRUE(InstallLoginsSchema(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(), error))
            << error.toStdString();
        rig.session = std::make_unique<tVorlaneSession>(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString());
        rig.settings[QStringLiteral("mysqlserver")] = QStringLiteral("127.0.0.1:3307");
        rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
        rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
        ASSERT_TRUE(display.Start(1024, 768));
        rig.display = display.Display();
    }
    void TearDown() override
    {
        for (QProcess* p : {&editor, &source}) {
            p->kill();
            p->waitForFinished(3000);
        }
        rig.StopPlayers();
    }

    QString XDo(const QStringList& arguments)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.Display());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(15000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    QString Window(const QString& name)
    {
        QString id;
        tPlaynorRig::WaitFor([&] {
            id = XDo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name}).section(u'\n', 0, 0);
            return !id.isEmpty();
        }, 30000, 100);
        return id;
    }
    QPoint WindowAt(const QString& id)
    {
        const QString geometry = XDo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        return QPoint(geometry.section(QStringLiteral("X="), 1).section(u'\n', 0, 0).toInt(),
                      geometry.section(QStringLiteral("Y="), 1).section(u'\n', 0, 0).toInt());
    }
    // A press, moves in steps and a release, as a hand drags.
    void DragOnScreen(QPoint from, QPoint to)
    {
        QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int i = 1; i <= 8; ++i) {
            const QPoint p = from + (to - from) * i / 8;
            args << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove") << QString::number(p.x())
                 << QString::number(p.y());
        }
        args << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1")
             << QStringLiteral("sleep") << QStringLiteral("0.5");
        XDo(args);
    }
    void ClickOnScreen(QPoint at)
    {
        XDo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
             QStringLiteral("0.3"), QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.5")});
    }
    QStringList ItemRows(int pageRow)
    {
        QStringList rows;
        auto r = rig.session->GetSQLSession()->Query(QStringLiteral("select filename,x,y,w,h from dispitem where prodid=") +
                                                     QString::number(pageRow) + QStringLiteral(" order by depth"));
        for (qint64 row = 0; r && row < r->RowCount(); ++row) {
            r->SetRow(row);
            rows << QStringLiteral("%1 %2,%3 %4x%5")
                        .arg(r->FieldByIndex(0).section(u':', -1), r->FieldByIndex(1), r->FieldByIndex(2), r->FieldByIndex(3),
                             r->FieldByIndex(4));
        }
        return rows;
    }

    tVirtualDisplay display;
    tPlaynorRig rig;
    QProcess editor, source;
};

TEST_F(DesignedPageE2E, APictureAndATextPlacedInTheDesignerPlayWhereTheyWerePut)
{
    const QString media = rig.home + QStringLiteral("/media/");
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"), [&](tVorlaneProject& p) { p.media = media; });
    ASSERT_GT(project, 0);
    const int pageRow = rig.MakePage(project, QStringLiteral("DESIGNED"), 0xFFFFFF, 120, [](tVorlaneProduct& p) {
        p.ClearItems();
        p.width = 1024;
        p.height = 768;
    });
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("DESIGNED")));
    // The picture comes from outside the project, as from a file manager.
    const QString outside = testsupport::MakeTempFolder(QStringLiteral("outside"));
    QImage red(240, 160, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(outside + QStringLiteral("/poster.png")));
    // The Toolbox keeps all its panels as tabs: on this small screen the panels that float on a
    // first start would lie over the page where the test drags.
    {
        QFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[editor]\nmediaposundocked=0\nmediaundocked=0\n");
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORLANE_HOME"), rig.home);
    env.insert(QStringLiteral("VORLANE_REGISTRY"), rig.home + QStringLiteral("/registry"));
    env.insert(QStringLiteral("VORLANE_MESSAGEBOX_FILE"), rig.home + QStringLiteral("/editorboxes.txt"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), rig.home + QStringLiteral("/xdg"));
    env.insert(QStringLiteral("DISPLAY"), display.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    editor.setProcessEnvironment(env);
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    editor.start(testsupport::BinFolder() + QStringLiteral("/Ardentor"),
                 {QStringLiteral("EDITPAGE"), QString::number(project), QString::number(pageRow), QString(), QString()});
    ASSERT_TRUE(editor.waitForStarted(10000));
    const QString designer = Window(QStringLiteral("Vorlane Page Designer"));
    ASSERT_FALSE(designer.isEmpty());
    const QString toolbox = Window(QStringLiteral("Toolbox"));
    ASSERT_FALSE(toolbox.isEmpty());
    QThread::sleep(1);
    // The page starts 22 pixels right of and below the window's corner, past the rulers.
    const QPoint page = WindowAt(designer) + QPoint(22, 22);
    const QPoint tools = WindowAt(toolbox);

    // Drop the picture: it lands at the page's corner at its own size, selected.
    source.setProcessEnvironment(env);
    source.start(testsupport::BinFolder() + QStringLiteral("/../tests/vln_dragsource"),
                 {QStringLiteral("60"), QStringLiteral("660"), outside + QStringLiteral("/poster.png")});
    ASSERT_TRUE(source.waitForStarted(10000));
    ASSERT_FALSE(Window(QStringLiteral("Drag Source")).isEmpty());
    QThread::sleep(1);
    DragOnScreen(QPoint(120, 700), page + QPoint(400, 300));
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return QFile::exists(media + QStringLiteral("poster.png")); }, 10000, 100))
        << "the drop did not arrive";
    source.kill();
    source.waitForFinished(3000);
    QThread::sleep(1);
    // Move it by its middle, 300 right and 250 down.
    DragOnScreen(page + QPoint(120, 80), page + QPoint(420, 330));
    // The text box tool (second in the first row of tools, below the heading), then a box drawn
    // and moved.
    ClickOnScreen(tools + QPoint(111, 43));
    DragOnScreen(page + QPoint(40, 500), page + QPoint(340, 580));
    DragOnScreen(page + QPoint(190, 540), page + QPoint(240, 560));
    display.Screen().save(testsupport::BinFolder() + QStringLiteral("/../screenshots/designed_page_editor.png"));
    // OK (below the three rows of tools) saves the page and ends the editor.
    ClickOnScreen(tools + QPoint(36, 145));
    ASSERT_TRUE(editor.waitForFinished(30000));
    EXPECT_EQ(editor.exitCode(), 0);
    EXPECT_EQ(ItemRows(pageRow), (QStringList{"poster.png 300,250 240x160", "New Text Box 90,520 300x80"}));

    // The player plays the page: red where the picture went, the text box with its words where the
    // text went, white elsewhere.
    // The editor made the program folder's "Logs"; the player's log lies where the rig reads it.
    QDir().mkpath(rig.home + QStringLiteral("/logs"));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("DESIGNED")); }, 60000, 100))
        << rig.LogDump().toStdString();
    QThread::sleep(3);
    const QImage frame = display.Screen();
    ASSERT_FALSE(frame.isNull());
    frame.save(testsupport::BinFolder() + QStringLiteral("/../screenshots/designed_page_played.png"));
    const QColor inPicture(frame.pixel(300 + 120, 250 + 80));
    EXPECT_GT(inPicture.red(), 200);
    EXPECT_LT(inPicture.green(), 60);
    EXPECT_EQ(QColor(frame.pixel(300 + 120, 250 - 20)), QColor(Qt::white));
    int dark = 0;
    for (int y = 520; y < 600; ++y)
        for (int x = 90; x < 390; ++x)
            dark += qGray(frame.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 100) << "no text box";
    // The words themselves: light letters on the box's dark ground, in its top line.
    int letters = 0;
    for (int y = 520; y < 550; ++y)
        for (int x = 90; x < 390; ++x)
            letters += qGray(frame.pixel(x, y)) > 160 ? 1 : 0;
    EXPECT_GT(letters, 60) << "no words in the text's box";
    int darkOutside = 0;
    for (int y = 620; y < 700; ++y)
        for (int x = 90; x < 390; ++x)
            darkOutside += qGray(frame.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_EQ(darkOutside, 0);
}

}  // namespace
