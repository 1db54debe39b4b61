/*
 * Runs ChooseScript over a table of projects and checks the tScriptChoice it returns. Each case
 * builds its own program folder with a Scripts folder inside, calls the function once and compares
 * the result with the expected fields. The rows follow the order of the choice: the start-up text
 * or its fallbacks, then the channel, then the name from the variable language. The last rows use
 * names that point outside the scripts folder and expect the project's own script to stay.
 */
#include "player/app/choice/ScriptChoice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Returns void because ASSERT_TRUE can only be used in a function without a return value.
void TouchScriptFile(const QString& path)
{
    // Opening a file for writing does not create its folders, so a case such as "sub/x.vls" needs
    // them made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(ScriptChoice, StartupChannelAndLanguageNamesPickTheFileToLoad)
{
    struct Case {
        const char* name;
        QStringList scripts;     // files in the scripts folder
        bool dynamicInProgram;
        int mode;
        const char* startup;
        const char* channel;
        const char* language;
        bool plays;
        int modeAfter;
        const char* textAfter;
        // A channel changes both names but leaves the start-up text alone: with "main.vls" and
        // channel "north.vls", textAfter stays "main.vls" while chosen and final are "north.vls".
        // A language name changes only final.
        const char* chosen;
        const char* final;
    };
    // The downloaded-schedule row holds both schedule files, which is what proves that the
    // downloaded one wins over the automatic one.
    const Case cases[] = {
        {"page project plays no script", {"main.vls"}, false, 1, "HOME", "", "", false, 1, "HOME", "", ""},
        {"script project", {"main.vls"}, false, 2, "main.vls", "", "", true, 2, "main.vls", "main.vls", "main.vls"},
        {"empty start-up takes the dynamic script", {}, true, 0, "", "", "", true, 2, "dynaAutoScript.dat",
         "dynaAutoScript.dat", "dynaAutoScript.dat"},
        {"empty start-up takes the downloaded schedule",
         {"Vorlane_Downloaded_Schedule_Filename.vls", "Vorlane_Trennick_Automatic_Schedule_Filename.vls"}, false, 2, "",
         "", "", true, 2, "Vorlane_Downloaded_Schedule_Filename.vls", "Vorlane_Downloaded_Schedule_Filename.vls",
         "Vorlane_Downloaded_Schedule_Filename.vls"},
        {"then the automatic schedule", {"Vorlane_Trennick_Automatic_Schedule_Filename.vls"}, false, 2, "", "", "", true,
         2, "Vorlane_Trennick_Automatic_Schedule_Filename.vls", "Vorlane_Trennick_Automatic_Schedule_Filename.vls",
         "Vorlane_Trennick_Automatic_Schedule_Filename.vls"},
        {"nothing to play", {}, false, 0, "", "", "", false, 0, "default_player_content_nothing_found_to_play", "", ""},
        {"channel that exists", {"main.vls", "north.vls"}, false, 2, "main.vls", "north.vls", "", true, 2, "main.vls",
         "north.vls", "north.vls"},
        {"channel that does not exist", {"main.vls"}, false, 2, "main.vls", "south.vls", "", true, 2, "main.vls",
         "main.vls", "main.vls"},
        {"language name gains .vls", {"main.vls", "promo.vls"}, false, 2, "main.vls", "", "promo", true, 2, "main.vls",
         "main.vls", "promo.vls"},
        {"language name with another extension", {"main.vls", "promo.txt.vls"}, false, 2, "main.vls", "", "promo.txt",
         true, 2, "main.vls", "main.vls", "promo.txt.vls"},
        {"language name that does not exist", {"main.vls"}, false, 2, "main.vls", "", "gone.vls", true, 2, "main.vls",
         "main.vls", "main.vls"},
        {"language name in a subfolder", {"main.vls", "sub/x.vls"}, false, 2, "main.vls", "", "sub\\x.vls", true, 2,
         "main.vls", "main.vls", "sub\\x.vls"},
        // Names from outside the project may not reach files beside or above the scripts folder.
        {"channel leaving the folder", {"main.vls"}, false, 2, "main.vls", "../secret.vls", "", true, 2, "main.vls",
         "main.vls", "main.vls"},
        {"language name leaving the folder", {"main.vls"}, false, 2, "main.vls", "", "..\\secret", true, 2, "main.vls",
         "main.vls", "main.vls"},
        {"absolute language name", {"main.vls"}, false, 2, "main.vls", "", "@ABS@", true, 2, "main.vls", "main.vls",
         "main.vls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, removed at the end of the pass, so a file made for one row
        // cannot satisfy a name in another.
        QTemporaryDir root;
        const QString program = root.path() + "/program/";
        const QString scripts = root.path() + "/program/Scripts/";
        QDir().mkpath(scripts);
        // This file really exists beside Scripts, so the rows that leave the folder are refused
        // for where they point and not because nothing is there.
        TouchScriptFile(root.path() + "/program/secret.vls");
        for (const QString& s : c.scripts)
            TouchScriptFile(scripts + s);
        if (c.dynamicInProgram)
            TouchScriptFile(program + "dynaAutoScript.dat");
        QString language = QString::fromUtf8(c.language);
        // The absolute path is known only once the temporary folder exists, so the table holds a
        // marker that is replaced here.
        if (language == "@ABS@")
            language = root.path() + "/program/secret.vls";
        const tScriptChoice r = ChooseScript(c.mode, QString::fromUtf8(c.startup), QString::fromUtf8(c.channel),
                                             language, scripts, program);
        EXPECT_EQ(r.playsScript, c.plays);
        EXPECT_EQ(r.startupMode, c.modeAfter);
        EXPECT_EQ(r.startupText, QString::fromUtf8(c.textAfter));
        EXPECT_EQ(r.chosenName, QString::fromUtf8(c.chosen));
        EXPECT_EQ(r.finalName, QString::fromUtf8(c.final));
        // The copy is expected only when the program folder has the file and the start-up text is
        // empty; the second test looks for the terminator as first character.
        EXPECT_EQ(r.copyDynamicScript, c.dynamicInProgram && !*c.startup);
        EXPECT_EQ(r.dynamic, QString::fromUtf8(c.textAfter) == "dynaAutoScript.dat");
    }
}

}  // namespace
