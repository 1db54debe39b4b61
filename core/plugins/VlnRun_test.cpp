/*
 * Runs the vlnrun program as a separate process and judges it by its exit code and the text file
 * its plug-in entry writes. One call checks that arguments arrive whole; a table then covers
 * quoted paths, missing names and libraries that must be refused.
 */
#include "platform/files/Paths.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Negative answers are kept for the process itself: -1 when it did not start or finish within a
// minute, -2 when it crashed.
int RunVlnrun(const QStringList& arguments)
{
    QProcess process;
    process.setProgram(testsupport::BinFolder() + "/vlnrun");
    process.setArguments(arguments);
    process.start();
    if (!process.waitForFinished(60000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

TEST(VlnRun, CallsAnEntryOfAPluginWithItsArguments)
{
    testsupport::TestPlugin plugin("Full");
    const QString out = platform::ExeFolder() + "vlnrun.txt";
    // Removes the result of an earlier run, so the text read below can only come from this one.
    QFile::remove(out);
    EXPECT_EQ(RunVlnrun({plugin.FileName() + ",VlnTestRun", "12_Title", "wörld"}), 0);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "12_Title wörld|1|instance");

    const QString elsewhere = testsupport::MakeTempFolder("vlnrun");
    ASSERT_TRUE(QFile::copy(plugin.Path(), elsewhere + "/Other.vln"));
    // A copy cut short in its code: refused by its name, never mapped (that would end vlnrun with a
    // bus error, exit -2 here).
    {
        // The block closes the shortened copy, which writes it out fully before vlnrun looks at
        // it.
        QFile whole(plugin.Path());
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile cut(platform::ExeFolder() + "vln/Cut.vln");
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(whole.readAll().left(whole.size() / 2));
    }
    // Code 1 stands for a library that cannot be used, code 2 for a missing entry or missing
    // arguments.
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* why;
    } cases[] = {
        {{"\"" + plugin.Path() + "\",VlnTestRun"}, 0, "a full path in quotes"},
        {{plugin.FileName() + ",NoSuchEntry"}, 2, "no such entry"},
        {{"Missing.vln,VlnTestRun"}, 1, "no such library"},
        {{"Cut.vln,VlnTestRun"}, 1, "a library cut short"},
        {{elsewhere + "/Other.vln,VlnTestRun"}, 1, "a library outside the plug-in folder"},
        {{plugin.FileName()}, 2, "no entry named"},
        {{}, 2, "no arguments"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunVlnrun(c.arguments), c.exitCode) << c.why;
}

}  // namespace
