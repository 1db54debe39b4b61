#include "player/app/startup/RunMode.h"

const QString kPlayerProductName = QStringLiteral("Vorlane");

namespace {

QString Arg(const QStringList& args, qsizetype i)
{
    return i < args.size() ? args.at(i) : QString();
}

// A strict conversion: the whole text must be a decimal number.
bool StrictInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

bool StrictHandle(const QString& text, quint32& value)
{
    int n = 0;
    if (!StrictInt(text, n))
        return false;
    value = static_cast<quint32>(n);
    return true;
}

bool IsSwitch(const QString& arg, const QString& word)
{
    return (arg.startsWith(u'/') || arg.startsWith(u'-')) && arg.mid(1).compare(word, Qt::CaseInsensitive) == 0;
}

}  // namespace

tRunRequest ParseRunMode(const QStringList& args)
{
    tRunRequest r;
    const QString word = Arg(args, 1).toUpper();
    if (word == QLatin1String("PROJECT")) {
        r.mode = tRunMode::Project;
        r.title = QStringLiteral("Vorlane Project Preview");
        // A project id that is no number asks for project 0; only the window handle must be right.
        StrictInt(Arg(args, 2), r.projectId);
        r.valid = StrictHandle(Arg(args, 3), r.waitingWindow);
    } else if (word == QLatin1String("PREVIEW") || word == QLatin1String("PREVIEW2")) {
        r.mode = word == QLatin1String("PREVIEW2") ? tRunMode::Preview2 : tRunMode::Preview;
        r.title = QStringLiteral("Vorlane Page Preview");
        r.valid = StrictInt(Arg(args, 2), r.pageId) && StrictHandle(Arg(args, 4), r.waitingWindow);
        r.mediaFolder = Arg(args, 3);
    } else if (word == QLatin1String("SCRIPTPREVIEW")) {
        r.mode = tRunMode::ScriptPreview;
        r.title = kPlayerProductName + QStringLiteral(" Script Preview");
        r.valid = StrictInt(Arg(args, 2), r.projectId) && StrictHandle(Arg(args, 4), r.waitingWindow);
        r.scriptName = Arg(args, 3);
    } else {
        r.title = QStringLiteral("Vorlane");
    }
    if (!r.valid) {
        r.projectId = 0;
        r.pageId = 0;
        r.waitingWindow = 0;
    }
    return r;
}

QString PreviewStartupProblem(int startupMode, const QString& startupText, const tStartupChecks& checks)
{
    struct Kind {
        const char* what;
        const char* notChosen;
        std::function<bool(const QString&)> exists;
    };
    Kind kind;
    switch (startupMode) {
    case 0: kind = {"play a file", "You have not selected a file to play on startup.", checks.fileExists}; break;
    case 1: kind = {"play a page", "You have not selected which page to play.", checks.pageExists}; break;
    case 2: kind = {"play a script", "You have not selected which script to play.", checks.scriptExists}; break;
    default: return {};
    }
    static const char* const kMissing[] = {"The file you have selected could not be found.",
                                           "The page you have selected could not be found.",
                                           "The script you have selected could not be found."};
    const QString head = QStringLiteral("Your project is configured to %1 on startup.\r\n").arg(QLatin1String(kind.what));
    if (startupText.isEmpty())
        return head + QLatin1String(kind.notChosen);
    if (!kind.exists || !kind.exists(startupText))
        return head + QLatin1String(kMissing[startupMode]);
    return {};
}

QStringList RestartArguments(const QStringList& args)
{
    QStringList out = args.mid(1);
    bool silent = false;
    for (const QString& arg : out)
        silent = silent || IsSwitch(arg, QStringLiteral("SILENTSTART"));
    if (!silent)
        out << QStringLiteral("-SILENTSTART");
    return out;
}

bool RestartEndsPlayer(bool watchdogPresent, bool noRestart, const QStringList& args,
                       const std::function<bool(const QStringList&)>& launch)
{
    if (watchdogPresent || noRestart)
        return true;
    return launch && launch(RestartArguments(args));
}
