#pragma once
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace testsupport {

// Runs action on the next modal window that opens (polled from the event loop the modal run
// spins), so a test can answer a dialog that blocks in exec(). With a class name, only a modal
// window of that class counts. Gives up after timeoutMs.
void WhenModalOpens(std::function<void(QWidget* modal)> action, int timeoutMs = 5000, const char* className = nullptr);

// Presses Escape (in its focused control, from where an unused key goes up to the window) in the
// next modal window of that class, as WhenModalOpens finds it. A dialog the key left open is
// rejected, so that the test goes on, and *stayedOpen tells so.
void EscapeWhenModalOpens(bool* stayedOpen, const char* className = nullptr, int timeoutMs = 10000);

// Runs the dialog modally with Escape pressed in it once it is up (as above); the dialog's result.
int ExecPressingEscape(QDialog& dialog, bool* stayedOpen);

// Renders widget into "<build>/screenshots/<name>.png" for a person to look at; returns the path
// (empty when it could not be written).
QString SaveScreenshot(QWidget* widget, const QString& name);

}  // namespace testsupport
