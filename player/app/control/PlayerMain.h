#pragma once
// The program body of the player: the run mode from the command line, what each mode creates, and
// the message loop. Answers the process exit code.
#include <QStringList>

int RunPlayer(int& argc, char** argv);
