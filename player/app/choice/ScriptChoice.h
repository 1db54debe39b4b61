#pragma once
#include <QString>

// Which schedule file the player loads, from the project's start-up setting, the machine's
// channel and the script that the variable language asked for. The file system is only read:
// copying the dynamic script and loading the chosen file stay with the caller.
struct tScriptChoice {
    bool playsScript = false;     // the project plays a script: load finalName
    bool copyDynamicScript = false; // copy "dynaAutoScript.dat" from the program folder first
    bool dynamic = false;         // the dynamic automatic script is in use
    int startupMode = 0;          // the project's start-up mode and text after the choice
    QString startupText;
    QString chosenName;           // the name before the variable language's replacement
    QString finalName;            // the name to load, relative to the scripts folder
};

extern const QString kDynamicScriptName;
extern const QString kNothingToPlay;

// scriptsFolder and programFolder are folders of this file system. Names that come from the
// registry or the variable language are taken only when they name a file inside scriptsFolder.
tScriptChoice ChooseScript(int startupMode, const QString& startupText, const QString& channel,
                           const QString& languageScript, const QString& scriptsFolder,
                           const QString& programFolder);
