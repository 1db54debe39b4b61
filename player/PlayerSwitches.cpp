/*
 * Answers how the program was started: which switches were given, which monitor and settings file
 * were asked for, and whether to start silently. Each question reads the argument list afresh,
 * from the list given to SetCommandLine or else from Qt, and skips entry 0, the program itself.
 */
#include "player/PlayerSwitches.h"

#include "player/AppSettings.h"

#include "platform/files/Paths.h"

#include <QCoreApplication>

#include <optional>

namespace {

std::optional<QStringList>& CommandLineSlot()
{
    static std::optional<QStringList> arguments;
    return arguments;
}

bool& SilentStartSlot()
{
    static bool silent = false;
    return silent;
}

}  // namespace

void tAppSettings::SetCommandLine(const QStringList& arguments)
{
    CommandLineSlot() = arguments;
}

QStringList tAppSettings::CommandLine()
{
    // A list that was set counts even when it is empty; Qt is asked only if none was set.
    if (CommandLineSlot())
        return *CommandLineSlot();
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
}

bool HasSwitch(const QString& word)
{
    const QStringList args = tAppSettings::CommandLine();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // The whole word must match: "-silentstart" does, "/SILENTSTART=1" does not.
        if ((arg.startsWith(u'/') || arg.startsWith(u'-')) && arg.mid(1).compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int GetMonitorSwitch()
{
    const QStringList args = tAppSettings::CommandLine();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i).left(9).compare(QLatin1String("/MONITOR="), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int n = args.at(i).mid(9).toInt(&ok);
            // "/MONITOR=2" gives 2; a value that is no number is passed over and the search goes
            // on.
            if (ok)
                return n;
        }
    }
    return -1;
}

namespace {

// The name given after "/INIFILE=" (trimmed), or empty when none is given.
QString SettingsFileSwitch()
{
    const QStringList args = tAppSettings::CommandLine();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i).left(9).compare(QLatin1String("/INIFILE="), Qt::CaseInsensitive) == 0 && i + 1 < args.size()) {
            // The name is the argument after the switch, not text joined to it.
            const QString next = args.at(i + 1).trimmed();
            if (!next.isEmpty())
                return next;
        }
    }
    return QString();
}

}  // namespace

QString GetSettingsFileName()
{
    const QString name = SettingsFileSwitch();
    // The name comes from a command line: it may only name a file of the program folder.
    const QString resolved = name.isEmpty() ? QString() : platform::ResolveUnder(platform::ExeFolder(), name);
    // A refused name ends in the default file just as no name does; RefusedSettingsFileName tells
    // the two apart.
    return resolved.isEmpty() ? platform::ExeFolder() + QStringLiteral("vorlane.ini") : resolved;
}

QString RefusedSettingsFileName()
{
    const QString name = SettingsFileSwitch();
    return !name.isEmpty() && platform::ResolveUnder(platform::ExeFolder(), name).isEmpty() ? name : QString();
}

bool IsSilentStart()
{
    if (SilentStartSlot() || HasSwitch(QStringLiteral("SILENTSTART")))
        return true;
    const tAppSettings* settings = AppSettings();
    // The settings object may not exist yet, which counts as not silent.
    return settings && settings->SilentStart;
}

void SetSilentStart(bool silent)
{
    // Passing false clears only this flag; the switch or the setting can still make the start
    // silent.
    SilentStartSlot() = silent;
}

