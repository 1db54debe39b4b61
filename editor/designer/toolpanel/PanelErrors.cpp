/*
 * Runs a handler's body and turns whatever it throws into a log line and a warning box, so the
 * caller learns of a failure only through the false result.
 */
#include "editor/designer/toolpanel/PanelErrors.h"

#include "platform/MessageBox.h"

#include <QDebug>
#include <QString>

#include <exception>

void ReportPanelError(QWidget* parent, const char* handler, const QString& text)
{
    qWarning().noquote() << "Tool panel:" << handler << "failed:" << text;
    platform::MessageBox(parent, text, QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
}

bool RunPanelHandler(QWidget* parent, const char* handler, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        ReportPanelError(parent, handler, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // A thrown value outside std::exception has no what() to show.
        ReportPanelError(parent, handler, QStringLiteral("an unknown error occurred"));
    }
    return false;
}
