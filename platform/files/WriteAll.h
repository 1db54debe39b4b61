#pragma once

#include <QtGlobal>

namespace platform {

// Write all size bytes to a file or socket, going on after interruptions and partial writes; false
// when the descriptor takes no more (disk full, peer gone) or the write fails.
bool WriteAll(int fd, const char* data, qsizetype size);
// The same through send on a connected socket, where a closed peer never raises SIGPIPE.
bool SendAll(int fd, const char* data, qsizetype size);

}  // namespace platform
