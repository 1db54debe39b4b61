#pragma once
#include <QString>

// Starts a program with parameters (one text, split as a Windows command line is), in the
// program's own folder. With wait, returns only after it ended, the caller's windows kept
// responsive meanwhile. True when the process was created.
bool RunProgram(const QString& programPath, const QString& parameters, bool wait);
