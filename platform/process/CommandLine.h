#pragma once
#include <QString>
#include <QStringList>

namespace platform {

// Command lines kept as one text (a service's "ImagePath", a process list's command line) in
// the Windows convention: blanks separate arguments, double quotes group them, and backslashes
// escape a quote only when they precede one. SplitCommandLine(JoinCommandLine(args)) == args for
// every list of arguments.
QString JoinCommandLine(const QStringList& arguments);
QStringList SplitCommandLine(const QString& commandLine);

}  // namespace platform
