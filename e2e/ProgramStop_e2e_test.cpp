// A stop signal (what a logout or a service stop sends) to the real editor, script editor and
// feed helper: each ends as its window's close ends it, with its close's exit status and in
// bounded time, takes every process it started with it (the web engine's included), leaves its
// files whole and says in its log that it was stopped. Skipped without Xvfb or xdotool, or when
// the editors' port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/win/WindowTable.h"
#include "testsupport/servers/FeedHelperRun.h"
#include "text/CopyDataReceivingWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <signal.h>

namespace {

using playnor_rig::tPlaynorRig;

QByteArray ProcEntry(qint64 pid, const char* entry)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every process below pid (children, their children...), by id and command name, read from /proc.
QMap<qint64, QString> Descendants(qint64 pid)
{
    QMap<qint64, qint64> parentOf;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = entry.toLongLong(&number);
        if (!number)
            continue;
        const QByteArray stat = ProcEntry(id, "stat");
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parentOf[id] = fields[1].toLongLong();
    }
    QMap<qint64, QString> found;
    QList<qint64> parents{pid};
    while (!parents.isEmpty()) {
        const qint64 parent = parents.takeFirst();
        for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it)
            if (it.value() == parent && !found.contains(it.key())) {
                found.insert(it.key(), QString::fromLocal8Bit(ProcEntry(it.key(), "comm").trimmed()));
                parents << it.key();
            }
    }
    return found;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

enum class tProgram { Ardentor, Scrivane, Feedorn };

struct tStopCase {
    const char* name;
    tProgram program;
    QStringList children;   // command names of processes that must run below it before the stop
    const char* log;        // its log file in the program folder ("*": any of logs/)
    const char* stopLine;   // what its log says of the stop
    const char* endLine;    // what its log says last, as after a close ("": nothing more)
    const char* written;    // a file its run writes or keeps, and a line it must hold whole
    const char* writtenLine;
};

const tStopCase kCases[] = {
    // Its intro movie runs in the web engine; "Pages..." starts the project's feed helper.
    {"Ardentor", tProgram::Ardentor, {QStringLiteral("QtWebEngineProc"), QStringLiteral("Feedorn")}, "logs/Ardentor.log",
     "Ardentor was asked to stop by the system: it closes", "Ardentor ended", "vorlane_editor.ini", "ShowWelcomeScreen=0"},
    // Its close writes the scripts' groups file.
    {"Scrivane", tProgram::Scrivane, {}, "logs/Scrivane.log", "Scrivane was asked to stop by the system: it closes",
     "Scrivane ended", "scripts/scripts.sfs",
     "folder=\"-1\">main.vls</name>"},
    {"Feedorn", tProgram::Feedorn, {}, "*", "The system asked the helper to stop: it closes", "", "RSSMediaList.ini",
     "Name=Headlines"},
};

class ProgramStopE2E : public playnor_rig::tArdentorXvfbFixture, public ::testing::WithParamInterface<tStopCase> {
protected:
    void TearDown() override
    {
        feeds.Stop();
        if (scriptEditor.state() != QProcess::NotRunning) {
            scriptEditor.kill();
            scriptEditor.waitForFinished(5000);
        }
        tArdentorXvfbFixture::TearDown();
        for (const qint64 pid : watched.keys())
            ::kill(pid_t(pid), SIGKILL);
    }

    // Starts the case's program as a person (or the editor) does, and waits until what it starts
    // runs; its process id.
    qint64 Start(const tStopCase& c)
    {
        switch (c.program) {
        case tProgram::Ardentor: {
            // The intro plays (no welcome screen to click away); the project has its feed helper.
            QFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
            if (!ini.open(QIODevice::WriteOnly) || ini.write("[editing]\nShowWelcomeScreen=0\n") <= 0)
                return 0;
            ini.close();
            if (MakeEmptyPage(QStringLiteral("A"), 0x0000FF) <= 0 || !QDir().mkpath(rig.home + QStringLiteral("/helpers")) ||
                !QFile::link(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")))
                return 0;
            QRect start;
            StartAtTheStartScreen(start);
            if (HasFatalFailure())
                return 0;
            // The intro may still take the first click on the list while it ends: once more then.
            if (OpenPageListOfFirstProject(start).isEmpty() && OpenPageListOfFirstProject(start).isEmpty()) {
                SaveScreen(QStringLiteral("stop_Ardentor_no_page_list"));
                ADD_FAILURE() << "the page list did not show";
                return 0;
            }
            return editor.processId();
        }
        case tProgram::Scrivane: {
            if (MakeEmptyPage(QStringLiteral("A"), 0x0000FF) <= 0)
                return 0;
            rig.WriteSettings();
            QProcessEnvironment env = EditorEnvironment();
            env.insert(QStringLiteral("VORLANE_PASSWORD"), QString());
            scriptEditor.setProcessEnvironment(env);
            scriptEditor.setProcessChannelMode(QProcess::ForwardedChannels);
            scriptEditor.setWorkingDirectory(rig.workingFolder);
            scriptEditor.start(testsupport::BinFolder() + QStringLiteral("/Scrivane"),
                               {QStringLiteral("SCRIPT"), QString::number(project), QStringLiteral("someone"), QString()});
            if (!scriptEditor.waitForStarted(10000) || Window(QStringLiteral("Vorlane Script Editor")).isEmpty())
                return 0;
            WaitForStillScreen();
            return scriptEditor.processId();
        }
        case tProgram::Feedorn:
            if (!feeds.Start({{4, QStringLiteral("Headlines"), 3}},
                             [] { return win::FindWindow(QStringLiteral("TfrmFeedorn"), QStringLiteral("Feedorn")) != 0; }))
                return 0;
            return feeds.Pid();
        }
        return 0;
    }

    // The program folder of the case's program: the helper runs in the test's own.
    QString Folder(const tStopCase& c) const
    {
        return c.program == tProgram::Feedorn ? platform::ExeFolder() : rig.home + u'/';
    }

    QString LogText(const tStopCase& c) const
    {
        if (QString(QLatin1String(c.log)) != QStringLiteral("*"))
            return ReadText(Folder(c) + QLatin1String(c.log));
        // The helper logs beside the player it serves (the registered player folder) or its own.
        QString all;
        for (const QString& folder : {Folder(c), rig.home + u'/', platform::IncludeTrailingSlash(GetPlayerFolder())})
            for (const QFileInfo& f : QDir(folder + QStringLiteral("logs")).entryInfoList(QDir::Files))
                all += f.filePath() + QStringLiteral(":\n") + ReadText(f.filePath());
        return all;
    }

    QProcess scriptEditor;
    testsupport::FeedHelperRun feeds;
    QMap<qint64, QString> watched;
};

TEST_P(ProgramStopE2E, AStopSignalEndsTheProgramAsItsCloseDoesWithEverythingItStarted)
{
    const tStopCase& c = GetParam();
    const qint64 pid = Start(c);
    if (HasFatalFailure())
        return;
    ASSERT_GT(pid, 0) << "the program did not start as the test needs it";
    // What it started runs below it.
    for (const QString& child : c.children)
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return Descendants(pid).values().contains(child); }, 60000, 200))
            << child.toStdString() << " does not run below " << c.name;
    watched = Descendants(pid);
    SaveScreen(QStringLiteral("stop_%1_before").arg(QLatin1String(c.name)));

    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    // Its close's exit status, in a bound that holds on a loaded machine.
    QProcess* own = c.program == tProgram::Ardentor ? &editor : c.program == tProgram::Scrivane ? &scriptEditor : nullptr;
    if (own) {
        editorWatch.Disarm();
        ASSERT_TRUE(own->state() == QProcess::NotRunning || own->waitForFinished(20000 * tPlaynorRig::kLoadAllowance))
            << c.name << " still runs after the stop signal";
        EXPECT_EQ(own->exitStatus(), QProcess::NormalExit) << "ended by the signal, not by its close";
        EXPECT_EQ(own->exitCode(), 0);
    } else {
        EXPECT_EQ(platform::WaitForProcess(pid, 20000 * tPlaynorRig::kLoadAllowance, false), 0)
            << "ended by the signal (143), not by its close, or still runs";
    }
    // Nothing it started outlives it.
    for (auto it = watched.cbegin(); it != watched.cend(); ++it) {
        const qint64 child = it.key();
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return !platform::IsProcessRunning(child); }, 10000 * tPlaynorRig::kLoadAllowance, 100))
            << it.value().toStdString() << " (" << child << ") outlived " << c.name;
    }
    // Its log says it was stopped, then ends as after a close.
    const QString log = LogText(c);
    const qsizetype stop = log.indexOf(QLatin1String(c.stopLine));
    EXPECT_GE(stop, 0) << log.toStdString();
    if (*c.endLine) {
        EXPECT_GT(log.indexOf(QLatin1String(c.endLine), stop), stop) << log.toStdString();
    }
    // Its file is whole.
    const QString written = ReadText(Folder(c) + QLatin1String(c.written));
    EXPECT_TRUE(written.contains(QLatin1String(c.writtenLine))) << c.written << ":\n" << written.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramStopE2E, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tStopCase>& info) { return std::string(info.param.name); });

// The welcome screen where nothing can open the manual (no opener and no browser on the path):
// "Quickstart Guide" and "View Manual" each say so in a box, and the editor's log keeps each box
// with its caption, text and answer.
class WelcomeManualE2E : public playnor_rig::tArdentorXvfbFixture {};

TEST_F(WelcomeManualE2E, TheManualButtonsSayInABoxWhenNothingCanOpenTheManual)
{
    programEnvironment[QStringLiteral("PATH")] = rig.home + QStringLiteral("/no-programs");
    programEnvironment[QStringLiteral("BROWSER")] = QString();
    programEnvironment[QStringLiteral("DEFAULT_BROWSER")] = QString();
    StartEditorWithoutArguments();
    if (HasFatalFailure())
        return;
    const QString welcome = Window(QStringLiteral("^Welcome$"));
    ASSERT_FALSE(welcome.isEmpty()) << "the welcome screen did not show";
    WaitForStillScreen();
    // The two buttons below "Use Vorlane", from the window's corner (its border, the header).
    const struct {
        const char* name;
        QPoint at;
        const char* page;
    } buttons[] = {{"Quickstart Guide", QPoint(4 + 90 + 64, 4 + 110 + 135 + 24), "https://www.vorlane.example/quickstart/"},
                   {"View Manual", QPoint(4 + 233 + 64, 4 + 110 + 135 + 24), "https://www.vorlane.example/manual/"}};
    QString expectedBoxes;
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        ClickOnScreen(WindowAt(welcome) + b.at);
        const QString text = QStringLiteral("No program on this computer can open the page \"%1\". Open it in a web browser.")
                                 .arg(QLatin1String(b.page));
        expectedBoxes += QStringLiteral("Information|") + text + u'\n';
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return EditorMessages() == expectedBoxes; }, 10000)) << EditorMessages().toStdString();
        EXPECT_TRUE(tPlaynorRig::WaitFor(
            [&] {
                return ReadText(rig.home + QStringLiteral("/logs/Ardentor.log"))
                    .contains(QStringLiteral("Message box \"Information\": ") + text + QStringLiteral(" (answer: OK)"));
            },
            10000))
            << ReadText(rig.home + QStringLiteral("/logs/Ardentor.log")).toStdString();
    }
}

}  // namespace
