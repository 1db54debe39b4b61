#pragma once
// The hidden attribute of a file. A name that begins with "." is hidden as on any Linux desktop;
// a file whose name must stay as it is carries the attribute in the extended attribute
// "user.vorlane.hidden" instead.
#include <QString>

namespace platform {

// Marks the file hidden; false when the file system keeps no extended attributes.
bool SetFileHidden(const QString& path);
// Marks the open file hidden (the descriptor of a file just created).
bool SetFileHidden(int fd);
bool IsFileHidden(const QString& path);

}  // namespace platform
