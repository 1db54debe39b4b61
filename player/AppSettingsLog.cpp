// The front door of all logging in the player: the log file, the start-up's status, the debug
// window and the remote debugging session (part of tAppSettings, see AppSettings.h).
#include "player/AppSettings.h"


#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

// ---- logging ----

void tAppSettings::EnableLogging()
{
    if (loggingEnabled)
        return;
    loggingEnabled = true;
    // Errors found before logging began are written now, each with the time it happened.
    std::vector<PendingLine> lines;
    lines.swap(pending);
    for (const PendingLine& line : lines)
        if (line.level <= logginglevel)
            LogAt(line.code, line.text, line.utc);
}

std::vector<tAppSettings::PendingLine>& tAppSettings::StartupLines()
{
    static std::vector<PendingLine> lines;
    return lines;
}

void tAppSettings::KeepStartupLine(int code, const QString& text, int level)
{
    if (tAppSettings* settings = AppSettings()) {
        // The settings exist: the line goes their way, kept while the log is not yet open.
        if (settings->loggingEnabled || !settings->OnOwnThread()) {
            if (level <= settings->logginglevel)
                settings->Log(code, text);
            return;
        }
        settings->pending.push_back({code, text, UtcTime(), level});
        return;
    }
    StartupLines().push_back({code, text, UtcTime(), level});
}

bool tAppSettings::OnOwnThread() const
{
    return !context || QThread::currentThread() == context->thread();
}

void tAppSettings::RouteLine(int code, const QString& text, const QDateTime* given)
{
    if (!OnOwnThread()) {
        RouteLineFromThread(code, text, given ? *given : UtcTime(), given != nullptr);
        return;
    }
    if (!loggingEnabled) {
        // Ordinary start-up lines are dropped until the first load is done, but the errors of
        // the database check, the project load, the trigger and start-up exceptions are kept.
        if (code == 0 || code == 30 || code == 50 || code == 902)
            pending.push_back({code, text, given ? *given : UtcTime()});
        return;
    }
    if (LogFile) {
        if (given)
            LogFile->Log(code, text, true, *given);
        else
            LogFile->Log(code, text);
    }
    ShowLine(code, text, given ? *given : UtcTime(), !given);
}

void tAppSettings::RouteLineFromThread(int code, const QString& text, const QDateTime& utc, bool timeGiven)
{
    // The file takes a line from any thread at once: the user-interface thread may be the one
    // that hangs, and the page watchdog writes its line just before it ends the process. What
    // shows or sends lines (the start-up's status, the debug window, the remote session) lives on
    // the user-interface thread and takes the line there.
    const bool written = loggingEnabled && LogFile;
    if (written) {
        if (timeGiven)
            LogFile->Log(code, text, true, utc);
        else
            LogFile->Log(code, text);
    }
    QMetaObject::invokeMethod(
        context.get(),
        [this, code, text, utc, timeGiven, written] {
            if (written)
                ShowLine(code, text, utc, !timeGiven);
            else
                RouteLine(code, text, timeGiven ? &utc : nullptr);
        },
        Qt::QueuedConnection);
}

void tAppSettings::ShowLine(int code, const QString& text, const QDateTime& utc, bool remote)
{
    if (LogCallback) {
        try {
            LogCallback(code, text);
        } catch (...) {
        }
    }
    if (debugWindow) {
        try {
            debugWindow->AddLogLine(utc.toLocalTime().toString(QStringLiteral("hh:mm:ss.zzz")) + u' ' + QString::number(code) + u' ' + text);
        } catch (...) {
        }
    }
    if (remote)
        SendRemoteLine(code, text);
}

tPlayerLog tAppSettings::LogRoutines()
{
    tPlayerLog log;
    log.Log = [this](int code, const QString& text) { Log(code, text); };
    log.Info = [this](int code, const QString& text) { LogVerbose(code, text); };
    log.Debug = [this](int code, const QString& text) { LogDebug(code, text); };
    log.Profile = [this](const QString& label, quint32 startTick) { LogTiming(label, startTick); };
    return log;
}

void tAppSettings::SetDebugWindow(std::unique_ptr<tDebugWindow> window)
{
    debugWindow = std::move(window);
}

void tAppSettings::FreeDebugWindow()
{
    try {
        // A window outliving the application (settings freed at the process's very end) is left
        // to the process's end: freeing it then would touch what has gone.
        if (!QCoreApplication::instance())
            (void)debugWindow.release();
        debugWindow.reset();
    } catch (...) {
    }
}

void tAppSettings::Log(int code, const QString& text)
{
    RouteLine(code, text, nullptr);
}

void tAppSettings::LogAt(int code, const QString& text, const QDateTime& utc)
{
    RouteLine(code, text, &utc);
}

void tAppSettings::LogDebug(int code, const QString& text)
{
    const QString line = QStringLiteral("DEBUG: ") + text;
    if (logginglevel >= 3)
        Log(code, line);
    else
        SendRemoteLine(code, line);
}

void tAppSettings::LogDebugKept(int code, const QString& text)
{
    if (loggingEnabled || logginglevel < 3 || !OnOwnThread()) {
        LogDebug(code, text);
        return;
    }
    pending.push_back({code, QStringLiteral("DEBUG: ") + text, UtcTime()});
}

void tAppSettings::LogVerbose(int code, const QString& text)
{
    const QString line = QStringLiteral("DEBUG: ") + text;
    if (logginglevel >= 1)
        Log(code, line);
    else
        SendRemoteLine(code, line);
}

void tAppSettings::LogTiming(const QString& label, quint32 startTick)
{
    if (logginglevel >= 2)
        Log(999, QStringLiteral("PROFILE: ") + label + QStringLiteral(": ") + QString::number(quint32(PlayerTickCount() - startTick))
                     + QStringLiteral(" ms"));
}

QStringList tAppSettings::RecentLogLines() const
{
    QStringList lines;
    if (!LogFile)
        return lines;
    QFile file(LogFile->FileName());
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (QString line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// ---- remote debugging ----

void tAppSettings::StartRemoteDebugging()
{
    if (debugSession) {
        debugSession->abort();
        debugSession->deleteLater();
        debugSession = nullptr;
    }
    while (!debugNewcomers.empty())
        DropRemoteNewcomer(debugNewcomers.front().socket);
    debugListener->close();
    if (!UseRemoteDebugging)
        return;
    QHostAddress address;
    if (!address.setAddress(RemoteDebuggingAddress.trimmed()))
        address = QHostAddress::LocalHost;
    debugListener->listen(address, quint16(RemoteDebuggingPort));
}

quint16 tAppSettings::RemoteDebuggingListenPort() const
{
    return debugListener->isListening() ? debugListener->serverPort() : 0;
}

void tAppSettings::AcceptRemoteSession()
{
    while (QTcpSocket* incoming = debugListener->nextPendingConnection()) {
        incoming->setParent(context.get());
        if (int(debugNewcomers.size()) >= kMaxRemoteNewcomers)
            DropRemoteNewcomer(debugNewcomers.front().socket);
        debugNewcomers.push_back({incoming, incoming->peerAddress().toString(), {}});
        QObject::connect(incoming, &QTcpSocket::readyRead, context.get(), [this, incoming] { HearRemoteNewcomer(incoming); });
        QObject::connect(incoming, &QTcpSocket::disconnected, context.get(), [this, incoming] { DropRemoteNewcomer(incoming); });
        QTimer::singleShot(kRemoteNewcomerGraceMs, incoming, [this, incoming] { StartRemoteSession(incoming); });
        HearRemoteNewcomer(incoming);
    }
}

std::vector<tAppSettings::RemoteNewcomer>::iterator tAppSettings::FindRemoteNewcomer(const QTcpSocket* socket)
{
    return std::find_if(debugNewcomers.begin(), debugNewcomers.end(),
                        [socket](const RemoteNewcomer& n) { return n.socket == socket; });
}

void tAppSettings::HearRemoteNewcomer(QTcpSocket* socket)
{
    const auto it = FindRemoteNewcomer(socket);
    if (it == debugNewcomers.end())
        return;
    // Read in bounded blocks: the judge refuses a newcomer long before it could hold much.
    while (socket->bytesAvailable() > 0) {
        const tOtherProtocol told = it->heard.Hear(socket->read(tTerminalInput::kMostBytes + 1));
        if (told.Refused()) {
            RefuseRemoteNewcomer(socket, told);
            return;
        }
    }
}

void tAppSettings::RefuseRemoteNewcomer(QTcpSocket* socket, const tOtherProtocol& what)
{
    const auto it = FindRemoteNewcomer(socket);
    if (it == debugNewcomers.end())
        return;
    const QString peer = it->peer;
    DropRemoteNewcomer(socket);
    switch (debugRefusals.Count()) {
    case tRefusalTally::Tell:
        Log(999, QStringLiteral("Remote debugging: the client at %1 %2, not a debug session; disconnected").arg(peer, TellOtherProtocol(what)));
        break;
    case tRefusalTally::TellMore:
        Log(999, QStringLiteral("Remote debugging: more clients refused, not logged one by one"));
        break;
    case tRefusalTally::Quiet:
        break;
    }
}

void tAppSettings::StartRemoteSession(QTcpSocket* socket)
{
    // What came last is judged before the wait ends (which may refuse it); then what it sent
    // all along.
    HearRemoteNewcomer(socket);
    const auto it = FindRemoteNewcomer(socket);
    if (it == debugNewcomers.end())
        return;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        DropRemoteNewcomer(socket);
        return;
    }
    if (const tOtherProtocol told = it->heard.End(); told.Refused()) {
        RefuseRemoteNewcomer(socket, told);
        return;
    }
    const QString peer = it->peer;
    debugNewcomers.erase(it);
    QObject::disconnect(socket, nullptr, context.get(), nullptr);
    if (debugSession) {
        LogDebug(999, QStringLiteral("Old remote debug session detaching [") + debugSession->peerAddress().toString() + u']');
        debugSession->abort();
        debugSession->deleteLater();
    }
    debugSession = socket;
    debugRefusals.Reset();
    // The session only listens: whatever it sends is dropped rather than kept.
    QObject::connect(socket, &QTcpSocket::readyRead, context.get(), [socket] { socket->readAll(); });
    socket->readAll();
    LogDebug(999, QStringLiteral("New Remote Debug Session Started [") + peer + u']');
}

void tAppSettings::DropRemoteNewcomer(QTcpSocket* socket)
{
    const auto it = FindRemoteNewcomer(socket);
    if (it == debugNewcomers.end())
        return;
    debugNewcomers.erase(it);
    QObject::disconnect(socket, nullptr, context.get(), nullptr);
    socket->abort();
    socket->deleteLater();
}

void tAppSettings::SendRemoteLine(int code, const QString& text)
{
    if (!OnOwnThread()) {
        QMetaObject::invokeMethod(context.get(), [this, code, text] { SendRemoteLine(code, text); }, Qt::QueuedConnection);
        return;
    }
    if (!debugSession || debugSession->state() != QAbstractSocket::ConnectedState)
        return;
    // A text from outside (a scanned code, a message) reaches the engineer's terminal escaped as
    // in the log file: its own escape sequences could clear that terminal, retitle it or fake
    // lines. Only the colour below is a sequence of ours.
    const QString escaped = tLogFile::EscapeText(text);
    QString colour = QStringLiteral("1;37");
    if (code >= 999) {
        if (text.toUpper().contains(QLatin1String("ERROR")))
            colour = QStringLiteral("1;31");
        else if (text.contains(QLatin1String("DEBUG:")))
            colour = QStringLiteral("1;30");
        else
            colour = QStringLiteral("0;34");
    }
    const QString line = QStringLiteral("\x1b[") + colour + u'm' + UtcTime().toLocalTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                         + u' ' + QStringLiteral("%1").arg(code, 3) + u' ' + escaped + QStringLiteral("\r\n");
    debugSession->write(line.toUtf8());
    debugSession->flush();
    if (debugWindow)
        debugWindow->LightTX();
}

