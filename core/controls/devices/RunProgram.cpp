#include "core/controls/devices/RunProgram.h"

#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"

#include <QFileInfo>

bool RunProgram(const QString& programPath, const QString& parameters, bool wait)
{
    try {
        // An argument vector, never a shell: the path may hold blanks and the parameters
        // cannot turn into another command.
        const qint64 pid = platform::StartProcess(programPath, platform::SplitCommandLine(parameters),
                                                  QFileInfo(programPath).absolutePath());
        if (pid == 0)
            return false;
        if (wait)
            platform::WaitForProcess(pid, -1, true);
        return true;
    } catch (...) {
        return false;
    }
}
