#pragma once
// The sound output that every pipeline plays into, chosen once per process in the background.
// Opening an output can wait for ever (a sound server's lock left taken by a killed process), so
// the choice runs on a thread that nobody joins, and nothing waits for it past one deadline: when
// it has not answered by then, sound plays into a timed fake output, which keeps the media's pace
// and their ends, and one line on standard error names the output that did not answer.
#include <QByteArray>
#include <QString>

#include <mutex>

typedef struct _GstElement GstElement;

namespace platform {

// How long after the choice began a pipeline may wait for it, in all.
inline constexpr int kSoundOutputChoiceLimitMs = 3000;

// Begins the choice, unless one is made or under way. GStreamer must be started.
void StartSoundOutputChoice();

// The element factory of the chosen output; empty when no real output opens here, or when the
// choice has not answered by its deadline. Waits at most until that deadline.
QByteArray ChosenSoundOutput();

// The element to play sound into: the chosen output (real is set), else a fake output that takes
// the sound at its pace. Null only when GStreamer cannot make either.
GstElement* MakeSoundOutput(bool& real);
// The fake output alone, for pipelines that play without sound.
GstElement* MakeFakeSoundOutput();

// The chosen output failed to open (its server went, say): the next pipeline waits for a new choice.
void ForgetSoundOutput();

// Held by a background thread (the warm-up, the choice of the output) while it loads a plug-in.
// When the process ends it is taken for good, after the load under way (waited for a moment at
// most): a library loaded while the others' destructors run would start again over them, and the
// process would abort instead of ending. Later loads wait for ever, which the process's end ends.
std::unique_lock<std::timed_mutex> BackgroundPluginLoad();
// Takes the lock above at the process's end; called once GStreamer has started.
void HoldBackgroundPluginLoadsAtExit();

// Whether a JACK server is there to answer: its sockets (or those a killed one left) in the
// shared-memory folder. An output that needs the server is not tried without one, since asking
// for it may wait for ever on what an earlier client left behind.
bool JackServerPresent(const QString& sharedMemoryFolder = QStringLiteral("/dev/shm"));

}  // namespace platform
