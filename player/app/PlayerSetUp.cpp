#include "player/app/PlayerSetUp.h"

#include "player/AppSettings.h"
#include "player/FlatternedScript.h"
#include "player/engineer/EngineerForm.h"

void SetUpPlayer()
{
    // The engineer settings form, which the settings show on the escape request.
    tAppSettings::SetEngineerForm(&RunEngineerForm);
    // The script rules' player additions: play counts in "camid.dat", the lines' last use, the
    // reasons a line is skipped in the debug log, and variables in page ids.
    InstallPlayerScriptHooks();
}
