#pragma once
// The program's X display, for a program that runs unattended: whether it can be reached before
// the application is built, and what happens when it goes away while the program runs. Qt's own
// answer to either is to end the process (an abort when the display cannot be opened, exit(1)
// when the connection breaks), with a line on standard error and nothing in the program's log.

#include <QString>

#include <functional>

namespace platform {

// Whether an application built with these arguments draws on X: a "-platform" argument or
// QT_QPA_PLATFORM naming xcb first, or naming no platform (Qt's default here).
bool ApplicationUsesX(int argc, char** argv);

// The display an X application would connect to (DISPLAY; empty when unset).
QString DisplayName();

// What an X connection's error code means, for a log line: of a connection being made, or of one
// that was made.
QString XConnectionErrorText(int error, bool connecting);

// Called before the application is built: false, with why, when it would draw on X and the
// display cannot be opened. A connection is made and closed again to find out.
bool CanOpenDisplay(int argc, char** argv, QString& why);

// Qt connects to the display again as the application is built, and ends the process by an abort
// when that connection fails ("could not connect to display"): a display that goes or refuses
// between CanOpenDisplay's look and Qt's own connection would end the program as a crash. While an
// object of this class lives (around the building of the application), such an end calls failed
// with the display's name and why instead, and the process then ends at once with the exit code
// failed answers. Any other fatal message ends the process as Qt ends it.
class DisplayOpenWatch {
public:
    explicit DisplayOpenWatch(std::function<int(const QString& display, const QString& why)> failed);
    ~DisplayOpenWatch();
    DisplayOpenWatch(const DisplayOpenWatch&) = delete;
    DisplayOpenWatch& operator=(const DisplayOpenWatch&) = delete;
};

// Once the application exists: a process that is ending (exit(), from Qt or from Xlib) because its
// X connection broke calls handler with the display's name and why, and then ends at once with the
// exit code handler answers, before the program's static objects are torn down. An end for any
// other reason, or after the application has gone, is left as it is. A later call replaces the
// handler.
void OnDisplayLost(std::function<int(const QString& display, const QString& why)> handler);

}  // namespace platform
