#include "scripteditor/ScrivaneMain.h"

#include "editor/library/EditorSettings.h"
#include "editor/library/FileAssociations.h"
#include "editor/library/preview/EditorLog.h"
#include "scripteditor/lines/ScheduleIcons.h"
#include "scripteditor/ScriptSelector.h"
#include "platform/gui/KeptPlace.h"
#include "platform/process/StopSignals.h"

#include <QApplication>

#include <cstdio>

bool IsScrivaneCommandLine(const QStringList& arguments)
{
    return arguments.value(1) == QLatin1String("SCRIPT");
}

tScrivaneCommandLine ParseScrivaneCommandLine(const QStringList& arguments, const QString& environmentPassword)
{
    tScrivaneCommandLine line;
    line.valid = IsScrivaneCommandLine(arguments);
    if (!line.valid)
        return line;
    line.projectId = arguments.value(2);
    line.userName = arguments.value(3);
    const QString given = arguments.value(4);
    line.passwordOnCommandLine = !given.isEmpty();
    line.password = environmentPassword.isEmpty() ? given : environmentPassword;
    return line;
}

int ScrivaneMain(const QStringList& arguments)
{
    if (!IsScrivaneCommandLine(arguments))
        return 0;
    const tScrivaneCommandLine line =
        ParseScrivaneCommandLine(arguments, qEnvironmentVariable("VORLANE_PASSWORD"));
    // Programs this one starts get the password only where it is handed on on purpose.
    qunsetenv("VORLANE_PASSWORD");
    QApplication::setApplicationDisplayName(QStringLiteral("Vorlane Script Editor"));
    if (line.passwordOnCommandLine)
        LogEditorLine(QStringLiteral("Warning: a password was given on the command line, where other users can read "
                                     "it; pass it in the environment variable VORLANE_PASSWORD instead."));
    StartEditorSettings();
    CreateScheduleIconList();
    RegisterFileAssociations();
    int code = 1;
    {
        TScriptSelector form;
        const TScriptSelector::tOpenResult opened = form.Open(line.projectId, line.userName, line.password);
        if (opened != TScriptSelector::tOpenResult::Opened) {
            // Started by hand there is no window to tell it: the terminal and the log do.
            const QString why = QStringLiteral("Scrivane cannot open project \"") + line.projectId +
                                QStringLiteral("\": ") + form.Refusal();
            std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
            std::fflush(stderr);
            LogEditorLine(why);
        } else {
            // The window steps aside (hides) while a preview or a tool runs, which would end a
            // modal run of it: it runs as the program's main window, and the program ends with it.
            QApplication::setQuitOnLastWindowClosed(false);
            QObject::connect(&form, &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            platform::MaximiseInWorkArea(&form);
            form.show();
            // A stop while the project opened has already been served.
            if (!platform::StopSignalTaken())
                QApplication::exec();
            // Ended by a stop signal the window is still up: it closes as by its title bar, which
            // writes what its close writes.
            if (form.isVisible())
                form.close();
            code = 0;
        }
    }
    EndEditorSettings();
    return code;
}
