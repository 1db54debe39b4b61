// vlndb: the database server. Settings in "vlndb.ini" beside the program.
#include "dbserver/Server.h"
#include "dbserver/ServerLog.h"
#include "dbserver/ServerSettings.h"
#include "dbserver/StatementTranslator.h"
#include "platform/files/Paths.h"
#include "platform/files/SaveFile.h"
#include "platform/process/Services.h"
#include "platform/settings/SettingsProblems.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    // Signals that end the server are taken by sigwait below, on the main thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // A file that reaches the size the system allows fails its write, which is refused and
    // logged like a full disk, instead of ending the server.
    std::signal(SIGXFSZ, SIG_IGN);
    // Replies and large values get memory of their own from the system, and give it back the
    // moment they are freed: a fixed threshold, since the allocator would otherwise raise it after
    // the first large block and keep the next ones in its heaps.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vlndb"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Vorlane database server. Settings are read from vlndb.ini beside the program; "
        "the options below override them (meant for tests).\n\n"
        "What one statement may cost: its block holds at most MaxStatementBytes (default 64 MiB), "
        "%1 tokens and %2 values, else it is refused before it is run; reading and translating it "
        "takes at most about three times its size. The statements of all clients that arrive and run "
        "at once hold at most MaxStatementMemory (default 128 MiB; statements under 64 KiB are not "
        "counted): one past it is refused with an error and may be sent again. Its reply holds at most MaxReplyBytes "
        "(default 256 MiB), and all replies waiting to be sent together at most MaxReplyMemory "
        "(default 512 MiB); a reply the client takes nothing of for WriteTimeout seconds (default 30) closes its "
        "connection. It runs at most StatementTimeout seconds (default 30; 0: no limit). "
        "A logged-in client idle for IdleTimeout seconds (default 600) is "
        "closed, and only then; at most MaxConnections clients (default: as many as the descriptor limit "
        "carries) are served at once, and a client beyond them is refused before its log-in; besides them "
        "MaxLoginsWaiting clients that have not logged in yet (default a tenth of that, a quarter of "
        "those from one address), each for at most LoginTimeout ms (default 3000). The log file is "
        "begun anew past MaxLogBytes (default 10 MiB).")
                                         .arg(dbserver::kMaxStatementTokens)
                                         .arg(dbserver::kMaxStatementValues));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Listen on this port (0: any free port)."),
                                  QStringLiteral("port"));
    QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Keep the databases in this folder."),
                                  QStringLiteral("folder"));
    QCommandLineOption portFileOption(QStringLiteral("port-file"),
                                      QStringLiteral("Write the port listened on into this file once listening."),
                                      QStringLiteral("file"));
    QCommandLineOption passwordOption(
        QStringLiteral("set-password"),
        QStringLiteral("Store a password for this account (read from standard input) and exit."),
        QStringLiteral("user"));
    parser.addOptions({portOption, dataOption, portFileOption, passwordOption});
    parser.process(app);

    const QString iniPath = platform::ExeFolder() + QStringLiteral("vlndb.ini");
    if (parser.isSet(passwordOption)) {
        std::string password;
        std::getline(std::cin, password);
        const bool ok = dbserver::SetAccountPassword(iniPath, parser.value(passwordOption).toUtf8(),
                                                     QByteArray::fromStdString(password));
        return ok ? 0 : 1;
    }

    dbserver::ServerSettings settings = dbserver::LoadServerSettings(iniPath);
    if (parser.isSet(portOption)) {
        bool ok = false;
        const uint port = parser.value(portOption).toUInt(&ok);
        if (!ok || port > 65535) {
            std::fprintf(stderr, "vlndb: invalid port\n");
            return 2;
        }
        settings.port = static_cast<quint16>(port);
    }
    if (parser.isSet(dataOption))
        settings.dataFolder = QDir(parser.value(dataOption)).absolutePath();

    dbserver::ServerLog log(platform::LogFolder(), settings.debugLog, settings.maxLogBytes);
    // A settings file that could not be read was told on standard error as it was read; the log,
    // made from those settings, hears of it now, and of any other at once (the server's main
    // thread runs no event loop).
    platform::SetSettingsProblemHandler([&log](const QString& text) { log.Write(text); },
                                        platform::SettingsProblemDelivery::AtOnce);
    dbserver::Server server(settings, log);
    QString error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "vlndb: %s\n", qPrintable(error));
        platform::SetSettingsProblemHandler(nullptr);
        return 1;
    }
    // Registered with what this start was given (the port actually bound), so that a restart
    // through the service brings the same server back.
    QStringList serviceArguments;
    if (parser.isSet(portOption))
        serviceArguments << QStringLiteral("--port") << QString::number(server.Port());
    if (parser.isSet(dataOption))
        serviceArguments << QStringLiteral("--data") << settings.dataFolder;
    if (!platform::RegisterService(QStringLiteral("VlnDB"), QCoreApplication::applicationFilePath(), serviceArguments))
        log.Write(QStringLiteral("Could not register the service VlnDB: %1").arg(platform::Services::LastError()));

    if (parser.isSet(portFileOption)) {
        // Written whole under another name and renamed, so a reader never sees half a number.
        const QString file = parser.value(portFileOption);
        QString error;
        if (!platform::SaveFile(file, QByteArray::number(server.Port()), &error))
            log.Write(QStringLiteral("Could not write the port file: %1").arg(error));
    }
    // Clients that wait for the service to come up (a player that lost its database) may
    // connect from now on: the server listens. Nothing to report when not started as the service.
    platform::Services::ReportRunning();
    int signal = 0;
    sigwait(&stopSignals, &signal);
    log.Write(QStringLiteral("Signal %1 received, stopping").arg(signal));
    server.Stop();
    platform::SetSettingsProblemHandler(nullptr);
    return 0;
}
