#include "player/app/choice/NextPageChoice.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

struct FakeWorld : tPageChoiceWorld {
    bool scriptPage = false, startupPage = false, fallback = false, lost = false;
    QStringList calls;
    bool NextScriptPage() override { calls << "script"; return scriptPage; }
    bool LoadPageByKey(const QString& key) override { calls << "page " + key; return startupPage; }
    bool UnknownPageFallback() override { calls << "fallback"; return fallback; }
    bool ConnectionLost() override { return lost; }
    void AddToolboxLine(const QString& text) override { calls << "toolbox " + text; }
    void Log(int code, const QString& text) override { calls << QStringLiteral("log %1 %2").arg(code).arg(text); }
    void LogInfo(int, const QString&) override {}
};

TEST(NextPageChoice, FallsThroughScriptStartupPageReplacementNoticeAndTitle)
{
    using S = tPageSource;
    struct Case {
        const char* name;
        int mode;
        const char* text;
        bool dynamic, script, startup, fallback, lost;
        S source;
        int displayTime;
        bool restart, clear;
        QStringList mustCall, mustNotCall;
    };
    const Case cases[] = {
        {"script gives a page", 2, "main.vls", false, true, false, false, false, S::Script, -1, false, false,
         {"script"}, {"fallback"}},
        {"script gives none: replacement", 2, "main.vls", false, false, false, true, false, S::UnknownFallback, -1, false,
         false, {"log 950 Script engine was unable to find a page to display...", "toolbox No script entries available"},
         {}},
        {"start-up page found plays for ever", 1, "HOME", false, false, true, false, false, S::StartupPage, -1, false,
         false, {"page HOME"}, {"script", "fallback"}},
        {"start-up page missing, no replacement: notice", 1, "HOME", false, false, false, false, false, S::NothingNotice,
         30, false, false, {"log 950 HOME is unknown (startup page)", "log 988 Showing welcome screen (Page not found)"},
         {}},
        {"start-up page missing, connection lost: title, restart", 1, "HOME", false, false, false, false, true,
         S::TitlePage, 30, true, false,
         {"log 30 Error communicating with database - Requesting Restart of Database Service"}, {}},
        {"dynamic script skips replacement and notice", 2, "dynaAutoScript.dat", true, false, false, true, false,
         S::TitlePage, -1, false, true, {}, {"fallback"}},
        {"file start-up goes to the title page", 0, "intro.avi", false, false, false, true, false, S::TitlePage, -1,
         false, false, {}, {"script", "fallback"}},
        {"nothing to play shows the logo for ever", 0, "default_player_content_nothing_found_to_play", false, false,
         false, false, false, S::TitlePage, -1, false, true, {}, {}},
        {"file start-up with lost connection", 0, "intro.avi", false, false, false, false, true, S::TitlePage, 3, true,
         false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld world;
        world.scriptPage = c.script;
        world.startupPage = c.startup;
        world.fallback = c.fallback;
        world.lost = c.lost;
        const tPageChoice r = ChooseNextPage(world, c.mode, QString::fromUtf8(c.text), c.dynamic);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.displayTime, c.displayTime);
        EXPECT_EQ(r.restartDatabase, c.restart);
        EXPECT_EQ(r.clearStartup, c.clear);
        for (const QString& call : c.mustCall)
            EXPECT_TRUE(world.calls.contains(call)) << call.toStdString();
        for (const QString& call : c.mustNotCall)
            EXPECT_FALSE(world.calls.contains(call)) << call.toStdString();
    }
}

}  // namespace
