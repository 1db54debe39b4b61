#pragma once
// Plug-in files are checked before they are mapped. The loader maps a library's segments as its
// own headers describe them, and the first touch of a page that lies past the end of a file cut
// short (a broken copy, a full disk) ends the whole process with a bus error, before any line
// could name the file. A plug-in file passes when it is a regular file (a pipe or a device never
// holds the reader), a shared library of this machine's kind, and its size covers every part its
// headers claim: the program headers and segments, the section table and sections, and the
// dynamic table with the tables it points at. Every host (the player's plug-in cache, the items of
// every program, the helper that runs a plug-in's entry) loads plug-ins through this check.
#include <QByteArray>
#include <QString>

#include <QtGlobal>

// Far above any real plug-in, and low enough that reading one to check it cannot take the memory.
inline constexpr qint64 kMaxPluginFileBytes = 256LL * 1024 * 1024;

// Why the bytes are no plug-in library for this machine ("cut short: ..."); empty when they are one.
QString PluginLibraryFault(const QByteArray& bytes);

// Reads the file through the regular-file reader and checks it; false with the reason in error.
// bytes, when given, receives what was read and checked (empty on failure).
bool CheckPluginLibraryFile(const QString& path, QString* error = nullptr, QByteArray* bytes = nullptr);

// Whether a plug-in file may be loaded: the verdict of CheckPluginLibraryFile, kept for the file
// as it stands (a file changed since is read again). A file refused is told once, by its name and
// why, on standard error and in the program's log (platform::ReportPlatformProblem).
bool PluginLibraryLoadable(const QString& path, QString* error = nullptr);

// Opens a plug-in library that PluginLibraryLoadable passes (RTLD_NOW | RTLD_LOCAL); null with
// the reason in error otherwise, or when the loader refuses it.
void* OpenPluginLibrary(const QString& path, QString* error = nullptr);
