// Stores a user account of the editors in the logins database, with its password hashed exactly as
// the editors check it (the editors themselves have no form for accounts):
//   vln_adduser [--server HOST[:PORT]] NAME      the password is read from standard input
// A new account gets every right; an account that exists keeps its rights and gets the new
// password. The database login is the editors' own (this machine, port 3307, user "root"), or
// the server given. Exit status 0 when stored, 1 when not (the reason on standard error), 2 for a
// wrong command line.
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/base/vorlanedb.h"
#include "core/model/records/UserSettings.h"
#include "core/net/sqlObjects.h"
#include "editor/library/EditorSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vln_adduser"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stores a user account of the Vorlane editors, its password read from standard input. "
        "A new account gets every right; an existing one keeps its rights and takes the new password."));
    parser.addHelpOption();
    QCommandLineOption serverOption(QStringLiteral("server"),
                                    QStringLiteral("The database server (default: the editors' own, localhost:3307)."),
                                    QStringLiteral("host[:port]"));
    parser.addOption(serverOption);
    parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The user name the editors ask for."));
    parser.process(app);
    const QStringList names = parser.positionalArguments();
    if (names.size() != 1 || names.first().trimmed().isEmpty()) {
        std::fprintf(stderr, "usage: vln_adduser [--server host[:port]] NAME  (the password on standard input)\n");
        return 2;
    }
    const QString name = names.first().trimmed();

    std::string line;
    std::getline(std::cin, line);
    const QString password = QString::fromStdString(line).remove(u'\r');
    if (password.isEmpty()) {
        std::fprintf(stderr, "vln_adduser: no password was given on standard input\n");
        return 1;
    }

    LoadEditorSettings();
    const tEditorSettings& settings = EditorSettings();
    quint16 port = tSQLSession::DefaultPort();
    const QString host =
        SplitServerAddress(parser.isSet(serverOption) ? parser.value(serverOption) : settings.server, &port);
    tSQLSession::SetDefaultPort(port);
    QString error;
    // A fresh server has no logins database yet: the editors would make it at their start.
    if (!InstallLoginsSchema(host, settings.user, settings.pass, error)) {
        std::fprintf(stderr, "vln_adduser: the logins database on %s:%u cannot be used: %s\n", qPrintable(host), unsigned(port),
                     qPrintable(error));
        return 1;
    }
    tVorlaneSession logins(host, settings.user, settings.pass, QStringLiteral("vorlanelogins"), true);
    tUserSettings account(logins.GetSQLSession());
    const bool existing = account.LoadByName(name);
    if (!existing) {
        account.Name = name;
        account.GrantAllRights();
    }
    account.SetPassword(password);
    if (account.Password.isEmpty() || !account.Save()) {
        std::fprintf(stderr, "vln_adduser: the account could not be stored: %s\n",
                     qPrintable(account.LastError().isEmpty() ? QStringLiteral("the password could not be hashed")
                                                              : account.LastError()));
        return 1;
    }
    std::printf(existing ? "The password of \"%s\" was changed.\n" : "User \"%s\" was added with every right.\n",
                qPrintable(name));
    return 0;
}
