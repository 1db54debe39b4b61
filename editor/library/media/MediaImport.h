#pragma once
// Bringing a file into a media folder under its own name. Pages name their media by file name
// alone, so a different file put in place of one of the same name changes every page that shows
// it: the caller asks first, and a copy that fails must leave the old file whole.
#include <QString>

// What a file meets at its place in the media folder.
enum class tMediaArrival {
    New,          // nothing of that name
    SameFile,     // the file itself (dropped from the media folder)
    SameContent,  // another file of the same bytes
    Different,    // another file of other bytes (or one that cannot be read to tell)
};
tMediaArrival CompareWithTarget(const QString& source, const QString& target);

// Copies source to target through a file beside target that is renamed over it once whole, so a
// copy that fails leaves target as it was. False with why (the reason, for a person) on failure.
bool CopyMediaFile(const QString& source, const QString& target, QString* why = nullptr);
