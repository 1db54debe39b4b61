#pragma once
// Files that several programs share: a lock held on a companion file, and a whole-file
// replacement by rename, so that a reader sees the old content or the new, never half of it.
#include <QByteArray>
#include <QString>

namespace platform {

// Holds an flock on the file at path (made when missing) until destroyed; a crashed holder
// releases it with its last descriptor.
class FileLock {
public:
    enum Mode { Exclusive, Shared };
    explicit FileLock(const QString& path, Mode mode = Exclusive);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool IsLocked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Saves data over path through SaveFile (SaveFile.h) for a file only its owner may read: the file
// keeps its modes and a new one gets 0600. With syncToDisk the data reaches the disk before the
// rename. False on any failure, with error (when given) saying why; the old file then stays.
bool ReplaceFileContents(const QString& path, const QByteArray& data, bool syncToDisk, QString* error = nullptr);

// Copies the file source to target (which may exist): the copy is written beside target and
// renamed over it only when whole, so a copy that fails (unreadable source, full disk) leaves
// the old target as it was. The copy takes the source's permission bits. False on any failure,
// with error (when given) saying why.
bool CopyFileOver(const QString& source, const QString& target, QString* error = nullptr);

// Moves the file from over the file to in one rename, so that a reader (or a crash) finds the old
// file or the new one, never neither. With syncToDisk the moved file's data reaches the disk
// before the rename. Both must lie on one file system (beside each other).
bool RenameOver(const QString& from, const QString& to, bool syncToDisk);

}  // namespace platform
