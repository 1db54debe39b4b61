#pragma once
// The content panels' change handlers run in an editor that must not go down over one failed edit:
// a failure inside a handler is logged and shown to the user, never swallowed silently.
#include <functional>

class QString;
class QWidget;

// Runs body; an exception that escapes it is logged with the handler's name and shown in an error
// box over parent. False when body failed.
bool RunPanelHandler(QWidget* parent, const char* handler, const std::function<void()>& body);
// Logs a failure that a handler found itself and shows it in an error box over parent.
void ReportPanelError(QWidget* parent, const char* handler, const QString& text);
