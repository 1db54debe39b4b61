#include "core/controls/dialogs/VistaAltFixUnit.h"

#include "core/controls/devices/RunProgram.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

using namespace platform;

namespace {

TEST(TaskDialogMessageBox, ButtonsIconAndAnswerByStyle)
{
    struct Case {
        unsigned type;
        int given;           // what the person presses
        unsigned buttons;    // the button set shown
        unsigned icon;       // the icon shown
        int expected;
    };
    const Case cases[] = {
        {MB_OK, IDOK, MB_OK, MB_ICONINFORMATION, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, MB_OKCANCEL, MB_ICONINFORMATION, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, IDABORT, MB_ABORTRETRYIGNORE, MB_ICONERROR, IDABORT},
        {MB_ABORTRETRYIGNORE, IDRETRY, MB_ABORTRETRYIGNORE, MB_ICONINFORMATION, IDRETRY},
        {MB_ABORTRETRYIGNORE, IDIGNORE, MB_ABORTRETRYIGNORE, MB_ICONINFORMATION, IDIGNORE},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, IDNO, MB_YESNOCANCEL, MB_ICONERROR, IDNO},
        {MB_YESNO, IDYES, MB_YESNO, MB_ICONINFORMATION, IDYES},
        {MB_YESNO | MB_ICONASTERISK, IDNO, MB_YESNO, MB_ICONINFORMATION, IDNO},
        {MB_RETRYCANCEL, IDRETRY, MB_RETRYCANCEL, MB_ICONINFORMATION, IDRETRY},
        {6, IDOK, MB_OK, MB_ICONINFORMATION, 0},
        {7 | MB_ICONHAND, IDOK, MB_OK, MB_ICONERROR, 0},
    };
    for (const auto& c : cases) {
        testsupport::MessageBoxAnswerer answerer({c.given});
        EXPECT_EQ(TaskDialogMessageBox(nullptr, "Delete the page?", "Pages", c.type), c.expected) << c.type;
        const auto asked = answerer.Asked();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].flags & MB_TYPEMASK, c.buttons) << c.type;
        EXPECT_EQ(asked[0].flags & MB_ICONMASK, c.icon) << c.type;
        EXPECT_EQ(asked[0].caption, "Pages");
        EXPECT_EQ(asked[0].text, "Pages\n\nDelete the page?") << "the caption is the main instruction too";
    }
}

class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::MakeTempFolder("run program") + "/my tools";
        ASSERT_TRUE(QDir().mkpath(folder));
        script = folder + "/echo args";
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes its working folder and arguments, one a line, after a short pause.
        f.write("#!/bin/sh\nsleep 0.3\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.out\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Output()
    {
        QFile f(script + ".out");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString folder, script;
};

TEST_F(RunProgramTest, WaitsWhileEventsRunAndPassesParametersAsGiven)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(RunProgram(script, "one \"two words\" ;rm -rf x $(id)", true));
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_GT(ticks, 3) << "the caller's events ran during the wait";
    EXPECT_EQ(Output(), folder + "\none\ntwo words\n;rm\n-rf\nx\n$(id)\n");
}

TEST_F(RunProgramTest, WithoutWaitReturnsAtOnceAndMissingProgramFails)
{
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(RunProgram(script, "", false));
    EXPECT_LT(clock.elapsed(), 250);
    EXPECT_TRUE(Output().isEmpty());
    EXPECT_FALSE(RunProgram(folder + "/missing", "", true));
    EXPECT_FALSE(RunProgram(folder + "/missing", "", false));
}

}  // namespace
