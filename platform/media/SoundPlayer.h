#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// Plays a sound file once in the background and forgets it: the call only hands the file to a
// worker thread and returns at once. The file's type comes from its content, not its name.
// Every failure (no such file, no decoder, no sound device) ends that playback quietly.
// Answers whether playback was handed over (false for an empty name or a missing file).
bool PlaySoundFile(const QString& path);

// A complete sound file (RIFF/WAVE, 16-bit PCM, one channel) holding the samples, for sounds
// that a program makes itself.
QByteArray MakeWaveFile(const QList<qint16>& samples, int sampleRate);

// Sounds handed over that have not finished yet (their worker is still running).
int ActiveSoundCount();

// Stops every playing sound and waits for the workers to end; the process's end does the same.
void StopAllSounds();

}  // namespace platform
