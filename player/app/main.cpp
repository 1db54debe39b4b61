#include "player/app/PlayerSetUp.h"
#include "player/app/control/PlayerMain.h"
#include "platform/process/AllocatorSettings.h"

int main(int argc, char** argv)
{
    // Page after page of full-screen pictures: freed pictures are taken again by the next page.
    platform::LimitAllocatorPools();
    platform::KeepFreedLargeBlocks();
    SetUpPlayer();
    return RunPlayer(argc, argv);
}
