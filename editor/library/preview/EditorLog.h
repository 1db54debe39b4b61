#pragma once
// The editor's own log: lines of its page builders and media previews, appended with a time stamp
// to "Logs/Ardentor.log" in the program folder.
#include <QString>

void LogEditorLine(const QString& line);
// The file the lines go to.
QString EditorLogFile();
