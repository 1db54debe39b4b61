// "Edit..." on a page line, from the script edit form through the real line editor to the real
// page editor: with user accounts the page editor checks the user's name and password again, so
// the password the user logged in with must reach it (in its environment, never on its command
// line), and a refusal must be told to the user rather than pass for an edit.
#include "scripteditor/scriptform/ScriptEdit.h"

#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "platform/files/Paths.h"
#include "platform/gui/MessageBox.h"
#include "platform/process/Process.h"
#include "platform/win/WindowTable.h"
#include "e2e/PlaynorRig.h"
#include "scripteditor/ProductPageLookup.h"
#include "scripteditor/lines/ScrLinEd.h"
#include "scripteditor/scriptform/ScriptGrid.h"
#include "scripts/DurationCalculator.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using playnor_rig::tPlaynorRig;

QByteArray ReadWhole(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page editor this test started, or 0.
qint64 PageEditorProcess()
{
    for (const platform::ProcessEntry& entry : platform::ListProcesses()) {
        if (entry.exeName == QLatin1String("Ardentor") && entry.arguments.value(1) == QLatin1String("EDITPAGE")
            && platform::InThisSession(entry.pid))
            return entry.pid;
    }
    return 0;
}

TEST(ScriptEditPageEditor, EditOnAPageLineOpensThePageEditorWithTheUsersPasswordOrSaysWhyNot)
{
    tPlaynorRig rig;
    QString error;
    bool portTaken = false;
    const bool started = rig.StartEditorsDatabase(error, portTaken);
    if (portTaken)
        GTEST_SKIP() << error.toStdString();
    ASSERT_TRUE(started) << error.toStdString();
    const int projectId = rig.MakeProject(1, QStringLiteral("main.vls"));
    ASSERT_GT(projectId, 0);
    const int pageRow = rig.MakePage(projectId, QStringLiteral("A"), 0x00FF00, 10);
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));

    tVorlaneSession logins(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(), QStringLiteral("vorlanelogins"));
    {
        tUserSettings account(logins.GetSQLSession());
        account.Name = QStringLiteral("ann");
        account.SetPassword(QStringLiteral("s3cret"));
        account.Rights = UserRights::ScriptEd | UserRights::PageEdit;
        ASSERT_TRUE(account.Save());
    }
    tUserSettings user(logins.GetSQLSession());
    ASSERT_TRUE(user.LoadByName(QStringLiteral("ann")));

    // The page editor is found beside this program; its own message boxes are written down, not
    // shown. It is started through a script that notes its command line and environment before it
    // becomes the real editor, since an editor that refuses the password may end before a look at
    // the process table finds it.
    const QString noted = rig.home + QStringLiteral("/editorstart");
    const QString starter = platform::ExeFolder() + QStringLiteral("Ardentor");
    QFile::remove(starter);
    {
        QFile script(starter);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/bash\n"
                     "printf '%s\\0' \"$0\" \"$@\" > '" + QFile::encodeName(noted) + ".cmdline'\n"
                     "cat /proc/$$/environ > '" + QFile::encodeName(noted) + ".environ'\n"
                     "exec -a \"$0\" '" + QFile::encodeName(testsupport::BinFolder()) + "/Ardentor' \"$@\"\n");
        ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }
    const QString editorBoxes = rig.home + QStringLiteral("/editorboxes.txt");
    qputenv("VORLANE_MESSAGEBOX_FILE", QFile::encodeName(editorBoxes));
    struct Unset {
        ~Unset() { qunsetenv("VORLANE_MESSAGEBOX_FILE"); }
    } unset;

    auto* project = new tVorlaneProject(rig.session.get());  // the session frees it
    ASSERT_TRUE(project->Load(projectId));
    tVorlaneProductList* pages = rig.session->GetProductList(projectId);
    ASSERT_NE(pages, nullptr);
    const QString scripts = rig.home + QStringLiteral("/scripts/");
    tProductPageLookup lookup(pages);
    TProjectDurationManager durations(scripts, &lookup);

    const struct {
        const char* what;
        QString password;
        bool opens;
    } cases[] = {{"the password the user logged in with", QStringLiteral("s3cret"), true},
                 {"a password the page editor refuses", QStringLiteral("guess"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptEdit form;
        ASSERT_TRUE(form.Open({&durations, project, pages, &user, c.password}, scripts + QStringLiteral("main.vls"),
                              nullptr, true));
        form.vtSchedules()->SelectRows({0});

        // While the line editor waits for the page editor: its designer window, then its end.
        QFile::remove(noted + QStringLiteral(".cmdline"));
        QFile::remove(noted + QStringLiteral(".environ"));
        qint64 pid = 0;
        bool designerShown = false;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!pid)
                pid = PageEditorProcess();
            if (pid && win::FindWindow(QStringLiteral("TProductEditor"), QString()) != 0) {
                designerShown = true;
                platform::TerminateProcess(pid);  // as a person closing it would, for this test
                watch.stop();
            }
        });
        testsupport::MessageBoxAnswerer answers;
        bool edited = false;
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* editor = qobject_cast<TScrLineEdit*>(modal);
                ASSERT_NE(editor, nullptr);
                editor->LookUp();
                ASSERT_TRUE(editor->EdScr()->isEnabled());
                watch.start();
                editor->EdScr()->click();  // waits for the page editor to end
                watch.stop();
                edited = true;
                editor->btnCancel()->click();
            },
            10000, "TScrLineEdit");
        form.EditLineClick();
        ASSERT_TRUE(edited);
        const QByteArray commandLine = ReadWhole(noted + QStringLiteral(".cmdline"));
        const QByteArray environment = ReadWhole(noted + QStringLiteral(".environ"));
        ASSERT_FALSE(commandLine.isEmpty()) << "the page editor did not start";
        // The password travels in the environment only.
        EXPECT_FALSE(commandLine.contains(c.password.toUtf8()));
        EXPECT_EQ(commandLine.split('\0').mid(1, 3),
                  (QList<QByteArray>{"EDITPAGE", QByteArray::number(projectId), QByteArray::number(pageRow)}));
        EXPECT_TRUE(environment.split('\0').contains("VORLANE_PASSWORD=" + c.password.toUtf8()));
        EXPECT_EQ(designerShown, c.opens) << "the page designer's window";
        if (c.opens) {
            EXPECT_TRUE(answers.Asked().isEmpty());
        } else {
            ASSERT_EQ(answers.Asked().size(), 1);
            EXPECT_EQ(answers.Asked()[0].caption, "Error");
            EXPECT_TRUE(answers.Asked()[0].text.contains("did not accept your user name and password"))
                << answers.Asked()[0].text.toStdString();
        }
        EXPECT_FALSE(QFile::exists(editorBoxes)) << "the page editor showed a message of its own";
        form.SaveClick();
    }
}

}  // namespace
