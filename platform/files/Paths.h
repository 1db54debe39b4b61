#pragma once
#include <QString>

namespace platform {

// The program folder with a trailing "/": $VORLANE_HOME when set, else the running executable's folder.
QString ExeFolder();

// Turns a path kept in data ("Media\\Pic.JPG") into a path of this file system: "\\" becomes "/",
// and a component that does not exist as spelled is matched without regard to case, as Windows would.
QString NativePath(const QString& path);

// Resolves a name taken from data below root. Refuses (returns an empty string) "..", absolute
// paths, drive letters and UNC names, so data can never point outside its folder.
QString ResolveUnder(const QString& root, const QString& name);

// The folder of one desktop session (window table, atoms, registered messages, named mutexes,
// sockets): $VORLANE_DESKTOP, else $XDG_RUNTIME_DIR/vorlane-desktop, else /tmp/vorlane-desktop-<uid>.
// Created with mode 0700 on first use; no trailing "/".
QString DesktopFolder();
// The same rule for given values of the two variables and a user id (no folder is made).
QString DesktopFolderFrom(const QString& vorlaneDesktop, const QString& runtimeDir, uint uid);

// The folder every program logs into, with a trailing "/": "logs" in the program folder. Windows
// spells it in both cases and does not tell them apart, so a "Logs" made earlier is the same place.
QString LogFolder();

// Appends a "/" when missing.
QString IncludeTrailingSlash(const QString& folder);

}  // namespace platform
