#include "player/app/PlayerSetUp.h"

#include "player/AppSettings.h"
#include "player/FlatternedScript.h"
#include "player/engineer/EngineerForm.h"
#include "core/net/sqlObjects.h"
#include "platform/web/OwnPorts.h"
#include "platform/web/WebView.h"

#include <cstdio>

void SetUpPlayer()
{
    // The engineer settings form, which the settings show on the escape request.
    tAppSettings::SetEngineerForm(&RunEngineerForm);
    // The script rules' player additions: play counts in "camid.dat", the lines' last use, the
    // reasons a line is skipped in the debug log, and variables in page ids.
    InstallPlayerScriptHooks();
    // What the web engine refused a page (a file outside the media folder) or stopped it for.
    vln::web::SetPageLog([](const QString& line) {
        if (tAppSettings* settings = AppSettings())
            settings->Log(0, line);
        else
            std::fprintf(stderr, "%s\n", qPrintable(line));
    });
    // No page reaches the ports the player listens on (remote debugging, the network trigger) nor
    // the database server's, at any address of this machine.
    vln::web::SetOwnPorts([] {
        QList<quint16> ports{tSQLSession::DefaultPort()};
        if (tAppSettings* settings = AppSettings()) {
            if (const quint16 debugging = settings->RemoteDebuggingListenPort())
                ports << debugging;
            if (settings->TriggerMode == tTriggerMode::TcpIpPort)
                ports << quint16(settings->barcodeporttcp);
        }
        return ports;
    });
}
