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

// Whether a name that data stores is an address with a scheme ("http://host/clip.avi",
// "file:///srv/a.png", "rtsp://cam/1") rather than a file name: two or more letters, digits, "+",
// "-" or "." before "://", the first a letter, so that a drive name ("C://x") is not one.
bool IsAddressName(const QString& name);

// The part of a name that data stores whose extension tells what kind of file it names: of an
// address its path, without the query and the fragment ("http://host/page.html?city=x" names a
// web page); any other name as it stands (a file's own name may hold "?" and "#").
QString KindNameOf(const QString& name);

// The one rule for a name that data stores for a file of a root folder (a page's items and
// background, masks, background pictures of texts, slides, a project's start-up and notice
// graphics), for a consumer that reads a file from disk: a full name, as a person picks a file in a
// form, is used as it is; any other is resolved under root by ResolveUnder, so ".." cannot leave
// the root. Empty when refused: an address (see ResolveMediaName), another system's drive or share,
// a blank name, and a relative name when there is no root.
QString ResolveFileName(const QString& root, const QString& name);

// The same rule for a consumer that takes an address as well as a file (the media engine, web and
// Flash items, slides): an address is used as it stands; any other name as ResolveFileName.
QString ResolveMediaName(const QString& root, const QString& name);

// What a log line or a message names for a file that data names: the path that was tried
// (ResolveMediaName when addresses is set, else ResolveFileName), or, for a name the rule refused,
// the name as stored and why ("http://host/a.png (an address, not a file)").
QString TriedFileName(const QString& root, const QString& name, bool addresses = false);

// Where a file or folder chooser opens, so that it never opens in the working directory the
// program happened to be started from: the file named when it exists (the chooser opens beside it
// with it chosen); else the folder of the file named (for a folder chooser the folder named) when
// that folder exists; else fallback when it is an existing folder; else the program folder. named
// and fallback are paths of this file system (as StoredPath or ResolveFileName give them); a
// relative or empty one counts as missing.
QString ChooserFolder(const QString& named, bool namesFolder, const QString& fallback = QString());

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
