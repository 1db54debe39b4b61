#include "player/app/startup/RunMode.h"

#include <gtest/gtest.h>

namespace {

QStringList Args(std::initializer_list<const char*> words)
{
    QStringList out{QStringLiteral("/opt/vorlane/Playnor")};
    for (const char* w : words)
        out << QString::fromUtf8(w);
    return out;
}

TEST(RunMode, FirstWordChoosesModeAndStrictNumbersDecideWhetherItRuns)
{
    struct Case {
        std::initializer_list<const char*> words;
        tRunMode mode;
        bool valid;
        int projectId, pageId;
        quint32 window;
        const char* title;
    };
    const Case cases[] = {
        {{}, tRunMode::Unattended, true, 0, 0, 0, "Vorlane"},
        {{"UNKNOWN", "12"}, tRunMode::Unattended, true, 0, 0, 0, "Vorlane"},
        {{"-SILENTSTART"}, tRunMode::Unattended, true, 0, 0, 0, "Vorlane"},
        {{"project", "7", "4711"}, tRunMode::Project, true, 7, 0, 4711, "Vorlane Project Preview"},
        // A project id that is no number asks for project 0 and still runs.
        {{"PROJECT", "seven", "4711"}, tRunMode::Project, true, 0, 0, 4711, "Vorlane Project Preview"},
        {{"PROJECT", "7", "x4711"}, tRunMode::Project, false, 0, 0, 0, "Vorlane Project Preview"},
        {{"PROJECT", "7"}, tRunMode::Project, false, 0, 0, 0, "Vorlane Project Preview"},
        {{"PREVIEW", "33", "C:\\Media\\", "99"}, tRunMode::Preview, true, 0, 33, 99, "Vorlane Page Preview"},
        {{"Preview2", "33", "C:\\Media\\", "99"}, tRunMode::Preview2, true, 0, 33, 99, "Vorlane Page Preview"},
        {{"PREVIEW", "3 3", "m", "99"}, tRunMode::Preview, false, 0, 0, 0, "Vorlane Page Preview"},
        {{"PREVIEW", "33", "m", "9.9"}, tRunMode::Preview, false, 0, 0, 0, "Vorlane Page Preview"},
        {{"SCRIPTPREVIEW", "5", "main.vsc", "123"}, tRunMode::ScriptPreview, true, 5, 0, 123, "Vorlane Script Preview"},
        {{"SCRIPTPREVIEW", "five", "main.vsc", "123"}, tRunMode::ScriptPreview, false, 0, 0, 0, "Vorlane Script Preview"},
        {{"SCRIPTPREVIEW", "5", "main.vsc"}, tRunMode::ScriptPreview, false, 0, 0, 0, "Vorlane Script Preview"},
    };
    for (const Case& c : cases) {
        const QStringList args = Args(c.words);
        SCOPED_TRACE(args.join(u' ').toStdString());
        const tRunRequest r = ParseRunMode(args);
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.valid, c.valid);
        EXPECT_EQ(r.projectId, c.projectId);
        EXPECT_EQ(r.pageId, c.pageId);
        EXPECT_EQ(r.waitingWindow, c.window);
        EXPECT_EQ(r.title, QString::fromUtf8(c.title));
    }
    const tRunRequest page = ParseRunMode(Args({"PREVIEW", "33", "C:\\My Media\\", "99"}));
    EXPECT_EQ(page.mediaFolder, QStringLiteral("C:\\My Media\\"));
    const tRunRequest script = ParseRunMode(Args({"SCRIPTPREVIEW", "5", "opening hours.vsc", "1"}));
    EXPECT_EQ(script.scriptName, QStringLiteral("opening hours.vsc"));
}

TEST(RunMode, ProjectPreviewNamesTheFirstStartupProblem)
{
    const tStartupChecks checks{
        [](const QString& f) { return f == QLatin1String("intro.avi"); },
        [](const QString& p) { return p == QLatin1String("HOME"); },
        [](const QString& s) { return s == QLatin1String("main.vsc"); },
    };
    const QString head = QStringLiteral("Your project is configured to play a %1 on startup.\r\n");
    struct Case { int mode; const char* text; QString expected; };
    const Case cases[] = {
        {0, "", head.arg("file") + "You have not selected a file to play on startup."},
        {0, "gone.avi", head.arg("file") + "The file you have selected could not be found."},
        {0, "intro.avi", {}},
        {1, "", head.arg("page") + "You have not selected which page to play."},
        {1, "LOBBY", head.arg("page") + "The page you have selected could not be found."},
        {1, "HOME", {}},
        {2, "", head.arg("script") + "You have not selected which script to play."},
        {2, "other.vsc", head.arg("script") + "The script you have selected could not be found."},
        {2, "main.vsc", {}},
        {3, "", {}},
        {-1, "anything", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(PreviewStartupProblem(c.mode, QString::fromUtf8(c.text), checks), c.expected);
    }
    // A check the caller could not supply counts as not found rather than as playable.
    EXPECT_FALSE(PreviewStartupProblem(2, QStringLiteral("main.vsc"), {}).isEmpty());
}

TEST(RunMode, RestartKeepsEachArgumentWholeAndAddsSilentStartOnce)
{
    struct Case { QStringList args; QStringList expected; };
    const QString exe = QStringLiteral("/opt/vorlane/Playnor");
    const Case cases[] = {
        {{exe}, {"-SILENTSTART"}},
        {{exe, "/INIFILE=", "my settings.ini"}, {"/INIFILE=", "my settings.ini", "-SILENTSTART"}},
        {{exe, "/silentstart"}, {"/silentstart"}},
        {{exe, "-SilentStart", "/MONITOR=1"}, {"-SilentStart", "/MONITOR=1"}},
        // The bare word is not the switch.
        {{exe, "SILENTSTART"}, {"SILENTSTART", "-SILENTSTART"}},
        {{exe, "a \"quoted\" word", ""}, {"a \"quoted\" word", "", "-SILENTSTART"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u'|').toStdString());
        EXPECT_EQ(RestartArguments(c.args), c.expected);
    }
}

TEST(RunMode, ARestartEndsThePlayerUnlessItCouldNotStartAgain)
{
    struct Case { bool watchdog, noRestart, launches; bool ends; bool launched; };
    const Case cases[] = {
        {true, false, true, true, false},
        {false, true, true, true, false},
        {false, false, true, true, true},
        // The new player did not start: this one keeps its screen.
        {false, false, false, false, true},
    };
    const QStringList args{QStringLiteral("/opt/vorlane/Playnor"), QStringLiteral("x y")};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.watchdog << c.noRestart << c.launches);
        bool launched = false;
        QStringList seen;
        const bool ends = RestartEndsPlayer(c.watchdog, c.noRestart, args, [&](const QStringList& a) {
            launched = true;
            seen = a;
            return c.launches;
        });
        EXPECT_EQ(ends, c.ends);
        EXPECT_EQ(launched, c.launched);
        if (launched) {
            EXPECT_EQ(seen, (QStringList{QStringLiteral("x y"), QStringLiteral("-SILENTSTART")}));
        }
    }
    EXPECT_FALSE(RestartEndsPlayer(false, false, args, {}));
}

}  // namespace
