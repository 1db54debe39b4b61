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

// A folder or file that a setting or a project row stores, as typed ("demo\\media\\",
// "/srv/signs/intro.swf"), as a path of this file system: a relative name lies in the program
// folder (ExeFolder()), an absolute one stays where it is; never the working directory, since the
// programs are started from anywhere. Empty for an empty or blank name, and for a name of another
// system's drive or share ("C:\\...", "\\\\server\\...") that no path here can mean.
QString StoredPath(const QString& stored);
// The same for a folder, with a trailing "/".
QString StoredFolderPath(const QString& stored);

// Whether a name taken from data is an absolute name of this file system ("/..." after "\\" became
// "/"; a share name "\\\\server" is not).
bool IsAbsoluteName(const QString& name);

// A file that data names for a file of a root folder (a page's items, a project's start-up and
// notice graphics): an absolute name, as a person picks a file in a form, is used as it is; any
// other is resolved under root by ResolveUnder, so ".." cannot leave the root. Empty when refused,
// and for a relative name when there is no root.
QString ResolveFileName(const QString& root, const QString& name);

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
