#pragma once
// The script files of a scripts folder, as the pickers of the player and the editors list them,
// and the file that a script's name stands for, as the player and the editors find it.
#include <QFileInfoList>
#include <QString>

// The ".vls" files directly in folder (no sub-folders; the extension in any case), by name.
// Empty for an empty folder name or a folder that does not exist.
QFileInfoList ScriptFilesInFolder(const QString& folder);

// The file of the script that a line or a setting names ("news.vls", "Shop\\News.VLS") in
// scriptsFolder: below the folder only, "\\" as "/", and a name that does not exist as spelled
// matched without regard to case. Empty for a name that may not be used (a full name, one that
// leaves the folder, a blank one).
QString ScriptFileOf(const QString& scriptsFolder, const QString& name);
// What tells one script file from another: a file is one whatever the case of its name, as the
// scripts folder finds it.
QString ScriptFileKey(const QString& file);
