#pragma once
// A real Playnor run against a real vlndb: a program folder with its settings file, a project with
// pages and scripts stored through the model, the player started as a child process, and its log
// read back line by line. Used by the player's end-to-end tests and by its start-up benchmark.
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/DisplayItems.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "player/app/startup/RunMode.h"
#include "platform/settings/IniFile.h"
#include "platform/process/Process.h"
#include "platform/win/Atoms.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowTable.h"
#include "scripts/VorlaneScriptEngine.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/servers/VlndbServer.h"
#include "testsupport/env/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <memory>

#include <csignal>

namespace playnor_rig {

// A free loopback port for the player's trigger reader to listen on. It is chosen below the range
// the system gives out for outgoing connections and for listeners on port 0: a port of that range,
// free when looked at, may go to a connection of another test before the player listens on it.
inline quint16 FreePort()
{
    int firstGivenOut = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        firstGivenOut = QString::fromLatin1(range.readAll()).simplified().section(u' ', 0, 0).toInt();
    constexpr int kLowest = 10000;
    for (int attempt = 0; firstGivenOut > kLowest + 100 && attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(kLowest, firstGivenOut));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Sends one code to the player's TCP trigger reader, as a scanner on the network does (at this
// machine's loopback address unless another is given).
inline bool SendTrigger(quint16 port, const QByteArray& code, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(code + "\r\n");
    const bool written = socket.waitForBytesWritten(2000);
    socket.disconnectFromHost();
    return written;
}

// The opening of a TLS client's handshake (an https:// fetch's or a wss:// WebSocket's): a
// handshake record of version 3.1 holding a ClientHello, its random and ciphers binary.
inline QByteArray TlsClientHello()
{
    QByteArray hello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    for (int i = 0; i < 500; ++i)
        hello += char(i * 37);
    return hello;
}

// Connects to a port of this machine as another program's client would, sends bytes and waits
// (at most 5 s) for the other side to hang up; true when it did.
inline bool SendAsClient(quint16 port, const QByteArray& bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    QElapsedTimer waited;
    waited.start();
    while (socket.state() == QAbstractSocket::ConnectedState && waited.elapsed() < 5000)
        socket.waitForDisconnected(100);
    return socket.state() != QAbstractSocket::ConnectedState;
}

// A remote query (WM_USER+55) with its text in a global atom; answers the text of the atom that
// comes back (empty when none).
inline QString AskAtom(win::HWND to, win::WPARAM query, const QString& text = QString())
{
    const win::ATOM request = text.isEmpty() ? 0 : win::GlobalAddAtom(text);
    const win::ATOM answer = win::ATOM(win::SendMessage(to, 0x0400 + 55, query, win::LPARAM(request)));
    const QString name = answer ? win::GlobalGetAtomName(answer) : QString();
    if (answer)
        win::GlobalDeleteAtom(answer);
    return name;
}

// A whole file the test left or reads back: its bytes (empty when it cannot be read), and
// written anew.
inline QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
inline bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What the kernel says of the process: it has a handler for SIGTERM (before it does, the signal
// ends any program at once).
inline bool CatchesStopSignal(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (caught & (1ULL << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

struct LogLine {
    int code = 0;
    QString text;
};

class tPlaynorRig {
public:
    tPlaynorRig()
        : home(testsupport::MakeTempFolder(QStringLiteral("playnor"))),
          workingFolder(testsupport::MakeTempFolder(QStringLiteral("elsewhere")))
    {
        QDir().mkpath(home + QStringLiteral("/media"));
        QDir().mkpath(home + QStringLiteral("/scripts"));
#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer's shadow and quarantine count in the player's peak memory: the
        // player's restart on memory use would end runs that stay far below the limit otherwise.
        settings[QStringLiteral("MaxMem")] = QStringLiteral("4000");
#endif
    }
    ~tPlaynorRig() { StopAll(); }
    tPlaynorRig(const tPlaynorRig&) = delete;
    tPlaynorRig& operator=(const tPlaynorRig&) = delete;

    // The database server with the main schema, and a model session on it.
    bool StartDatabase(QString& error)
    {
        if (!server.Start()) {
            error = QStringLiteral("vlndb did not start");
            return false;
        }
        tSQLSession::SetDefaultPort(server.Port());
        QStringList lines;
        if (!LoadSchemaResource(QStringLiteral("VORLANESQLITE"), lines, error))
            return false;
        if (!SyncDatabaseSchema(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(),
                                QStringLiteral("vorlane"), lines, error))
            return false;
        session = std::make_unique<tVorlaneSession>(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString());
        if (!session->GetSQLSession()) {
            error = QStringLiteral("no session on vlndb");
            return false;
        }
        settings[QStringLiteral("mysqlserver")] = QStringLiteral("127.0.0.1:%1").arg(server.Port());
        return true;
    }

    // The editors' database login is fixed to this machine's standard port: the server there
    // (see VlndbServer::StartOnStandardPort), both schemas, a session on it, and the player's
    // settings naming it. portTaken is set when another program held the port and the test may
    // skip for it (never in CI, where the test fails with the error instead).
    bool StartEditorsDatabase(QString& error, bool& portTaken)
    {
        if (!server.StartOnStandardPort(error, portTaken))
            return false;
        tSQLSession::SetDefaultPort(3307);
        if (!InstallMainSchema(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(), error) ||
            !InstallLoginsSchema(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(), error))
            return false;
        session = std::make_unique<tVorlaneSession>(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString());
        settings[QStringLiteral("mysqlserver")] = QStringLiteral("127.0.0.1:3307");
        return true;
    }

    // The settings most runs share: debug lines in the log (pages shown, items built), the
    // desktop's composition left alone, and an instance limit that the players of other tests
    // running beside this one do not reach (it counts every player).
    void UseRunSettings()
    {
        settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
        settings[QStringLiteral("DisableAero")] = QStringLiteral("0");
        settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    }

    // A project whose media and scripts lie in the program folder, stored relative as the demo's
    // are; the settings file points at it.
    int MakeProject(int startMode, const QString& startText, const std::function<void(tVorlaneProject&)>& setup = {})
    {
        auto project = std::make_unique<tVorlaneProject>(session.get());
        session->UnregisterObject(project.get());
        project->isNew = true;
        project->name = QStringLiteral("End to end");
        project->guid = QStringLiteral("1-2-3-4-5-6-7-8-9-0-1-2-3");
        project->media = QStringLiteral("media\\");
        project->scripts = QStringLiteral("scripts\\");
        project->helpers = QStringLiteral("helpers\\");
        project->startmode = startMode;
        project->startstr = startText;
        project->pagenotfoundtime = 1;
        project->stilltheretime = 1;
        if (setup)
            setup(*project);
        if (!project->Save())
            return 0;
        settings[QStringLiteral("project")] = QString::number(project->id);
        return project->id;
    }

    // The database, the settings most runs share and a project that plays the script "main.vls";
    // answers the project's id, 0 (with the reason) when something did not come up.
    int StartScriptProject(QString& error)
    {
        if (!StartDatabase(error))
            return 0;
        UseRunSettings();
        const int project = MakeProject(2, QStringLiteral("main.vls"));
        if (project <= 0)
            error = QStringLiteral("the project was not saved");
        return project;
    }

    // A page of one colour with one still text; answers its row id.
    int MakePage(int projectId, const QString& key, quint32 colour, int seconds,
                 const std::function<void(tVorlaneProduct&)>& setup = {})
    {
        auto page = std::make_unique<tVorlaneProduct>(session.get());
        session->UnregisterObject(page.get());
        page->project = projectId;
        page->pageId = key;
        page->title = QStringLiteral("Page ") + key;
        page->width = 800;
        page->height = 600;
        page->time = seconds;
        page->background = QStringLiteral("colour:%1").arg(colour);
        auto text = std::make_unique<tDisplayItem>();
        text->SetItemType(itText);
        text->SetFileName(QStringLiteral("TEXT:\"Arial\",40,b,16777215:") + key);
        text->x = 50;
        text->y = 50;
        text->w = 700;
        text->h = 100;
        text->depth = 1;
        page->AddItem(std::move(text));
        if (setup)
            setup(*page);
        return page->Save() ? page->id : 0;
    }

    // A script of the project's scripts folder from words: "A B" play pages, "Sname.vls" a sub-script.
    bool WriteScript(const QString& name, const QString& words)
    {
        tVorlaneScript script;
        for (const QString& word : words.split(u' ', Qt::SkipEmptyParts)) {
            auto line = std::make_unique<TVorlaneScriptLine>();
            if (word.startsWith(u'S') && word.endsWith(QLatin1String(".vls")))
                line->SetSubScript(word.mid(1));
            else
                line->SetPageID(word);
            script.AddLine(std::move(line));
        }
        return script.SaveToFile(home + QStringLiteral("/scripts/") + name);
    }

    // vorlane.ini: the database, the project and whatever the test set in settings.
    void WriteSettings()
    {
        platform::IniFile ini(home + QStringLiteral("/vorlane.ini"));
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            ini.WriteString(QStringLiteral("Settings"), it.key(), it.value());
    }

    // Starts Playnor with the settings written; answers its process id (0 when it did not start).
    // environment adds to or overrides the player's environment.
    qint64 Start(const QStringList& arguments, const QMap<QString, QString>& environment = {})
    {
        WriteSettings();
        return StartThrough({}, arguments, environment);
    }
    // Starts Playnor, with the settings file as it stands, through a program that runs it in turn
    // (wrapper: that program and its arguments before the player's, e.g. setpriv and its options;
    // empty: the player itself). The process id stays the player's when the wrapper replaces
    // itself by it.
    qint64 StartThrough(const QStringList& wrapper, const QStringList& arguments, const QMap<QString, QString>& environment = {})
    {
        platform::StartInfo info;
        info.program = wrapper.isEmpty() ? PlayerProgram() : wrapper.first();
        info.arguments = wrapper.isEmpty() ? arguments : wrapper.mid(1) + QStringList{PlayerProgram()} + arguments;
        info.workingFolder = workingFolder;
        info.extraEnvironment = PlayerEnvironment();
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            info.extraEnvironment.insert(it.key(), it.value());
        const qint64 pid = platform::StartProcess(info);
        if (pid)
            started.push_back(pid);
        return pid;
    }

    // Runs Playnor to its end (at most timeoutMs) and answers what it wrote on standard error;
    // exitCode gets its exit code, -1 when it was still running and had to be ended.
    QString RunToEnd(const QStringList& arguments, int timeoutMs, int& exitCode)
    {
        WriteSettings();
        QProcess player;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QMap<QString, QString> extra = PlayerEnvironment();
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            environment.insert(it.key(), it.value());
        player.setProcessEnvironment(environment);
        player.setWorkingDirectory(workingFolder);
        player.start(PlayerProgram(), arguments);
        exitCode = -1;
        if (!player.waitForStarted(5000))
            return QString();
        if (player.waitForFinished(timeoutMs) && player.exitStatus() == QProcess::NormalExit)
            exitCode = player.exitCode();
        else
            player.kill();
        player.waitForFinished(2000);
        return QString::fromLocal8Bit(player.readAllStandardError());
    }

    QString PlayerProgram() const { return testsupport::BinFolder() + QStringLiteral("/Playnor"); }
    QMap<QString, QString> PlayerEnvironment() const
    {
        QMap<QString, QString> env{{QStringLiteral("VORLANE_HOME"), home},
                                   {QStringLiteral("VORLANE_MESSAGEBOX_FILE"), MessageBoxFile()}};
        // On a virtual X display when the test names one, else off screen.
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        return env;
    }

    QString MessageBoxFile() const { return home + QStringLiteral("/messageboxes.txt"); }
    QString MessageBoxes() const
    {
        QFile file(MessageBoxFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Every line of the player's logs so far, oldest first.
    QList<LogLine> Log() const { return LogIn(home); }
    // The same for a player of another program folder.
    static QList<LogLine> LogIn(const QString& programFolder)
    {
        QList<LogLine> lines;
        const QDir logs(programFolder + QStringLiteral("/logs"));
        for (const QString& name : logs.entryList({QStringLiteral("vorlane*.log")}, QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& raw : file.readAll().split('\n')) {
                // yymmdd|hhmmss|code|text|
                const QString line = QString::fromUtf8(raw).trimmed();
                const QStringList parts = line.split(u'|');
                if (parts.size() < 4 || !line.endsWith(u'|'))
                    continue;
                bool ok = false;
                const int code = parts[2].toInt(&ok);
                if (ok)
                    lines.push_back({code, parts.mid(3, parts.size() - 4).join(u'|')});
            }
        }
        return lines;
    }
    // The whole log as "code text" lines, for a failing test's message, then what became of the
    // players started here: how one ended, or where a running one's threads stand (a player that
    // hangs or dies writes nothing more to its log).
    QString LogDump() const
    {
        QString out;
        if (!testsupport::WaitGivenUp().isEmpty())
            out += QStringLiteral("-- a wait gave up: ") + testsupport::WaitGivenUp() + u'\n';
        for (const LogLine& line : Log())
            out += QString::number(line.code) + u' ' + line.text + u'\n';
        for (qint64 pid : started) {
            const int code = platform::WaitForProcess(pid, 0, false);
            if (code != -1)
                out += QStringLiteral("-- player %1 has ended, exit code %2\n").arg(pid).arg(code);
            else
                out += QStringLiteral("-- player %1 still runs; its threads:\n").arg(pid) + ThreadStacks(pid);
        }
        return out;
    }
    // Every thread's calls in a running process, read by the debugger when there is one.
    static QString ThreadStacks(qint64 pid)
    {
        QProcess gdb;
        gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                                          QStringLiteral("-ex"), QStringLiteral("thread apply all bt 30")});
        if (!gdb.waitForStarted(5000))
            return QStringLiteral("(no debugger here)\n");
        if (!gdb.waitForFinished(60000))
            gdb.kill();
        QString frames;
        for (const QString& line : QString::fromLocal8Bit(gdb.readAllStandardOutput()).split(u'\n'))
            if (line.startsWith(u'#') || line.startsWith(QLatin1String("Thread ")))
                frames += line.left(240) + u'\n';
        return frames;
    }
    QStringList Texts(int code) const
    {
        QStringList texts;
        for (const LogLine& line : Log())
            if (line.code == code)
                texts << line.text;
        return texts;
    }
    // The page keys of the "New page visible" lines, in order.
    QStringList PagesShown() const
    {
        QStringList keys;
        for (const QString& text : Texts(951)) {
            const int at = text.indexOf(QLatin1String("Barcode="));
            if (at >= 0)
                keys << text.mid(at + 8).section(u' ', 0, 0);
        }
        return keys;
    }
    // The page keys of the proof-of-play lines, in order.
    QStringList PagesPlayed() const
    {
        QStringList keys;
        for (const QString& text : Texts(751))
            keys << text.section(QChar(250), 0, 0);
        return keys;
    }

    // Every wait ends on its event: the times the tests give are multiplied by the load allowance.
    static constexpr int kLoadAllowance = testsupport::kLoadAllowance;

    // Waits (handling this program's events) until the condition holds or the time runs out; gives
    // up at once when the players have crashed or their display has gone (testsupport::tWaitGuard).
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs, int pollMs = 5)
    {
        return testsupport::WaitUntil(condition, timeoutMs * kLoadAllowance, pollMs);
    }

    // The exit code of the process once it has ended, as platform::WaitForProcess answers it.
    static int WaitExit(qint64 pid, int timeoutMs) { return platform::WaitForProcess(pid, timeoutMs * kLoadAllowance, true); }

    // The control window of the player with that process id (0 when none comes within 5 s).
    static win::HWND ControlOf(qint64 pid)
    {
        win::HWND found = 0;
        WaitFor(
            [&] {
                win::EnumWindows([&](win::HWND h) {
                    win::DWORD owner = 0;
                    win::GetWindowThreadProcessId(h, &owner);
                    if (qint64(owner) == pid && win::GetClassName(h) == QLatin1String("TMainControl"))
                        found = h;
                    return found == 0;
                });
                return found != 0;
            },
            5000);
        return found;
    }

    // Players of this program folder, the ones started here and the ones they relaunched.
    QList<qint64> RunningPlayers() const { return RunningHere(QStringLiteral("Playnor")); }
    // The programs of that name whose program folder is this one (a database server that a
    // player brought back through the service runs with the player's environment).
    QList<qint64> RunningHere(const QString& exeName) const
    {
        QList<qint64> pids;
        const QByteArray mark = "VORLANE_HOME=" + home.toLocal8Bit();
        for (const platform::ProcessEntry& p : platform::ListProcesses()) {
            if (p.exeName != exeName)
                continue;
            QFile environ(QStringLiteral("/proc/%1/environ").arg(p.pid));
            if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
                pids << p.pid;
        }
        return pids;
    }

    void StopPlayers()
    {
        for (qint64 pid : started)
            platform::TerminateProcess(pid);
        for (qint64 pid : RunningPlayers())
            platform::TerminateProcess(pid);
        for (qint64 pid : started)
            platform::WaitForProcess(pid, 2000, false);
        started.clear();
    }

    void StopAll()
    {
        StopPlayers();
        session.reset();
        server.Stop();
        // A server the player brought back through the service outlives the one started here.
        for (qint64 pid : RunningHere(QStringLiteral("vlndb")))
            platform::StopProcess(pid, 2000);
        tSQLSession::SetDefaultPort(3307);
    }

    // Everything made in the working folder the programs are started from; nothing should be.
    QStringList MadeInWorkingFolder() const
    {
        QStringList found;
        QDirIterator it(workingFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(workingFolder).relativeFilePath(it.next());
        return found;
    }

    // Why waiting on the players is over: every player started here has ended, none of this
    // program folder runs, and one of them ended by a fault's signal or because it cannot reach
    // its display. Players the test ends itself end by SIGKILL or SIGTERM, and one that exits by
    // itself otherwise may have meant to: neither gives a wait up.
    QString PlayersCrashed() const
    {
        QString crashed;
        for (qint64 pid : started) {
            if (!testsupport::ProcessEnded(pid))
                return {};
            const int code = platform::WaitForProcess(pid, 0, false);
            const int signal = code - 128;
            if (signal == SIGABRT || signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL)
                crashed = QStringLiteral("player %1 ended by signal %2").arg(pid).arg(signal);
            else if (code == kExitCodeNoDisplay)
                crashed = QStringLiteral("player %1 ended for its display (exit code %2)").arg(pid).arg(code);
        }
        if (crashed.isEmpty() || !RunningPlayers().isEmpty())
            return {};
        return crashed + QStringLiteral(" and no player of %1 runs any more (one that cannot reach its display %2 "
                                        "ends so and says why in its log; its standard error is in the test's output)")
                             .arg(home, display.isEmpty() ? QStringLiteral("(offscreen)") : display);
    }

    QString home;
    // The programs start from here, as from anywhere a person starts them: never the program
    // folder, so that a name read from the working directory shows.
    QString workingFolder;
    // The X display the player draws on (see testsupport/screen/VirtualDisplay.h); empty: offscreen.
    QString display;
    testsupport::VlndbServer server;
    std::unique_ptr<tVorlaneSession> session;
    QMap<QString, QString> settings;
    QList<qint64> started;

private:
    testsupport::tWaitGuard playersGuard_{[this] { return PlayersCrashed(); }, testsupport::tWaitGuard::Tell::Output};
};

}  // namespace playnor_rig
