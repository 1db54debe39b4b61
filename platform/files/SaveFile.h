#pragma once
// The one way the programs save a file. The new content goes to a file beside the target; every
// byte, the close (and, when asked, the flush to the disk) are checked, and only then does one
// rename put it in the target's place. On any failure (a full disk, a read-only folder, a file
// size limit) the new file is removed, the target stays as it was, and the caller learns why: a
// save never leaves an empty or cut file where a good one was, and never reports success falsely.
#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

struct SaveOptions {
    // The data reaches the disk before the rename (for files whose loss would cost most).
    bool syncToDisk = false;
    // The permission bits of the saved file; -1 keeps the old file's, and gives a new file what
    // the umask leaves of 0666 (0600 with ownerOnly).
    int mode = -1;
    bool ownerOnly = false;
};

// Saves data as the file at path (through a symbolic link to the file it names). A file that may
// not be written (read-only) is not replaced. False on any failure, with error (when given)
// naming the file and the reason.
bool SaveFile(const QString& path, const QByteArray& data, QString* error = nullptr,
              const SaveOptions& options = {});

// The same for content written piece by piece: write gets the new file's descriptor and answers
// whether every piece went in (platform::WriteAll checks each).
bool SaveFileThrough(const QString& path, const std::function<bool(int fd)>& write, QString* error = nullptr,
                     const SaveOptions& options = {});

}  // namespace platform
