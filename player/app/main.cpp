#include "player/AppSettings.h"
#include "player/app/control/PlayerMain.h"
#include "player/engineer/EngineerForm.h"
#include "platform/process/AllocatorSettings.h"

int main(int argc, char** argv)
{
    // Page after page of full-screen pictures: freed pictures are taken again by the next page.
    platform::LimitAllocatorPools();
    platform::KeepFreedLargeBlocks();
    tAppSettings::SetEngineerForm(&RunEngineerForm);
    return RunPlayer(argc, argv);
}
