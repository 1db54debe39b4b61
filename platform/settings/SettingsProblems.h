#pragma once
// Settings files (ini files, the registry's roots) that exist but cannot be read: a program runs
// on with its built-in defaults, and says so once for each file and problem, on standard error and
// in its own log. The layer below the programs has no log of its own: a program hands it the
// routine that writes into its log, and hears of the problems found before it did so. When the
// program first saves a setting, the unreadable file is kept under another name for someone to
// look at, and a new file takes its place.
#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

using SettingsProblemHandler = std::function<void(const QString& text)>;

// Tells the problem (once per file and problem): on standard error at once, and to the handler,
// now or when one is set. The text names the file and says that the defaults are used (or, for a
// file named to KeepLastReadSettingsOf, that the settings last read are kept).
void ReportSettingsProblem(const QString& file, const QString& problem);
// A program that keeps the settings it last read of a file when it cannot read the file again,
// rather than take the defaults, names the file here: its problems found from then on are told
// as keeping the settings last read.
void KeepLastReadSettingsOf(const QString& file);
// A fault of the layer below that is no settings file's but that the operator must hear of (a sound
// output that does not answer): told the same way, once, on standard error and in the program's log.
void ReportPlatformProblem(const QString& text);
// How the handler hears of a problem found later: from the application's event loop, outside the
// finder's locks (for a log that may itself read settings), or at once, on the finder's thread (for
// a program without an event loop, whose log reads no settings).
enum class SettingsProblemDelivery { EventLoop, AtOnce };
// The program's log for these texts (nullptr: none); the problems told so far are handed to it
// at once, in the order they were found.
void SetSettingsProblemHandler(SettingsProblemHandler handler,
                               SettingsProblemDelivery delivery = SettingsProblemDelivery::EventLoop);

// Renames a file that could not be read to its name + ".unreadable", or when that is taken by a
// copy kept earlier to its name + ".2.unreadable", ".3.unreadable" and so on (never over another
// copy), and tells so; false when it cannot be moved, when kMaxKeptCopies are kept already, or
// when it is no file but a folder (it must not be written over then).
inline constexpr int kMaxKeptCopies = 1000;
bool SetUnreadableFileAside(const QString& file);

// Settings files are text: a zero byte, or more than a few other control characters, mean a
// damaged file or one that is not settings at all.
bool LooksLikeBinary(const QByteArray& bytes);

}  // namespace platform
