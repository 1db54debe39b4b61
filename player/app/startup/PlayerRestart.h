#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Starts a program from its path and argument vector in the program's own folder, optionally
// waiting for it (handling this thread's events meanwhile when pumpMessages is set). Answers
// whether the process was created.
bool LaunchProgram(const QString& path, const QStringList& arguments, bool wait, bool pumpMessages);

// The outside watchdog's window ("tWatchdogMainWindow", "Hollisk - Watchdog Control Panel").
bool WatchdogWindowExists();

// Decides and carries out a restart of this player with the arguments it was started with.
// Answers whether the caller ends the process now (exit code 0): when the watchdog or NoRestart
// takes over or the new player started. False when the player could not start itself again; it
// then keeps running.
bool RestartPlayer(bool noRestart, const std::function<void(int, const QString&)>& log);
