#pragma once
#include <QString>
#include <QStringList>

// The helper programs of a project: started from its helpers folder when the player starts or
// reloads, asked to quit by a broadcast, and ended by force when they do not.

// How long StopHelpers gives helpers to obey the quit broadcast.
constexpr int kHelperQuitGraceMs = 5000;

// Starts every executable regular file of the folder (hidden ones included; links and folders
// left out) whose file name no running process carries, with no arguments, in that folder.
// Answers how many it tried to start (a start that fails is counted too).
int StartHelpers(const QString& helpersFolder);

// Posts the registered message "VORLANE_HELPER_QUIT" (wParam 0, lParam 0) to every top-level window.
void BroadcastHelperQuit();

// Ends, by force, the helper processes that StartHelpers started and that still run, after
// waiting up to graceMs for them to quit by themselves (answering meanwhile what they send to
// this thread's windows); forgets every helper. Processes of the
// same name that this player did not start are left alone. Answers how many it ended.
int StopHelpers(int graceMs = kHelperQuitGraceMs);

// Ends the process at once (exit as by force), waits up to 10 000 ms for it to go; answers
// whether the process existed.
bool TerminateProcessById(qint64 pid);

// The file names of the helpers started and not yet stopped.
QStringList StartedHelperNames();
