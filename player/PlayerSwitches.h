#pragma once
// The player's command line as every part of the player reads it: its switches, the monitor and
// settings file it names, and the silent start (see tAppSettings::SetCommandLine for the line
// they read).
#include <QString>

// True when the command line holds "/word" or "-word", compared without regard to case.
bool HasSwitch(const QString& word);
// The monitor of the first "/MONITOR=<n>" with a number; -1 without one.
int GetMonitorSwitch();
// The settings file: the name after "/INIFILE=" (the next argument), else "vorlane.ini", in the
// program folder.
QString GetSettingsFileName();
// The name given after "/INIFILE=" when it was refused (a full name, or one that leaves the
// program folder with ".."), so that GetSettingsFileName fell back to "vorlane.ini"; else empty.
QString RefusedSettingsFileName();
bool IsSilentStart();
void SetSilentStart(bool silent);
