#pragma once
// Bringing a file into a media folder under its own name. Pages name their media by file name
// alone, so a different file put in place of one of the same name changes every page that shows
// it: the caller asks first, and a copy that fails must leave the old file whole.
#include <QString>

class QWidget;
class tMediaCache;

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

// How a file brought into a media folder fared.
enum class tBringResult {
    InPlace,   // the file itself, or one of the same bytes, was there already
    Copied,    // copied in (over a different file only when the person agreed)
    Declined,  // a different file of that name stays, as the person chose
    Failed,    // no media folder, or the copy failed (said over owner)
};
// Brings source into mediaFolder (a path, made when missing) under its own file name (without blanks around it): a file of
// the same bytes already there counts as in place; a different one is replaced only when the
// person agrees (asked over owner; "Every page that shows it will show the <arriving> file
// instead"); a copy that fails, or a project without a media folder, is told over owner and
// leaves what was there. A copy drops the snapshot cache keeps of the file it replaced, which
// would otherwise be taken for the new file's within the file dates' two seconds.
tBringResult BringMediaFile(QWidget* owner, const QString& source, const QString& mediaFolder, const QString& arriving,
                            tMediaCache* cache = nullptr);
// Whether the file is in the media folder after BringMediaFile.
inline bool Brought(tBringResult result)
{
    return result == tBringResult::InPlace || result == tBringResult::Copied;
}
