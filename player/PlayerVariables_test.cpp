/*
 * Tests the player's variable language through its visible effects: expanded text, stored
 * settings, log lines and handler calls. The fixture gives each test its own settings, with a host
 * that records volume changes, and a language bound to them whose log lines land in a list. Most
 * tests feed event scripts in through RunScript and read values back through Expand or the
 * settings. The last test leaves the fixture aside and works on the program-wide instance, which
 * it removes again at its end.
 */
#include "player/PlayerVariables.h"

#include "player/AppSettings.h"

#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Keeps each applied pair in place of setting a volume, so the length of the list tells how often
// the volume was applied.
class VolumeHost : public tAppSettingsHost {
public:
    QList<QPair<int, int>> volumes;
    void SetMasterVolume(int left, int right) override { volumes << qMakePair(left, right); }
};

// Makes the parent folders first, since opening a file does not create them. A failed assertion
// here leaves this helper but not the test that called it.
void Touch(const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class PlayerVariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto h = std::make_unique<VolumeHost>();
        // Taken before the move below, which leaves h null. The settings own the host, so the
        // pointer is good as long as they live.
        host = h.get();
        settings = std::make_unique<tAppSettings>(nullptr, std::move(h));
        language = std::make_unique<tPlayerVariableLanguage>(settings.get());
        language->ToolsSink = [this](const QString& line) { tools << line; };
        projectFolder = testsupport::MakeTempFolder(QStringLiteral("project"));
        // Written with backslashes, while the script test makes its files with forward slashes:
        // both spellings must lead to the same folder.
        settings->Project.ScriptsFolder = projectFolder + QStringLiteral("\\scripts\\");
        // The registry outlives the fixture, so values written by an earlier test have to be
        // removed here.
        platform::Registry(platform::RootKey::HKEY_LOCAL_MACHINE).DeleteKey(QStringLiteral("\\Software\\Quenlow\\Pellomar"));
    }

    QString Expand(const QString& text) { return language->SubstituteVariables(text); }
    // The default tag turns up in the logged lines that the tests compare.
    void RunScript(const QString& text, const QByteArray& tag = "On Entry")
    {
        lang::tAdvancedEvents events;
        events.SetText(text);
        language->Run(events, tag);
    }

    VolumeHost* host = nullptr;
    std::unique_ptr<tAppSettings> settings;
    // Declared after the settings and so destroyed before them, as it holds a bare pointer to
    // them.
    std::unique_ptr<tPlayerVariableLanguage> language;
    QStringList tools;
    QString projectFolder;
};

TEST_F(PlayerVariablesTest, SystemVariablesHaveThePlayersValues)
{
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Quenlow\\Pellomar"), true));
    reg.WriteString(QStringLiteral("SequenceNumber"), QStringLiteral("17"));
    reg.WriteString(QStringLiteral("_KioskDesc"), QStringLiteral("Front desk"));
    // Larger than a 32-bit number can hold, so a machine id cut to 32 bits would fail the test.
    reg.WriteString(QStringLiteral("kioskid"), QStringLiteral("9000000000"));
    settings->Location = QStringLiteral("Hall");
    settings->screen = 2;
    // 128 x 100 / 255 is 50.2, which reads as 50.
    settings->VolumeLeft = 128;
    settings->VolumeRight = 0;
    settings->Project.Guid = QStringLiteral("1-2-3");
    settings->Project.Name = QStringLiteral("Demo");
    settings->Project.MediaFolder = QStringLiteral("C:\\p\\media\\");
    settings->Project.HelpersFolder = QStringLiteral("C:\\p\\helpers\\");
    settings->LastError = QStringLiteral("Error connecting to external trigger");
    language->CurrentPageId = QStringLiteral("1234");
    language->CurrentPageName = QStringLiteral("Welcome");
    // The size comes from the differences, 1380 - 100 = 1280 and 770 - 50 = 720. Left and top are
    // not zero, so taking the right and bottom edges for the size would show.
    settings->WindowOverride = true;
    settings->OverrideLeft = 100;
    settings->OverrideTop = 50;
    settings->OverrideRight = 1380;
    settings->OverrideBottom = 770;

    const struct {
        const char* text;
        QString value;
    } cases[] = {
        {"$$_screenwidth x $$_screenheight", "1280 x 720"},
        {"$$_volumeleft/$$_volumeright", "50/0"},
        {"$$_playername", "Hall"},
        {"$$_sequencenumber", "17"},
        {"$$_playerdesc", "Front desk"},
        {"$$_monitorno", "2"},
        {"$$_machineid", "9000000000"},
        {"$$_errorhappened", "0"},
        {"$$_lasterror", "Error connecting to external trigger"},
        {"$$_projectid $$_projectname", "1-2-3 Demo"},
        {"$$_projectmedia", "C:\\p\\media\\"},
        {"$$_projectscripts", settings->Project.ScriptsFolder},
        {"$$_projecthelpers", "C:\\p\\helpers\\"},
        {"$$_PageID:$$_pagename", "1234:Welcome"},
        {"$$_channelscript", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(QString::fromUtf8(c.text)), c.value) << c.text;

    // Added after the table has run, because a kiosk name takes the place of the location "Hall"
    // expected there.
    reg.WriteString(QStringLiteral("_kioskname"), QStringLiteral("Kiosk 5"));
    settings->ErrorHappened = true;
    EXPECT_EQ(Expand("$$_playername $$_errorhappened"), QStringLiteral("Kiosk 5 -1"));
    // An id that is not a number reads as 0.
    reg.WriteString(QStringLiteral("kioskid"), QStringLiteral("abc"));
    EXPECT_EQ(Expand("$$_machineid"), QStringLiteral("0"));
}

TEST_F(PlayerVariablesTest, EventScriptsAssignAndLogToTheToolsWindow)
{
    QFile ini(platform::ExeFolder() + QStringLiteral("variables.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[static]\r\n$$visits=0\r\n");
    ini.close();
    ASSERT_TRUE(language->LoadVariablesIni());

    // Each round must see the result of the one before: 0 becomes 1, then 2, then 3.
    for (int i = 0; i < 3; ++i)
        RunScript(QStringLiteral("$$visits=$$_eval[$$visits + 1]"));
    EXPECT_EQ(language->UserVariables.GetValue(QStringLiteral("visits")), QStringLiteral("3"));
    ASSERT_EQ(tools.size(), 3);
    // The log shows the value as the script wrote it, before the sum is worked out.
    EXPECT_EQ(tools[0], QStringLiteral("Actions: On Entry - $$visits=$$_eval[$$visits + 1]"));
    EXPECT_TRUE(language->VariablesChanged);
    EXPECT_TRUE(language->VariablesChangedForDebug);

    // Lines without "$$" or without "=" are skipped; an unknown system name does nothing.
    tools.clear();
    language->VariablesChanged = false;
    // Of these four lines the last alone assigns something, and its name keeps the leading blank.
    RunScript(QStringLiteral("visits=1\n$$other\n$$_foo=1\n$$ spaced=x"), "On Click");
    EXPECT_EQ(language->UserVariables.GetValue(QStringLiteral("visits")), QStringLiteral("3"));
    EXPECT_EQ(language->UserVariables.IndexOfName(QStringLiteral("_foo")), -1);
    EXPECT_EQ(language->UserVariables.GetValue(QStringLiteral(" spaced")), QStringLiteral("x"));
    EXPECT_EQ(tools, QStringList{QStringLiteral("Actions: On Click - $$ spaced=x")});
    EXPECT_FALSE(language->SetUserVariable(QString(), QStringLiteral("x"), "On Entry"));
}

TEST_F(PlayerVariablesTest, VolumeNamesSetTheChannelsWithinTheirRange)
{
    // 50 percent is 127.5 and gives 128; 10 percent is 25.5 and gives 26. 150 is held to 100 and
    // gives 255, and -20 is held to 0.
    const struct {
        const char* line;
        int left, right;
        bool applied;
    } cases[] = {
        {"$$_volumeleft=50", 128, 255, true},
        {"$$_VolumeRight=10", 255, 26, true},
        {"$$_volumeleft=150", 255, 255, true},
        {"$$_volumeright=-20", 255, 0, true},
        {"$$_volumeleft=loud", 255, 255, false},
        {"$$_volumeleft=$$_eval[10*5]", 255, 255, false},  // the value is used as given
    };
    for (const auto& c : cases) {
        // Both channels start at 255, so a change to the wrong one would show.
        settings->VolumeLeft = settings->VolumeRight = 255;
        host->volumes.clear();
        language->VariablesChanged = false;
        RunScript(QString::fromUtf8(c.line));
        EXPECT_EQ(settings->VolumeLeft, c.left) << c.line;
        EXPECT_EQ(settings->VolumeRight, c.right) << c.line;
        EXPECT_EQ(host->volumes.size(), c.applied ? 1 : 0) << c.line;
        // Volume names are not user variables and must not mark the variables as changed.
        EXPECT_FALSE(language->VariablesChanged) << c.line;
    }
    RunScript(QStringLiteral("$$_volumeleft=50"));
    EXPECT_EQ(Expand("$$_volumeleft"), QStringLiteral("50"));
    // Volume assignments write no line to the tools window.
    EXPECT_TRUE(tools.isEmpty());
}

TEST_F(PlayerVariablesTest, ChannelScriptNamesOnlyAScriptOfTheProject)
{
    const QString scripts = projectFolder + QStringLiteral("/scripts/");
    Touch(scripts + QStringLiteral("news.vls"));
    // Asked for below as "sub\inner.vls": the lookup has to accept the other case and separator,
    // and the channel script keeps the name as typed.
    Touch(scripts + QStringLiteral("Sub/inner.VLS"));
    Touch(scripts + QStringLiteral("plain"));
    // This file does exist, so "../outside.vls" is refused for its place and not because it is
    // missing.
    Touch(projectFolder + QStringLiteral("/outside.vls"));
    QList<QByteArray> handled;
    language->ChannelScriptHandler = [&](const QByteArray& name) { handled << name; };

    // The order matters: each case starts from the script that the case before it left.
    const struct {
        const char* value;
        const char* channel;  // after the assignment
        bool handled;
    } cases[] = {
        {"news", "news.vls", true},
        {" news.vls ", "news.vls", false},  // already the channel script
        {"missing", "news.vls", false},
        {"../outside", "news.vls", false},
        {"../outside.vls", "news.vls", false},
        {"/etc/passwd", "news.vls", false},
        {"sub\\inner.vls", "sub\\inner.vls", true},
        {"plain", "plain", true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        handled.clear();
        RunScript(QStringLiteral("$$_channelscript=") + QString::fromUtf8(c.value), "On Timeout/Click");
        EXPECT_EQ(language->ChannelScript, QString::fromUtf8(c.channel)) << c.value;
        EXPECT_EQ(handled.size(), c.handled ? 1 : 0) << c.value;
        // Guards the index, as the list is empty when no call was expected.
        if (c.handled) {
            EXPECT_EQ(handled[0], QByteArray(c.channel));
        }
        EXPECT_EQ(Expand("$$_channelscript"), QString::fromUtf8(c.channel));
    }
    EXPECT_EQ(tools.first(), QStringLiteral("Actions: On Timeout/Click - Change Script to news"));
    // A throwing handler still leaves the script changed.
    language->ChannelScriptHandler = [](const QByteArray&) { throw std::runtime_error("x"); };
    // The last case cleared the script, so this is a real change that reaches the throwing
    // handler.
    EXPECT_TRUE(language->ChangeChannelScript("news"));
    EXPECT_EQ(language->ChannelScript, QStringLiteral("news.vls"));
}

TEST_F(PlayerVariablesTest, ListAllVariablesNamesUserThenSystemVariables)
{
    // B and b are one variable: the second assignment changes the value to 3 but keeps the first
    // spelling and place.
    RunScript(QStringLiteral("$$b=2\n$$a=1\n$$B=3"));
    const QStringList all = language->ListAllVariables();
    // Two user variables and 34 system names; a system name added to the language changes this
    // count.
    ASSERT_EQ(all.size(), 2 + 34);
    EXPECT_EQ(all[0], QStringLiteral("b=3"));
    EXPECT_EQ(all[1], QStringLiteral("a=1"));
    EXPECT_TRUE(all[2].startsWith(QStringLiteral("_channelscript=")));
    EXPECT_EQ(all.last(), QStringLiteral("_volumeright=100"));
}

TEST(PlayerVariablesInstance, TheProgramLanguageBecomesThePlayers)
{
    // A plain base-class language is installed first, so that setting the handlers has to replace
    // it.
    lang::VariableLanguage::SetInstance(std::make_unique<lang::VariableLanguage>());
    bool jumped = false;
    SetActionHandlers([&](const QString&) { jumped = true; }, nullptr);
    EXPECT_NE(dynamic_cast<tPlayerVariableLanguage*>(&lang::VariableLanguage::Instance()), nullptr);
    lang::SubstituteVariables(QStringLiteral("$$_jumpif[55,1]"));
    EXPECT_TRUE(jumped);
    EXPECT_TRUE(LoadPlayerVariablesIni());
    // The jump handler refers to the local variable jumped, so the instance must not keep it after
    // the test ends.
    lang::VariableLanguage::SetInstance(nullptr);
}

}  // namespace
