#pragma once
// The helper programs kept in a project's helpers folder: what the editor lists of each (its
// description, version and icon from the file's version information), adding one to a project and
// taking one out again without losing a newer version than the program's own.
#include <QImage>
#include <QString>

#include <vector>

struct THelperEntry {
    QString FileName;
    QChar Mark;           // '+' configurable, '-' not, '?' unknown
    QString Description;  // without its mark
    QString VersionText;  // "V1.2.3.4"; empty without version information
    quint64 Version = 0;  // the four numbers, major in the high word
    QImage Icon;

    // The list's text: file name, character 1, mark and description, character 1, version text.
    QString Text() const;
};

// The project's helpers folder is passed as the project stores it (a relative one lies in the
// program folder, platform::StoredFolderPath), or as a path.

// Every program in the folder (executable regular files), sorted by name; empty when the folder
// does not exist.
std::vector<THelperEntry> ReadHelperEntries(const QString& folder);

// Reads one program's entry.
THelperEntry ReadHelperEntry(const QString& path);

// True when the project keeps helpers of its own: its folder differs, letter case ignored, from
// the program's helpers folder.
bool ProjectHasOwnHelpers(const QString& projectHelpers, const QString& programHelpers);

// Copies a program into the project's helpers folder under its own name, never overwriting.
bool ImportHelper(const QString& sourcePath, const QString& projectHelpers);

// Takes a helper out of the project. Unless the program's helpers folder has the same program in
// the same or a newer version, the project's copy goes there first, so no version is lost.
// False when the project's copy could not be removed.
bool RemoveProjectHelper(const QString& projectHelpers, const QString& fileName, const QString& programHelpers);
