/*
 * Hooks the engineer form into the settings, then runs the player.
 */
#include "player/AppSettings.h"
#include "player/PlayerMain.h"
#include "player/engineer/EngineerForm.h"

int main(int argc, char** argv)
{
    // Comes first so the hook is in place throughout RunPlayer.
    tAppSettings::SetEngineerForm(&RunEngineerForm);
    return RunPlayer(argc, argv);
}
