#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// What the player's command line asks for before anything is created: the run mode chosen by
// the first word, the numbers each mode takes, and the decisions around a preview's start-up
// and a relaunch. Pure functions over argument vectors so that they can be checked without
// starting the program.

enum class tRunMode { Unattended, Project, Preview, Preview2, ScriptPreview };

struct tRunRequest {
    tRunMode mode = tRunMode::Unattended;
    QString title;             // the application title of the mode
    bool valid = true;         // false: a number that must be one is not; the program ends at once
    int projectId = 0;         // PROJECT, SCRIPTPREVIEW
    int pageId = 0;            // PREVIEW, PREVIEW2
    QString mediaFolder;       // PREVIEW, PREVIEW2
    QString scriptName;        // SCRIPTPREVIEW: the script file in the project's scripts folder
    quint32 waitingWindow = 0; // the editor window that receives message 1044
};

extern const QString kPlayerProductName;

// The exit code of a preview that an editor waits for, when another player holds this program
// folder's place: the waiting editor tells its user why no preview came (an unattended player
// refused for the same reason ends with 0).
inline constexpr int kExitCodeNoPlaceForPreview = 3;
// The exit code of a player whose X display cannot be opened or has gone: not 0, so that the
// service that runs it starts it again, and its own, so that whoever reads the status knows why.
inline constexpr int kExitCodeNoDisplay = 4;

// args is the full argument vector, program path first.
tRunRequest ParseRunMode(const QStringList& args);

// A project preview must not start a project whose start-up item cannot play. The checks are
// handed in so that the caller decides where files, pages and scripts live. Answers the message
// to show under "Preview Project Error", empty when the start-up can play.
struct tStartupChecks {
    std::function<bool(const QString&)> fileExists;
    std::function<bool(const QString&)> pageExists;   // by page key within the current project
    std::function<bool(const QString&)> scriptExists; // by name inside the scripts folder
};
QString PreviewStartupProblem(int startupMode, const QString& startupText, const tStartupChecks& checks);

// The argument vector of a relaunch: every argument after the program path as it was (an
// argument holding blanks stays one argument), plus "-SILENTSTART" unless the switch is there.
QStringList RestartArguments(const QStringList& args);

// The decision of a restart, with the launcher handed in (it answers whether the program
// started). Answers whether this player ends now (with exit code 0): when an outside watchdog or
// NoRestart takes over, or the new player started. A player that could not start itself again
// keeps running: an unattended screen keeps what it shows rather than giving way to the desktop.
bool RestartEndsPlayer(bool watchdogPresent, bool noRestart, const QStringList& args,
                       const std::function<bool(const QStringList&)>& launch);
