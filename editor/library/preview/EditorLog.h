#pragma once
// The editor's own log: lines of its page builders and media previews, appended with a time stamp
// to "logs/Ardentor.log" in the program folder (the script editor's to "logs/Scrivane.log").
#include <QString>

// The program whose log the lines go to; "Ardentor" unless set.
void SetEditorLogProgram(const QString& program);

// The start of an editor program's log (its set-up calls it): the lines go to the program's log,
// which notes the start now and the end when the application goes, and takes the text of every
// message box the program shows or has answered, whoever answers it.
void StartEditorLog(const QString& program);

// A stop signal (a logout, a service stop) closes the editor program as its window's close does,
// and its log says so. Installed by the program's set-up.
void QuitEditorOnStopSignal();

void LogEditorLine(const QString& line);
// The file the lines go to.
QString EditorLogFile();
