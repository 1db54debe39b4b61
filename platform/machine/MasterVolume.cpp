/*
 * Keeps the last requested left and right volume and the device name in process-wide state behind
 * one mutex, and writes the volume to an ALSA simple mixer on each set. Reading back answers from
 * that state and never asks the mixer, so a level changed by another program does not show. Naming
 * a device only stores the name; it takes effect at the next SetMasterVolumePercent, which opens,
 * loads and closes a mixer each time.
 */
#include "platform/machine/MasterVolume.h"

#include <QMutex>
#include <QMutexLocker>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// A function-local static is built on first use, so the lock is ready even for a caller that runs
// during static initialisation.
QMutex& Lock()
{
    static QMutex m;
    return m;
}

struct Stored {
    int left = 100;
    int right = 100;
    QString device;
};

Stored& State()
{
    static Stored s;
    return s;
}

// The element belongs to the mixer, so it is valid only until snd_mixer_close. Null when no
// control has a playback volume.
snd_mixer_elem_t* FindMasterElement(snd_mixer_t* mixer)
{
    for (const char* name : {"Master", "PCM"}) {
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, name);
        if (snd_mixer_elem_t* e = snd_mixer_find_selem(mixer, id); e && snd_mixer_selem_has_playback_volume(e))
            return e;
    }
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e))
        if (snd_mixer_selem_is_active(e) && snd_mixer_selem_has_playback_volume(e))
            return e;
    return nullptr;
}

// Writes the two channels through ALSA's simple mixer; false when there is no such device or
// control, leaving the volume as it was.
bool WriteMixer(const QString& device, int left, int right)
{
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0)
        return false;
    const QByteArray name = (device.isEmpty() ? QStringLiteral("default") : device).toLocal8Bit();
    // Stays false when a step below fails, and each of those paths still reaches the close.
    bool ok = false;
    if (snd_mixer_attach(mixer, name.constData()) >= 0 && snd_mixer_selem_register(mixer, nullptr, nullptr) >= 0
        && snd_mixer_load(mixer) >= 0) {
        if (snd_mixer_elem_t* e = FindMasterElement(mixer)) {
            long min = 0, max = 0;
            snd_mixer_selem_get_playback_volume_range(e, &min, &max);
            if (snd_mixer_selem_is_playback_mono(e)) {
                // One channel only: it takes the mean, as a single endpoint level would.
                ok = snd_mixer_selem_set_playback_volume_all(e, PercentToMixerValue((left + right) / 2, min, max)) >= 0;
            } else {
                ok = snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, PercentToMixerValue(left, min, max)) >= 0;
                // The call stands before "&& ok" so that the right channel is written even when
                // the left one failed.
                ok = snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, PercentToMixerValue(right, min, max)) >= 0 && ok;
            }
        }
    }
    snd_mixer_close(mixer);
    return ok;
}

// ALSA reports a missing card on stderr; a player without one is an ordinary case.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

long PercentToMixerValue(int percent, long min, long max)
{
    percent = std::clamp(percent, 0, 100);
    // On a range of -10 to 30, 25 percent is -10 + 40 * 25 / 100 = 0; halves round away from zero.
    return min + std::lround(double(max - min) * percent / 100.0);
}

void SetMixerDevice(const QString& device)
{
    QMutexLocker l(&Lock());
    State().device = device;
}

QString MixerDevice()
{
    QMutexLocker l(&Lock());
    return State().device.isEmpty() ? QStringLiteral("default") : State().device;
}

bool SetMasterVolumePercent(int left, int right)
{
    left = std::clamp(left, 0, 100);
    right = std::clamp(right, 0, 100);
    // Held through WriteMixer too, so concurrent calls cannot leave one caller's values in the
    // mixer and another's in the state.
    QMutexLocker l(&Lock());
    State().left = left;
    State().right = right;
    // The static initialiser runs once, which installs the handler before the first mixer is
    // opened here.
    static const bool quiet = (snd_lib_error_set_handler(&QuietAlsaErrors), true);
    (void)quiet;
    return WriteMixer(State().device, left, right);
}

void MasterVolumePercent(int& left, int& right)
{
    QMutexLocker l(&Lock());
    left = State().left;
    right = State().right;
}

}  // namespace platform
