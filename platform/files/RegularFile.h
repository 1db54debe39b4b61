#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace platform {

// Files that data names (pictures, texts, movies, slide lists) are read only when they are regular
// files, and never past their size and a limit: a name that leads to a device such as /dev/zero
// would be read for ever, and a pipe would hold the reader until something writes to it.

// Whether the name leads (through links) to a regular file; else false with the reason in error
// ("not a regular file: a pipe", ...). Never opens it, so a pipe or a device never blocks the
// caller.
bool IsRegularFile(const QString& fileName, QString* error = nullptr);

// Reads the whole of a regular file of at most limit bytes into bytes. The file is opened without
// waiting (a pipe answers at once) and read no further than the size it had when opened. False
// with the reason in error, and bytes empty, when the name is not a regular file, cannot be
// opened or read, or the file is larger than limit. The program's own files (":/...") are read as
// they are.
bool ReadRegularFile(const QString& fileName, qint64 limit, QByteArray& bytes, QString* error = nullptr);

// The start of a regular file: at most count bytes (fewer when it is shorter). False as above,
// without the size limit.
bool ReadRegularFileHead(const QString& fileName, qint64 count, QByteArray& bytes, QString* error = nullptr);

// Opens a regular file for reading as file, which must not be open: checked as ReadRegularFile
// checks it, for a reader that takes it in pieces (a web page's video). False with the reason in
// error when the name is not a regular file or cannot be opened.
bool OpenRegularFile(const QString& fileName, QFile& file, QString* error = nullptr);

// The limits of what a page may read whole. Far above any real file of its kind, and low enough
// that a page's build cannot take the machine's memory.
inline constexpr qint64 kMaxPictureFileBytes = 256LL * 1024 * 1024;
inline constexpr qint64 kMaxTextFileBytes = 64LL * 1024 * 1024;

}  // namespace platform
