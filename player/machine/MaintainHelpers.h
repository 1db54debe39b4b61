#pragma once
#include "platform/win/WinTypes.h"

#include <QString>
#include <QStringList>

// The helper programs of a project: started from its helpers folder when the player starts or
// reloads, asked to quit, and ended by force when they do not. A player ends only what it
// started, and a helper that another program still uses stays for it.

// How long StopHelpers gives helpers to obey the quit broadcast.
constexpr int kHelperQuitGraceMs = 5000;

// Starts every executable regular file of the folder (hidden ones included; links and folders
// left out) whose file name no running process carries, with no arguments, in that folder.
// Answers how many it tried to start (a start that fails is counted too).
int StartHelpers(const QString& helpersFolder);

// Asks what this program started to quit and tells the shared helpers it uses that it is done
// with them: posts the registered message "VORLANE_HELPER_QUIT" (wParam self, a window of this
// program, so that a helper knows who is done with it; lParam 0) to the top-level windows of the
// helpers StartHelpers started, of the other programs this process started (a slide show's
// overlay) and of the helpers it told that it uses them (text/HelperUse.h). Windows of programs
// that others started get nothing. A started helper that another program still uses stays for
// it and is no longer this player's: StopHelpers neither waits for it nor ends it. Answers the
// file names of those. Once asked, a window is not asked again before StopHelpers.
QStringList AskHelpersToQuit(win::HWND self);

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
