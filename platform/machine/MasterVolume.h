#pragma once
#include <QString>

namespace platform {

// The sound card's master playback volume, per channel in percent (0 to 100).
//
// With a sound card the mixer of the chosen device ("default" unless SetMixerDevice names
// another) takes the values on its master control ("Master", else "PCM", else the first control
// with a playback volume), each channel scaled onto the control's own range. Without one the
// values are only kept, so the player still reads back what it set.
// Answers whether a mixer took the values.
bool SetMasterVolumePercent(int left, int right);

// The values last set (or 100, 100 before any), clamped to 0..100.
void MasterVolumePercent(int& left, int& right);

// The ALSA device whose mixer is used; an empty name means "default".
void SetMixerDevice(const QString& device);
QString MixerDevice();

// percent (0..100) onto a mixer control's range min..max, rounded to the nearest step.
long PercentToMixerValue(int percent, long min, long max);

}  // namespace platform
