#pragma once
// The two ways a save meets a disk that takes nothing, for tests that try both: a full disk (no
// file of this process may grow past a few bytes more than room) and a read-only folder.
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/ReadOnlyFolder.h"

#include <QString>

#include <optional>

namespace testsupport {

enum class WriteFault { FullDisk, ReadOnlyFolder };

inline const char* WriteFaultName(WriteFault fault)
{
    return fault == WriteFault::FullDisk ? "a full disk" : "a read-only folder";
}

// While it lives, writes fail as the fault makes them: room is the size of the largest file that
// may still be written whole on the full disk; folder is the folder made read-only.
class WriteFaultScope {
public:
    WriteFaultScope(WriteFault fault, qint64 room, const QString& folder)
    {
        if (fault == WriteFault::FullDisk)
            full_.emplace(rlim_t(room));
        else
            readOnly_.emplace(folder);
    }

private:
    std::optional<FileSizeLimit> full_;
    std::optional<ReadOnlyFolder> readOnly_;
};

}  // namespace testsupport
