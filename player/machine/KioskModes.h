#pragma once
#include <QString>

// Small system services of the player. This system has no taskbar, Start button, token
// privileges by name or desktop window manager to switch; those calls keep their names and
// answer as a system without them would.

// Handles application events until the given milliseconds have passed; 0 returns at once.
void BusyWait(int milliseconds);
// The system counts as a current one: the shell and composition calls take their modern path.
bool IsVistaOrLater();
void ShowStartButton(bool show);   // no Start button here: nothing to do
void ShowTaskbar();                // no taskbar here: nothing to do
void EnableTaskbar();
// Privileges map onto the capabilities that allow the same: "SeSystemtimePrivilege" (setting
// the clock) and "SeShutdownPrivilege" (restarting the machine). True when the name is known
// and this process holds that capability; nothing is changed.
bool EnablePrivilege(const QString& privilegeName);

// Desktop composition cannot be switched on this system: no entry point is found, so every
// call does nothing and CanControlComposition answers false.
void LoadDwmFunctions();
void EnableMMCSS(bool on);
bool CanControlComposition();
void EnableComposition(bool on);
// The first call in a process switches composition off (here: does nothing); later calls
// do nothing either way. Answers whether this was the first call.
bool DisableAeroOnce();

// Master volume, each channel 0 to 255, converted to percent as value * 100 / 255 rounded to
// the nearest (halves away from zero).
void SetMasterVolume(int left, int right);
// Per channel, in percent, on the sound card's mixer; without a sound card the values are kept
// and read back by GetMasterVolumePercent.
void SetMasterVolumePercent(int left, int right);
void GetMasterVolumePercent(int& left, int& right);
