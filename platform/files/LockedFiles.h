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

// Writes data to a new file beside path and renames it over path; the file keeps its modes
// (a new one gets 0600). With syncToDisk
// the data reaches the disk before the rename.
bool ReplaceFileContents(const QString& path, const QByteArray& data, bool syncToDisk);

// Copies the file source to target (which may exist): the copy is written beside target and
// renamed over it only when whole, so a copy that fails (unreadable source, full disk) leaves
// the old target as it was. The copy takes the source's permission bits. False on any failure.
bool CopyFileOver(const QString& source, const QString& target);

// Moves the file from over the file to in one rename, so that a reader (or a crash) finds the old
// file or the new one, never neither. With syncToDisk the moved file's data reaches the disk
// before the rename. Both must lie on one file system (beside each other).
bool RenameOver(const QString& from, const QString& to, bool syncToDisk);

}  // namespace platform
