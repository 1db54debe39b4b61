#pragma once
// Registers the system's two file types, plug-ins (".vln") and scripts (".vls"), so that file
// managers show them with their name, icon and opener: in our registry's HKEY_CLASSES_ROOT, and
// on this desktop as a shared-mime-info package, an icon and a desktop entry in the user's data
// folder ($XDG_DATA_HOME, else ~/.local/share).
#include <QString>

#include <functional>

// Writes the entries; no result, and problems (a registry or folder that cannot be written) are
// ignored. When an entry was not yet what it is now, the desktop is told once that file types
// changed (its mime and desktop databases are rebuilt where those tools exist).
void RegisterFileAssociations();

// The user's data folder that the desktop entries go to, with a trailing "/".
QString UserDataFolder();

// What telling the desktop does; tests put a counter in its place. An empty function restores
// the rebuild of the databases.
void SetFileAssociationNotifier(std::function<void()> notifier);
