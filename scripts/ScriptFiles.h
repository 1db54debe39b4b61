#pragma once
// The script files of a scripts folder, as the pickers of the player and the editors list them.
#include <QFileInfoList>
#include <QString>

// The ".vls" files directly in folder (no sub-folders; the extension in any case), by name.
// Empty for an empty folder name or a folder that does not exist.
QFileInfoList ScriptFilesInFolder(const QString& folder);
