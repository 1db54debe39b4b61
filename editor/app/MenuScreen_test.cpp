// The start screen against a real vlndb: the start-up run with and without user accounts, the
// remembered login, the one service restart of a server that is down, the intro's timings and
// the blends, and the project list with its commands.
#include "editor/app/MenuScreen.h"

#include "editor/app/IntroMovie.h"

#include "core/model/testdata/QueryColumn.h"
#include "core/controls/forms/VorlaneButton.h"
#include "core/controls/dialogs/frmUserLoginDialog.h"
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/FileAssociations.h"
#include "editor/library/project/ProjED.h"
#include "editor/pages/ProdListEditor.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/process/Services.h"
#include "platform/flash/ShockwaveFlash.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/fixtures/SwfWriter.h"
#include "testsupport/env/ElsewhereFolder.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/servers/VlndbServer.h"
#include "testsupport/env/WaitUntil.h"
#include "platform/win/Messages.h"
#include "text/HelperUse.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using testsupport::WaitUntil;

// Fixture that gives a test its own database server with both schemas installed, and two sessions
// of its own beside the ones the screen opens. A test writes its projects and users through those
// sessions, changes the global settings if it needs to, and only then builds a TMenuScreen, whose
// constructor already acts on them. Dialogs and message boxes block the command that opens them,
// so their answers are arranged before the command is called. Results are read both from the
// screen and, through the fixture's sessions, from the tables and the trail the commands wrote.
class MenuScreenTest : public ::testing::Test {
protected:
    // Order matters here: the server must run before its port is known, the port must be the
    // default before anything connects, and the schemas must exist before the sessions, since
    // tests add rows before a screen has had its own start-up run. A fatal failure here makes
    // googletest skip the test body but still call TearDown.
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", testsupport::MakeTempFolder("xdg").toUtf8());
        SetFileAssociationNotifier([] {});
        // EditorSettings() hands out one object for the whole process, so it is put back to its
        // defaults first. Otherwise what one test set, such as a server on another port or smooth
        // animation, would carry over into the next.
        EditorSettings() = tEditorSettings();
        EditorSettings().server = "127.0.0.1";
        EditorSettings().user = "root";
        EditorSettings().pass = "";
        // The intro holds the start-up run for seconds: only the intro's tests play it.
        EditorSettings().NewStartupAnim = false;
        home_ = platform::ExeFolder();
        // The program folder is shared by the tests, and the screen looks there for its movie and
        // for the script editor. A file left by an earlier test would change which buttons are
        // enabled, so both are cleared before a screen is built.
        QFile::remove(home_ + "Intro.swf");
        QFile::remove(home_ + "Scrivane");
        ASSERT_TRUE(server.Start());
        // The addresses below name no port, so they reach this server only through the default
        // port. It is process-wide and therefore set back in TearDown.
        tSQLSession::SetDefaultPort(server.Port());
        QString error;
        ASSERT_TRUE(InstallMainSchema("127.0.0.1", "root", "", error)) << error.toStdString();
        ASSERT_TRUE(InstallLoginsSchema("127.0.0.1", "root", "", error)) << error.toStdString();
        main_ = std::make_unique<tVorlaneSession>("127.0.0.1", "root", "", "");
        logins_ = std::make_unique<tVorlaneSession>("127.0.0.1", "root", "", "vorlanelogins");
        // The helpers pass GetSQLSession() on to records and queries, so a failed connection is
        // caught here and not in the middle of a test.
        ASSERT_NE(main_->GetSQLSession(), nullptr);
        ASSERT_NE(logins_->GetSQLSession(), nullptr);
    }
    // The screens are locals of the test bodies and are gone by now. The sessions are closed while
    // the server member still exists, and the process-wide notifier, port and environment variable
    // are put back for whatever runs next in this process.
    void TearDown() override
    {
        SetFileAssociationNotifier(nullptr);
        main_.reset();
        logins_.reset();
        tSQLSession::SetDefaultPort(3307);
        qunsetenv("XDG_DATA_HOME");
    }

    // Returns the row id, which is read only after Save. The failure check is an EXPECT because
    // googletest's fatal assertions need a function that returns void. The screen must be built or
    // run again afterwards to list the new project.
    int AddProject(const QString& name, const QString& guid = QString(), int height = 0, const QString& icon = QString())
    {
        auto* project = new tVorlaneProject(main_.get());  // the session owns it
        project->name = name;
        project->guid = guid;
        project->productheight = height;
        project->iconfile = icon;
        project->isNew = true;
        EXPECT_TRUE(project->Save());
        return project->id;
    }
    // The password is given as typed, and rights is a mask of UserRights bits joined with |. One
    // user row is enough to make the start-up run ask for a login, so a test that calls this must
    // also arrange the answer. A failed ASSERT leaves only this helper, not the calling test.
    void AddUser(const QString& name, const QString& password, quint16 rights)
    {
        tUserSettings user(logins_->GetSQLSession());
        user.Name = name;
        user.SetPassword(password);
        user.Rights = rights;
        ASSERT_TRUE(user.Save()) << user.LastError().toStdString();
    }
    // Reads through a fixture session and not through the screen, so a check made with it shows
    // what reached the database and not merely what the screen holds in memory.
    QStringList Column(tVorlaneSession& session, const QString& statement)
    {
        return QueryColumn(session.GetSQLSession(), statement);
    }
    // Keeps the order of the list, so comparing the result with a literal list checks the sorting
    // as well as the names.
    static QStringList Captions(const TMenuScreen& screen)
    {
        QStringList captions;
        for (int i = 0; i < screen.listProjects()->count(); ++i)
            captions << screen.listProjects()->item(i)->text();
        return captions;
    }
    // Shows the screen and waits for its first run to end.
    static bool ShowAndRun(TMenuScreen& screen)
    {
        // RunCount() goes up when a run begins, so it cannot tell alone that the run is over, and
        // the wait panel is also invisible before the run. Only both together mark the end. A
        // screen that closed itself can satisfy this too, because a child of a hidden window is
        // not visible; tests therefore check Terminated() separately.
        screen.show();
        return WaitUntil([&] { return screen.RunCount() >= 1 && !screen.pnlPleaseWait()->isVisible(); }, 20000);
    }
    static void Select(TMenuScreen& screen, int projectId)
    {
        // Null for a project that is not listed, for example a hidden one. The ASSERT then returns
        // from this helper only, and the test goes on without the selection.
        QListWidgetItem* item = screen.ItemOfProject(projectId);
        ASSERT_NE(item, nullptr);
        item->setSelected(true);
    }
    // Answers the next login dialog with the given user and password.
    static void AnswerLogin(const QString& name, const QString& password, int* asked)
    {
        // The watcher fires after this function has returned, hence the capture by value. The
        // counter is the exception: it is a pointer and must outlive the dialog. Call this before
        // the run that asks, because that run blocks inside the dialog.
        testsupport::WhenModalOpens(
            [=](QWidget* modal) {
                auto* login = static_cast<TfrmUserLogin*>(modal);
                if (login->pnlLoginUser()->count() == 0) {
                    // Up but still reading its user names (the watcher runs inside that query):
                    // answered once the list is there.
                    AnswerLogin(name, password, asked);
                    return;
                }
                // Counted only when the dialog is really answered. The early return above arranges
                // a new watcher without counting, so one login adds exactly one however often the
                // list was still empty.
                ++*asked;
                login->pnlLoginUser()->setCurrentText(name);
                login->pnlLoginPassword()->setText(password);
                login->btnLoginClick();
            },
            10000, "TfrmUserLogin");
    }

    // Declared before the sessions, so it is destroyed after them even where TearDown has not
    // already released them.
    testsupport::VlndbServer server;
    std::unique_ptr<tVorlaneSession> main_;
    std::unique_ptr<tVorlaneSession> logins_;
    QString home_;
};

}  // namespace

TEST_F(MenuScreenTest, WithoutUsersListsProjectsAtOnceWithEveryRight)
{
    const int alpha = AddProject("Alpha", QString(), 600);
    // The prefix and the blanks after it are not part of the caption: this row must show as
    // "Kiosk" and be sorted under K. That is why it is expected after "Default Project", although
    // it was added before it.
    AddProject("@NIMBLEGLANCE   Kiosk");
    AddProject("Default Project");
    // This row and the next carry the two guids that the screen leaves out unless it is built with
    // showHidden. Five rows are stored, so the first screen must list three and the second, at the
    // end of the test, all five.
    AddProject("System", "1-1-1-1-1-1-1-1-1-1-1-1-1");
    AddProject("Other system", "2-2-2-2-2-2-2-2-2-2-2-2-2");

    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    EXPECT_FALSE(screen.Terminated());
    EXPECT_TRUE(screen.listProjects()->isVisible());
    EXPECT_FALSE(screen.pnlHideProjectList()->isVisible());
    EXPECT_EQ(Captions(screen), (QStringList{"Alpha", "Default Project", "Kiosk"}));
    EXPECT_EQ(screen.User()->ID, 0);
    // Built without a session because it is never loaded or saved; it only supplies the full
    // rights mask to compare with.
    tUserSettings all(nullptr);
    all.GrantAllRights();
    EXPECT_EQ(screen.User()->Rights, all.Rights);
    // The equality above would also hold if both masks were empty, so two single bits are tested
    // as well.
    EXPECT_TRUE(screen.User()->Rights & UserRights::Project);
    EXPECT_TRUE(screen.User()->Rights & UserRights::Settings);
    EXPECT_EQ(screen.lblLoggedIn()->text(), "");
    EXPECT_FALSE(screen.btnLogOut()->isEnabled());
    EXPECT_TRUE(screen.btnAddProject()->isEnabled());
    EXPECT_TRUE(screen.btnSettings()->isEnabled());
    EXPECT_FALSE(screen.btnEditProject()->isEnabled()) << "nothing selected yet";

    QListWidgetItem* item = screen.ItemOfProject(alpha);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->data(TMenuScreen::RoleHeight).toInt(), 600);
    EXPECT_EQ(item->data(TMenuScreen::RoleFullName).toString(), "Alpha");
    Select(screen, alpha);
    EXPECT_TRUE(screen.btnEditProject()->isEnabled());
    EXPECT_TRUE(screen.btnDeleteProject()->isEnabled());
    EXPECT_TRUE(screen.btnPageEditor()->isEnabled());
    EXPECT_EQ(screen.btnPageEditor()->Caption(), "&Pages...");
    EXPECT_TRUE(screen.btnPreviewProject()->isEnabled());
    EXPECT_FALSE(screen.btnScriptEditor()->isEnabled()) << "no script editor in the program folder";
    // The blend is an overlay on top of the screen, so a picture taken before it ends would show a
    // mixture of the old and the new contents.
    EXPECT_TRUE(WaitUntil([&] { return !screen.FadeOverlay()->isVisible(); }, 5000)) << "the blend ends";
    testsupport::SaveScreenshot(&screen, "ardentor_start_screen");

    TMenuScreen hidden(true);
    ASSERT_TRUE(ShowAndRun(hidden));
    EXPECT_EQ(Captions(hidden), (QStringList{"Alpha", "Default Project", "Kiosk", "Other system", "System"}));
}

TEST_F(MenuScreenTest, ProjectPicturesByPrefixAndIconFile)
{
    const QString iconFile = testsupport::MakeTempFolder("icons") + "/red.png";
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(iconFile));
    const int plain = AddProject("Plain");
    const int kiosk = AddProject("@NIMBLEGLANCE Kiosk");
    const int pictured = AddProject("Pictured", QString(), 0, iconFile);
    // The path has ".gone" appended and names no file, so the row has an icon file set that cannot
    // be loaded.
    const int missing = AddProject("Missing", QString(), 0, iconFile + ".gone");

    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    // Asks for 64 by 64 pixels and compares them as images. An icon made from a pixmap is not
    // enlarged on request, so the 10 by 10 red file must have been scaled up by the screen for the
    // sample at (32, 32) to lie inside the picture.
    const auto picture = [&](int id) { return screen.ItemOfProject(id)->icon().pixmap(64, 64).toImage(); };
    EXPECT_NE(picture(plain), picture(kiosk)) << "the kiosk line has its own icon";
    EXPECT_EQ(picture(plain), picture(missing)) << "a missing icon file gives the ordinary icon";
    EXPECT_EQ(QColor(picture(pictured).pixel(32, 32)), QColor(Qt::red));
}

TEST_F(MenuScreenTest, LoginIsRememberedUntilThePasswordChangesElsewhere)
{
    const int alpha = AddProject("Alpha");
    // Bob may edit pages, scripts and projects but lacks the Settings bit, which the disabled
    // settings button below depends on. Carol has the sign-off bit alone.
    AddUser("bob", "Secret", UserRights::PageEdit | UserRights::ScriptEd | UserRights::Project);
    AddUser("carol", "pw", UserRights::SignOff);

    TMenuScreen screen(false);
    int asked = 0;
    AnswerLogin("bob", "Secret", &asked);
    ASSERT_TRUE(ShowAndRun(screen));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(screen.Terminated());
    EXPECT_EQ(screen.lblLoggedIn()->text(), "Logged In: bob");
    EXPECT_TRUE(screen.btnLogOut()->isEnabled());
    EXPECT_FALSE(screen.btnSettings()->isEnabled()) << "bob has no settings right";
    EXPECT_EQ(Captions(screen), QStringList{"Alpha"});

    // The script editor gets the user on its command line and the password in its environment.
    QFile scrivane(home_ + "Scrivane");
    // An empty file is enough: only its presence is looked for, and the runner set below takes the
    // place of starting it. It is created after the run, so the check for it has to be made at
    // selection or later for the button to become enabled.
    ASSERT_TRUE(scrivane.open(QIODevice::WriteOnly));
    scrivane.close();
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;
    // Receives exactly what would have been started and returns 0 as its exit code, so ScrEdClick
    // comes back at once and the three values can be checked after it.
    screen.SetProgramRunner([&](const QString& p, const QStringList& a, const QMap<QString, QString>& e) {
        program = p;
        arguments = a;
        environment = e;
        return 0;
    });
    Select(screen, alpha);
    EXPECT_TRUE(screen.btnScriptEditor()->isEnabled());
    screen.ScrEdClick();
    EXPECT_EQ(program, home_ + "Scrivane");
    // The fourth argument stays empty even though a password is known; the password is expected
    // under VORLANE_PASSWORD in the environment instead.
    EXPECT_EQ(arguments, (QStringList{"SCRIPT", QString::number(alpha), "bob", ""}));
    EXPECT_EQ(environment.value("VORLANE_PASSWORD"), "Secret");
    EXPECT_TRUE(screen.isVisible());

    // A later run of this process logs bob in again without asking...
    int again = 0;
    // Here the watcher is expected not to fire. If a dialog did open, it would be rejected so that
    // the test fails instead of hanging. It holds a reference to a local and gives up after 1500
    // ms.
    testsupport::WhenModalOpens([&](QWidget* modal) { ++again; static_cast<QDialog*>(modal)->reject(); }, 1500,
                                "TfrmUserLogin");
    // Called directly, the run is finished when the call returns, so the checks after it need no
    // waiting beyond that for the watcher.
    screen.SysStartupTimer();
    // A condition that is never true makes this a plain pause with a limit. 1700 ms outlasts the
    // watcher's 1500 ms; were it still active, it could reject the login dialog that the next run
    // is meant to open.
    WaitUntil([] { return false; }, 1700);  // the watcher above has given up by now
    EXPECT_EQ(again, 0);
    EXPECT_FALSE(screen.Terminated());
    EXPECT_EQ(screen.lblLoggedIn()->text(), "Logged In: bob");

    // ...until another client changed his password.
    {
        // A separate record on the fixture's session plays the other client. Saving it changes the
        // stored form of the password, which no longer matches the one the screen kept at login,
        // so the screen must ask again.
        tUserSettings other(logins_->GetSQLSession());
        ASSERT_TRUE(other.LoadByName("bob"));
        other.SetPassword("Changed");
        ASSERT_TRUE(other.Save());
    }
    // The same counter is used on purpose: it stood at 1 after the first login and was left alone
    // by the silent run, so 2 means that this run asked exactly once.
    AnswerLogin("bob", "Changed", &asked);
    screen.SysStartupTimer();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(screen.lblLoggedIn()->text(), "Logged In: bob");

    // A user with the sign-off right only signs pages off.
    TMenuScreen signOff(false);
    AnswerLogin("carol", "pw", &asked);
    ASSERT_TRUE(ShowAndRun(signOff));
    Select(signOff, alpha);
    EXPECT_TRUE(signOff.btnPageEditor()->isEnabled());
    EXPECT_EQ(signOff.btnPageEditor()->Caption(), "&Sign Off...");
    EXPECT_FALSE(signOff.btnEditProject()->isEnabled());
}

TEST_F(MenuScreenTest, CancelledLoginEndsTheProgram)
{
    AddUser("bob", "Secret", UserRights::PageEdit);
    TMenuScreen screen(false);
    // Rejecting the dialog ends the run before the projects are listed. The wait below is for
    // Terminated() because the screen hides itself in this case, which makes the wait panel no
    // sign of a finished run.
    testsupport::WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }, 10000, "TfrmUserLogin");
    screen.show();
    ASSERT_TRUE(WaitUntil([&] { return screen.Terminated(); }, 20000));
    EXPECT_FALSE(screen.isVisible());
    EXPECT_EQ(screen.listProjects()->count(), 0);
}

TEST_F(MenuScreenTest, ServerDownAtFirstIsRestartedOnceThroughItsService)
{
    AddProject("Alpha");
    // The fixture's connections are closed before their server goes away. TearDown resets them
    // again, which does nothing to an empty pointer.
    main_.reset();
    logins_.reset();
    // The server registered itself as the service with its port and data; now it is down.
    server.Stop();
    // A destructor does the clean-up because a failed ASSERT returns from the test early. The
    // object is declared before the screen, so it is destroyed after it and the service is still
    // there while the screen closes its sessions.
    struct StopAtEnd {
        ~StopAtEnd() { platform::Services::Stop("VlnDB"); }
    } stopAtEnd;
    // The process id is 0 while the service is not running. Without this check, the non-zero id
    // after the run would not prove that the screen started it.
    ASSERT_EQ(platform::Services::ProcessId("VlnDB"), 0);

    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    EXPECT_FALSE(screen.Terminated());
    EXPECT_NE(platform::Services::ProcessId("VlnDB"), 0);
    EXPECT_EQ(Captions(screen), QStringList{"Alpha"});
}

TEST_F(MenuScreenTest, UnreachableDatabaseAfterTheRestartEndsTheProgram)
{
    main_.reset();
    logins_.reset();
    server.Stop();
    platform::Services::Stop("VlnDB");
    // The screen restarts the registered service once, on its old port, which the settings no
    // longer name: the server stays out of reach. What the restart starts must not outlive the
    // test, or it keeps the test's output open.
    struct StopAtEnd {
        ~StopAtEnd() { platform::Services::Stop("VlnDB"); }
    } stopAtEnd;
    // The port given with the address takes precedence over the default port. The restarted
    // service listens on its old port, so a connection to port 1 still fails after the restart.
    EditorSettings().server = "127.0.0.1:1";
    testsupport::MessageBoxAnswerer answers;
    TMenuScreen screen(false);
    screen.show();
    // Longer than the 20 seconds used elsewhere, since the run has to fail, restart the service
    // and fail once more before it gives up.
    ASSERT_TRUE(WaitUntil([&] { return screen.Terminated(); }, 30000));
    ASSERT_FALSE(answers.Asked().isEmpty());
    // Which step meets the dead server first depends on whether the schema checks connect.
    const QString caption = answers.Asked().first().caption;
    EXPECT_TRUE(caption == "Consistency Check Failed" || caption == "Database Error [1]") << caption.toStdString();
}

TEST_F(MenuScreenTest, RunStartsSoonAfterShowWithoutAPlayableIntro)
{
    // Without a movie (it cannot be written beside the program), with a movie that is none, with
    // one too old and with the intro switched off. The screen writes its own movie over one of
    // another size: these are of the size of that one.
    struct Case {
        const char* what;
        QByteArray movie;
        bool animation;
    };
    const qsizetype size = IntroMovieBytes().size();
    // Pads with zero bytes up to the size of the carried movie and does not cut a longer one. With
    // its own length, the broken or old movie would be replaced by the carried one and the case
    // would test a playable intro.
    const auto sized = [size](QByteArray movie) { return movie.leftJustified(size, '\0'); };
    const QByteArray old = testsupport::SwfWriter(QSize(80, 60), 12, 7).Background(Qt::blue).ShowFrame().Bytes();
    const QByteArray good = testsupport::SwfWriter(QSize(80, 60), 12, 8).Background(Qt::blue).ShowFrame().Bytes();
    const Case cases[] = {
        {"no movie", QByteArray(), true},
        {"broken movie", sized("not a movie at all"), true},
        {"version 7", sized(old), true},
        {"intro off", good, false},
    };
    for (const Case& c : cases) {
        QFile::remove(home_ + "Intro.swf");
        // The case before may have left either a file or a folder at this path. The line above
        // removes only a file and this one only a folder, so both are needed before the next case
        // can put its own there.
        QDir(home_ + "Intro.swf").removeRecursively();
        if (c.movie.isEmpty()) {
            // A folder with the movie's name makes it impossible to open a file there for writing,
            // so the screen can neither find a movie nor write its own.
            ASSERT_TRUE(QDir().mkpath(home_ + "Intro.swf"));
        } else {
            QFile f(home_ + "Intro.swf");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.movie);
        }
        EditorSettings().NewStartupAnim = c.animation;
        TMenuScreen screen(false);
        ASSERT_TRUE(ShowAndRun(screen)) << c.what;
        EXPECT_EQ(screen.IntroControl(), nullptr) << c.what;
        // The lower bound shows that the run came from a short timer after the first show and not
        // from inside it. The upper bound lies well below the six seconds an intro would hold it
        // back.
        EXPECT_GE(screen.LastRunStartMs(), 40) << c.what;
        EXPECT_LT(screen.LastRunStartMs(), 3000) << c.what;
    }
    QDir(home_ + "Intro.swf").removeRecursively();
}

// The screen writes the movie it carries beside the program and plays it.
TEST_F(MenuScreenTest, TheCarriedIntroIsWrittenBesideTheProgramAndPlayed)
{
    // Must be set before the screen is built: the file is read below, before show(), so the
    // constructor alone has to have written it.
    EditorSettings().NewStartupAnim = true;
    TMenuScreen screen(false);
    QFile written(home_ + "Intro.swf");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), IntroMovieBytes());
    ASSERT_NE(screen.IntroControl(), nullptr);
    screen.show();
    EXPECT_TRUE(screen.PanelIntro()->isVisible());
    EXPECT_EQ(screen.IntroControl()->Movie(), home_ + "Intro.swf");
}

TEST_F(MenuScreenTest, IntroHoldsTheRunUntilItCallsOrSixSecondsPass)
{
    EditorSettings().NewStartupAnim = true;
    const QByteArray movie = testsupport::SwfWriter(QSize(80, 60), 12, 8).Background(Qt::blue).ShowFrame().Bytes();
    QFile f(home_ + "Intro.swf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(movie);
    f.close();
    TMenuScreen screen(false);
    ASSERT_NE(screen.IntroControl(), nullptr);
    screen.show();
    EXPECT_TRUE(screen.PanelIntro()->isVisible());
    EXPECT_TRUE(screen.SysStartup()->isActive());
    // The timer is already running and acts as the latest start. Just after show() more than five
    // of its six seconds must be left, while no run has begun.
    EXPECT_GT(screen.SysStartup()->remainingTime(), 5000);
    EXPECT_EQ(screen.RunCount(), 0);
    // The movie's FSCommand starts the run at once; after it the movie keeps a strip at the top
    // and can start no other run.
    vln::flash::TShockwaveFlash* intro = screen.IntroControl();
    // Calling an empty std::function throws, so its presence is asserted first. The handler is
    // then called directly, which makes the moment of the start independent of what the movie
    // itself does.
    ASSERT_TRUE(intro->OnFSCommand);
    intro->OnFSCommand(*intro, "start", "");
    ASSERT_TRUE(WaitUntil([&] { return screen.RunCount() == 1 && !screen.pnlPleaseWait()->isVisible(); }, 20000));
    // Below five seconds the run can only have come from the call, because the timer alone would
    // have started it at about six.
    EXPECT_LT(screen.LastRunStartMs(), 5000);
    EXPECT_EQ(screen.PanelIntro()->height(), 136);
    // All three ways to another run are closed: both handlers are empty and the timer is stopped.
    // A movie that goes on playing in the strip could otherwise log in and list the projects a
    // second time.
    EXPECT_FALSE(intro->OnFSCommand);
    EXPECT_FALSE(intro->OnFlashCall);
    EXPECT_FALSE(screen.SysStartup()->isActive());
}

TEST_F(MenuScreenTest, BlendsOnlyWithSmoothAnimation)
{
    for (bool smooth : {false, true}) {
        EditorSettings().SmoothAnim = smooth;
        TMenuScreen screen(false);
        ASSERT_TRUE(ShowAndRun(screen));
        EXPECT_EQ(screen.FadeCount() > 0, smooth) << smooth;
        // Holds for both settings: a prepared fade must have been used up or dropped by the end of
        // the run, also when nothing was blended.
        EXPECT_FALSE(screen.FadePrepared()) << smooth;
        screen.GrabAndGray();
        EXPECT_TRUE(screen.GreyOverlay()->isVisible());
        const QImage grey = screen.GreyOverlay()->grab().toImage();
        // One pixel from the middle is taken as a sample; equal red, green and blue mean that it
        // has no colour left.
        const QColor sample = grey.pixelColor(grey.width() / 2, grey.height() / 2);
        EXPECT_TRUE(sample.red() == sample.green() && sample.green() == sample.blue());
        screen.HideGreyOverlay();
        EXPECT_FALSE(screen.GreyOverlay()->isVisible());
    }
}

TEST_F(MenuScreenTest, AddProjectMakesItsRowFoldersAndTrailLine)
{
    AddProject("Alpha");
    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    // The command below returns only after the dialog has closed and the new start-up run is over,
    // so the dialog has to be answered from this watcher.
    testsupport::WhenModalOpens(
        [](QWidget* modal) {
            auto* editor = static_cast<TProjectEditor*>(modal);
            editor->txtName->setText("Harbour");
            editor->btnOKClick();
        },
        60000, "TProjectEditor");
    screen.btnAddClick();
    EXPECT_EQ(screen.RunCount(), 2) << "the run lists the projects again";
    EXPECT_EQ(Captions(screen), (QStringList{"Alpha", "Harbour"}));
    EXPECT_FALSE(screen.GreyOverlay()->isVisible());
    const QString guid = Column(*main_, "select guid from projects where name=\"Harbour\"").value(0);
    // value(0) gives an empty string when the row is missing, so this stops the test there. Going
    // on with an empty guid would look for the folders directly under the program folder.
    ASSERT_EQ(guid.size(), 26);
    for (const char* folder : {"media", "scripts", "helpers"})
        EXPECT_TRUE(QDir(home_ + guid + "/" + folder).exists()) << folder;
    // The folder is named after the guid and not after the project, and the media path is stored
    // in full with a slash at the end.
    EXPECT_EQ(Column(*main_, "select media from projects where name=\"Harbour\"").value(0), home_ + guid + "/media/");
    EXPECT_TRUE(Column(*logins_, "select message from trail").contains("Project added with name Harbour"));

    // Cancelled: nothing is added.
    testsupport::WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }, 60000, "TProjectEditor");
    screen.btnAddClick();
    // Alpha and Harbour make 2; a cancelled dialog that had still saved its project would make 3.
    EXPECT_EQ(Column(*main_, "select count(*) from projects").value(0), "2");
    EXPECT_FALSE(screen.GreyOverlay()->isVisible());
}

TEST_F(MenuScreenTest, EditRefreshesTheItemAndCancelReloadsTheProject)
{
    const int alpha = AddProject("Alpha", QString(), 600);
    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    Select(screen, alpha);
    testsupport::WhenModalOpens(
        [](QWidget* modal) {
            auto* editor = static_cast<TProjectEditor*>(modal);
            editor->txtName->setText("Alpha Two");
            editor->spnHeight->setValue(720);
            // Qt emits editingFinished when the user presses Return or leaves the field, not on
            // setValue, so the signal is sent by hand for the editor to take over the 720.
            emit editor->spnHeight->editingFinished();
            editor->btnOKClick();
        },
        60000, "TProjectEditor");
    screen.btnEditClick();
    QListWidgetItem* item = screen.ItemOfProject(alpha);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Alpha Two");
    EXPECT_EQ(item->data(TMenuScreen::RoleHeight).toInt(), 720);
    EXPECT_EQ(Column(*main_, "select productheight from projects").value(0), "720");

    testsupport::WhenModalOpens(
        [](QWidget* modal) {
            // The name is typed and then abandoned. Both the project object held by the list and
            // the caption must show the saved name afterwards, not the typed one. The item pointer
            // from above is used again, so an edit must refresh the item in place and not rebuild
            // the list.
            auto* editor = static_cast<TProjectEditor*>(modal);
            editor->txtName->setText("Dropped");
            editor->reject();
        },
        60000, "TProjectEditor");
    screen.btnEditClick();
    EXPECT_EQ(screen.SelectedProject()->name, "Alpha Two");
    EXPECT_EQ(item->text(), "Alpha Two");
}

// The project editor opened from the menu sizes the project's own files (out-of-order picture,
// scan sound) where the player finds them, whatever the editor's working folder holds.
TEST_F(MenuScreenTest, TheProjectSizeDoesNotDependOnTheWorkingFolder)
{
    // Creates the folders on the way and reports success only if the whole length was written,
    // since a short file would change the sum that is checked.
    const auto write = [](const QString& path, qsizetype bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes;
    };
    // The two real files are 1048576 and 524288 bytes, which is 1.5 times 1048576 and gives the
    // "1.500 Megabytes" expected below.
    ASSERT_TRUE(write(home_ + "sized/media/closed.png", 1048576));
    ASSERT_TRUE(write(home_ + "gfx/ding.wav", 1048576 / 2));
    testsupport::tElsewhereFolder elsewhere;
    // The decoys have the same relative names as in the project but are seven times 1048576 bytes
    // each. Taking one of them by mistake would give 7.5 or 8, and taking both would give 14, so
    // no mix-up can come out as 1.500.
    for (const char* decoy : {"closed.png", "gfx/ding.wav"})
        ASSERT_TRUE(write(elsewhere.Path() + "/" + decoy, 7 * 1048576));
    auto* project = new tVorlaneProject(main_.get());  // the session owns it
    project->name = "Sized";
    // Path and sound are stored with backslashes and relative to the program folder, so the size
    // is right only if the separators are converted and the program folder is put in front.
    project->media = "sized\\media\\";
    project->ooostr = "closed.png";
    project->scansound = "gfx\\ding.wav";
    project->checkprojectsize = true;
    project->projectsize = 10;
    project->isNew = true;
    ASSERT_TRUE(project->Save());
    const int id = project->id;

    testsupport::MessageBoxAnswerer answers;  // a size over the limit would be warned of
    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    Select(screen, id);
    QString shown;
    testsupport::WhenModalOpens(
        [&shown](QWidget* modal) {
            auto* editor = static_cast<TProjectEditor*>(modal);
            // The size arrives some time after the dialog has opened, and the label says "N/A"
            // until then. The wait runs inside the open dialog, which is rejected only after the
            // text has been copied.
            WaitUntil([&] { return editor->lblCurrentSize->text() != "N/A"; }, 20000);
            shown = editor->lblCurrentSize->text();
            editor->reject();
        },
        60000, "TProjectEditor");
    screen.btnEditClick();
    EXPECT_EQ(shown.toStdString(), "1.500 Megabytes");
    EXPECT_TRUE(answers.Asked().isEmpty());
}

TEST_F(MenuScreenTest, DeleteAsksAndProtectsTheDefaultProject)
{
    const int alpha = AddProject("Alpha");
    const int beta = AddProject("Beta");
    // Blanks around the name and unusual capitals are deliberate: the protection has to recognise
    // the default project regardless of both.
    const int standard = AddProject("  default PROJECT ");
    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    {
        // OK is the answer here too, yet the project must stay: the single box is the refusal
        // itself, and no question follows it that the OK could confirm.
        testsupport::MessageBoxAnswerer answers({platform::IDOK});
        Select(screen, standard);
        screen.btnDeleteClick();
        ASSERT_EQ(answers.Asked().size(), 1);
        EXPECT_EQ(answers.Asked()[0].text, "The default project cannot be deleted.");
    }
    {
        testsupport::MessageBoxAnswerer answers({platform::IDCANCEL});
        Select(screen, beta);
        screen.btnDeleteClick();
        ASSERT_EQ(answers.Asked().size(), 1);
        EXPECT_EQ(answers.Asked()[0].caption, "Delete Project?");
    }
    EXPECT_NE(screen.ItemOfProject(beta), nullptr);
    {
        testsupport::MessageBoxAnswerer answers({platform::IDOK});
        Select(screen, alpha);
        screen.btnDeleteClick();
    }
    EXPECT_EQ(screen.ItemOfProject(alpha), nullptr);
    // The leading blanks were stored as given and sort before "Beta"; without them the default
    // project would come second.
    EXPECT_EQ(Column(*main_, "select name from projects order by name"), (QStringList{"  default PROJECT ", "Beta"}));
    EXPECT_TRUE(screen.isEnabled());
    EXPECT_TRUE(Column(*logins_, "select message from trail").contains("Project Alpha deleted!"));
}

TEST_F(MenuScreenTest, PagesOpenThePageListEditorAndScriptsSayWhenMissing)
{
    const int alpha = AddProject("Alpha");
    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    Select(screen, alpha);
    QString title, header;
    // Starts as the opposite of what is expected, as does screenHidden. If the editor never
    // opened, the checks below would fail instead of passing on an initial value.
    bool signOff = true;
    bool screenHidden = false;
    // Copies what is to be checked while the editor is still open and then closes it, which lets
    // the blocked command return. The visibility of the screen has to be read here as well,
    // because it is shown again when the command ends.
    const auto closeEditor = [&](QWidget* modal) {
        auto* editor = static_cast<TProdListEditor*>(modal);
        title = editor->windowTitle();
        header = editor->HeaderCaption();
        signOff = editor->SignOffMode;
        screenHidden = !screen.isVisible();
        editor->close();
    };
    testsupport::WhenModalOpens(closeEditor, 10000, "TProdListEditor");
    screen.btnPageEditorClick();
    EXPECT_EQ(title, "Page Selector for Project: Alpha");
    EXPECT_EQ(header, "Page List");
    EXPECT_FALSE(signOff);
    EXPECT_TRUE(screenHidden);
    EXPECT_TRUE(screen.isVisible());
    // Cleared so that the second check cannot pass on the title left by the first opening.
    title.clear();
    testsupport::WhenModalOpens(closeEditor, 10000, "TProdListEditor");
    screen.listProjectsDblClick();  // nobody logged in: the pages command
    EXPECT_EQ(title, "Page Selector for Project: Alpha");
    // Without user accounts the trail goes to user 0.
    EXPECT_TRUE(Column(*logins_, "select message from trail").contains("Exiting Page Editor from Project Alpha"));

    testsupport::MessageBoxAnswerer answers;
    screen.ScrEdClick();  // no script editor in the program folder
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].text, "The script editor was not found. It was looked for at:\r\n" + home_ + "Scrivane");
}

// The page list editor has the project's own feed helper while it is open, and only then: a helper
// left running would fetch its feeds for nobody, and answer the next project's designer.
TEST_F(MenuScreenTest, PagesRunTheProjectsFeedHelperOnlyWhileOpen)
{
    const QString helpers = testsupport::MakeTempFolder("menuhelpers") + "/";
    // Links the real helper into a folder of the project's own, so its running state depends on
    // this project's helpers path.
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + "/Feedorn", helpers + "Feedorn"));
    auto* project = new tVorlaneProject(main_.get());  // the session owns it
    project->name = "Fed";
    project->helpers = helpers;
    project->isNew = true;
    ASSERT_TRUE(project->Save());
    // If a helper were already running, seeing one while the editor is open would prove nothing.
    ASSERT_FALSE(tRSSInterface::HelperRunning());
    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    Select(screen, project->id);
    bool runningWhileOpen = false;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            runningWhileOpen = tRSSInterface::HelperRunning();
            modal->close();
        },
        10000, "TProdListEditor");
    screen.btnPageEditorClick();
    EXPECT_TRUE(runningWhileOpen);
    // The helper is a separate process and needs time to end after the editor has closed, so its
    // end is waited for and not checked at once.
    EXPECT_TRUE(testsupport::WaitUnderLoad([] { return !tRSSInterface::HelperRunning(); }, 10000))
        << "the feed helper outlived the page list editor";
    // Whatever a failure left: a quit that names no program ends it whoever uses it.
    win::PostMessage(tRSSInterface::HelperWindow(), HelperQuitMessage(), 0, 0);
}

TEST_F(MenuScreenTest, SignOffUsersGetTheEditorInSignOffMode)
{
    const int alpha = AddProject("Alpha");
    AddUser("carol", "pw", UserRights::SignOff);
    TMenuScreen screen(false);
    int asked = 0;
    AnswerLogin("carol", "pw", &asked);
    ASSERT_TRUE(ShowAndRun(screen));
    Select(screen, alpha);
    EXPECT_EQ(screen.btnPageEditor()->Caption(), "&Sign Off...");
    QString header;
    // Starts as false, the reverse of the pages test, so that only a value read from the open
    // editor can satisfy the check.
    bool signOff = false;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* editor = static_cast<TProdListEditor*>(modal);
            header = editor->HeaderCaption();
            signOff = editor->SignOffMode;
            editor->close();
        },
        10000, "TProdListEditor");
    screen.btnPageEditorClick();
    EXPECT_TRUE(signOff);
    EXPECT_EQ(header, "Content Signing Manager");
    const QStringList trail = Column(*logins_, "select message from trail where section=\"SIGNOFF\"");
    // Exactly these two lines may stand under SIGNOFF, one from before the editor opened and one
    // from after it closed.
    EXPECT_EQ(trail, (QStringList{"Entering Page Sign-Off with Project Alpha", "Exiting Page Sign-Off with Project Alpha"}));
}

// The preview's waiting window gives the player its handle, so that the player can say when it
// is up; a handle of 0 would leave the editor waiting without word.
TEST_F(MenuScreenTest, PreviewHandsThePlayerTheWaitingWindow)
{
    const int alpha = AddProject("Alpha");
    const QString player = home_ + "Playnor";
    // QFile::link does not replace an existing file, so a leftover player has to go first.
    QFile::remove(player);
    ASSERT_TRUE(QFile::link(QStringLiteral(VLN_PREVIEW_PEER), player));
    // Notes from an earlier run would otherwise be read as the result of this one if the player
    // did not start.
    QFile::remove(home_ + "previewpeer.txt");
    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    Select(screen, alpha);
    // Returns after the player has exited, so its notes can be opened straight away.
    screen.btnPreviewClick();
    QFile notes(home_ + "previewpeer.txt");
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    // The first line of the notes holds the arguments joined by "|", for example PROJECT, the
    // project id and the window handle. Trimming removes the line end, which would otherwise stick
    // to the last part.
    const QStringList arguments = QString::fromUtf8(notes.readLine()).trimmed().split('|');
    // Removed before the assertion that may leave the test, so that a failure leaves no player in
    // the program folder.
    QFile::remove(player);
    ASSERT_EQ(arguments.size(), 3) << arguments.join(' ').toStdString();
    EXPECT_EQ(arguments[0], "PROJECT");
    EXPECT_EQ(arguments[1], QString::number(alpha));
    // toUInt gives 0 for text that is not a number, so a garbled handle fails here just as a zero
    // does.
    EXPECT_NE(arguments[2].toUInt(), 0u) << "the waiting window's handle";
    EXPECT_TRUE(screen.isVisible());
    EXPECT_TRUE(Column(*logins_, "select message from trail").contains("Preview for project Alpha exited"));
}

// A double-click on "Your Projects" switches between icons and a report with columns.
TEST_F(MenuScreenTest, ProjectsLabelTogglesTheReportView)
{
    const int alpha = AddProject("Alpha", "GUID-A", 600);
    const int beta = AddProject("Beta");
    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    // Beta is chosen while the icons show and is the second row in the report, so the later check
    // on row 1 cannot be met by a mere default to the first row.
    Select(screen, beta);
    QTest::mouseDClick(screen.lblProjects(), Qt::LeftButton);
    ASSERT_TRUE(screen.ReportView());
    QTreeWidget* report = screen.listProjectsReport();
    EXPECT_TRUE(report->isVisible());
    EXPECT_FALSE(screen.listProjects()->isVisible());
    ASSERT_EQ(report->topLevelItemCount(), 2);
    QStringList headers;
    for (int c = 0; c < report->columnCount(); ++c)
        headers << report->headerItem()->text(c);
    EXPECT_EQ(headers, (QStringList{"Project Name", "Project ID", "GUID", "Default Width", "Default Height", "Notes"}));
    // The report keeps the order of the list: Alpha is row 0 and Beta row 1. Its height is in
    // column 4, counted from 0.
    const QTreeWidgetItem* first = report->topLevelItem(0);
    EXPECT_EQ(first->text(0), "Alpha");
    EXPECT_EQ(first->text(1), QString::number(alpha));
    EXPECT_EQ(first->text(2), "GUID-A");
    EXPECT_EQ(first->text(4), "600");
    EXPECT_EQ(first->icon(0).availableSizes().value(0, QSize(16, 16)), QSize(16, 16));
    EXPECT_TRUE(report->topLevelItem(1)->isSelected()) << "the selection carries over";
    // Choosing a row chooses the project for the commands.
    report->setCurrentItem(report->topLevelItem(0));
    EXPECT_EQ(screen.SelectedProject()->id, alpha);
    WaitUntil([&] { return !screen.FadeOverlay()->isVisible(); }, 5000);  // the blend has run
    testsupport::SaveScreenshot(&screen, "StartScreenReport");
    QTest::mouseDClick(screen.lblProjects(), Qt::LeftButton);
    EXPECT_FALSE(screen.ReportView());
    EXPECT_TRUE(screen.listProjects()->isVisible());
    EXPECT_FALSE(report->isVisible());
    // The choice made in the report must carry back as well: Beta was selected before the switch,
    // so Alpha here can only come from the report.
    EXPECT_EQ(screen.SelectedProject()->id, alpha);
    WaitUntil([&] { return !screen.FadeOverlay()->isVisible(); }, 5000);
    testsupport::SaveScreenshot(&screen, "StartScreenIcons");
}

namespace {

// Averages the HSL lightness, 0 for black to 255 for white, over an area that must lie inside the
// picture. QRect's bottom and right are the last row and column within it, hence <=: a rectangle
// of height 10 at 0 ends at 9. A black and a white pixel give 127.5, and an empty area gives 0
// without dividing.
double MeanLightness(const QImage& picture, const QRect& area)
{
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++n)
            sum += QColor(picture.pixel(x, y)).lightness();
    return n ? sum / n : 0;
}

}  // namespace

// Commands that cannot run look it: their buttons are darker than the ones that can. Every
// button shows its whole face and the rows keep clear of the window's bottom edge.
TEST_F(MenuScreenTest, DisabledCommandsLookDisabledAndTheButtonRowsFitTheWindow)
{
    AddProject("Alpha");
    TMenuScreen screen(false);
    ASSERT_TRUE(ShowAndRun(screen));
    // With no selection, Edit has nothing to act on while Add stays available, which gives one
    // disabled and one enabled button in the same picture.
    screen.listProjects()->clearSelection();
    ASSERT_TRUE(screen.btnAddProject()->isEnabled());
    ASSERT_FALSE(screen.btnEditProject()->isEnabled());
    WaitUntil([] { return false; }, 400);  // the blends have run
    const QImage picture = screen.grab().toImage();
    // Maps the button into the coordinates of the picture and takes 4 pixels off each side, so
    // that edges and background do not count. A button of 100 by 48 is measured over 92 by 40.
    const auto face = [&](QWidget* b) { return QRect(b->mapTo(&screen, QPoint(0, 0)), b->size()).adjusted(4, 4, -4, -4); };
    const double enabled = MeanLightness(picture, face(screen.btnAddProject()));
    const double disabled = MeanLightness(picture, face(screen.btnEditProject()));
    // The disabled face must be at least clearly darker, not just different: with an enabled mean
    // of 100 it has to stay under 70.
    EXPECT_LT(disabled, enabled * 0.7) << "disabled " << disabled << ", enabled " << enabled;
    for (QWidget* b : std::initializer_list<QWidget*>{screen.btnPageEditor(), screen.btnAddProject(), screen.btnLogOut()}) {
        EXPECT_GE(b->height(), 48) << b->objectName().toStdString();
        EXPECT_LE(b->mapTo(&screen, QPoint(0, b->height())).y(), screen.height() - 8) << b->objectName().toStdString();
    }
    testsupport::SaveScreenshot(&screen, "StartScreenButtons");
}

// A drag on the strip along the top or the bottom edge sizes the screen from that edge: the other
// edge stays, the width is fixed and the height never goes below 600.
TEST_F(MenuScreenTest, TheTopAndBottomStripsSizeTheScreen)
{
    TMenuScreen screen(false);
    screen.setGeometry(100, 100, 800, 700);
    screen.show();
    struct Drag {
        const char* what;
        bool top;
        int dy;
        QRect after;
    };
    // Each case starts at y 100 with a height of 700, so the bottom edge is at 800. Dragging the
    // bottom up by 400 would leave 300 and stops at 600. Dragging the top down by 300 would leave
    // 400; the height again stops at 600, and since the bottom stays at 800 the top ends at 200
    // and not at 400.
    const Drag drags[] = {
        {"bottom down", false, 100, QRect(100, 100, 800, 800)},
        {"bottom up past the least height", false, -400, QRect(100, 100, 800, 600)},
        {"top up", true, -50, QRect(100, 50, 800, 750)},
        {"top down past the least height", true, 300, QRect(100, 200, 800, 600)},
    };
    for (const Drag& d : drags) {
        // Puts the starting size back, so the cases do not build on each other.
        screen.setGeometry(100, 100, 800, 700);
        QWidget* strip = d.top ? screen.TopSizingStrip() : screen.BottomSizingStrip();
        ASSERT_TRUE(strip->isVisible()) << d.what;
        EXPECT_EQ(strip->width(), screen.width()) << d.what;
        EXPECT_EQ(strip->mapTo(&screen, QPoint(0, d.top ? 0 : strip->height())).y(), d.top ? 0 : screen.height()) << d.what;
        const QPoint local(400, 1);
        // Taken before the drag, while the strip is still in its place. The strip moves along with
        // its edge, so the global positions are the ones that stay correct through the whole drag.
        const QPoint from = strip->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &press);
        const QPoint to = from + QPoint(0, d.dy);
        // In Qt a move event names no button of its own and reports the one held down in the set
        // of buttons; the release below is the other way round.
        QMouseEvent move(QEvent::MouseMove, QPointF(local + QPoint(0, d.dy)), QPointF(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(strip, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local + QPoint(0, d.dy)), QPointF(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &release);
        EXPECT_EQ(screen.geometry(), d.after) << d.what;
        // The buttons stay at the bottom and the list fills the height above them.
        const int buttonsBottom = screen.btnLogOut()->mapTo(&screen, QPoint(0, screen.btnLogOut()->height())).y();
        EXPECT_EQ(buttonsBottom, d.after.height() - 8) << d.what;
        // With this check and the next, the list must end within a band above the two rows of 48
        // pixels. At a height of 800 the buttons end at 792, so the list's last row has to lie
        // above 696 and below 666 on the screen, that is, between those two values.
        EXPECT_LT(screen.listProjects()->geometry().bottom(), buttonsBottom - 2 * 48) << d.what;
        EXPECT_GT(screen.listProjects()->geometry().bottom(), buttonsBottom - 2 * 48 - 30) << d.what;
    }
}
