#include "player/app/choice/NextPageChoice.h"

#include "player/app/choice/ScriptChoice.h"
#include "player/PlayerLog.h"


tPageChoice ChooseNextPage(tPageChoiceWorld& world, int startupMode, const QString& startupText, bool dynamicScript)
{
    tPageChoice c;
    if (startupMode == 2) {
        world.LogInfo(988, QStringLiteral("Showing welcome screen (local script)"));
        if (world.NextScriptPage()) {
            c.source = tPageSource::Script;
            return c;
        }
        world.Log(950, QStringLiteral("Script engine was unable to find a page to display..."));
        world.AddToolboxLine(QStringLiteral("No script entries available"));
    }
    if (startupMode == 1) {
        world.LogInfo(988, QStringLiteral("Showing welcome screen (default page)"));
        if (world.LoadPageByKey(startupText)) {
            c.source = tPageSource::StartupPage;
            c.displayTime = -1;
            return c;
        }
        world.Log(950, startupText + QStringLiteral(" is unknown (startup page)"));
    }
    if (startupMode > 0 && !dynamicScript) {
        if (world.UnknownPageFallback()) {
            c.source = tPageSource::UnknownFallback;
            return c;
        }
        if (!world.ConnectionLost()) {
            world.Log(988, QStringLiteral("Showing welcome screen (Page not found)"));
            c.source = tPageSource::NothingNotice;
            c.displayTime = 30;
            return c;
        }
    }
    c.source = tPageSource::TitlePage;
    if (world.ConnectionLost()) {
        world.Log(30, LostDatabaseLine(world.LostServer()));
        c.restartDatabase = true;
        c.displayTime = 3;
    }
    // A project with nothing of its own to start shows the logo title page for ever.
    if (startupText.isEmpty() || startupText == kNothingToPlay || dynamicScript) {
        c.clearStartup = true;
        startupMode = 0;
    }
    if (startupMode > 0)
        c.displayTime = 30;
    return c;
}
