/*
 * Runs a panel handler's body and turns an exception that escapes it into a log line and a message
 * box, so that it does not travel on into the event loop. A handler that finds a failure itself
 * can call the reporting half directly.
 */
#include "editor/designer/toolpanel/common/PanelErrors.h"

#include "editor/library/preview/EditorLog.h"
#include "platform/gui/MessageBox.h"

#include <QString>

#include <exception>

void ReportPanelError(QWidget* parent, const char* handler, const QString& text)
{
    // Logged first, so the line is written before the box is shown.
    LogEditorLine(QStringLiteral("Tool panel: ") + QString::fromLatin1(handler) + QStringLiteral(" failed: ") + text);
    platform::MessageBox(parent, text, QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
}

bool RunPanelHandler(QWidget* parent, const char* handler, const std::function<void()>& body)
{
    QString failure;
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        // The text is copied out while the exception still exists; the report is made after the
        // catch block.
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // Something thrown that is not a std::exception carries no text to show, so a fixed one
        // stands in.
        failure = QStringLiteral("unknown error");
    }
    // A failed handler leaves the page as far as it got; the user is told and the log keeps it.
    ReportPanelError(parent, handler,
                     QStringLiteral("The tool panel could not complete \"") + QString::fromLatin1(handler) +
                         QStringLiteral("\": ") + failure);
    return false;
}
