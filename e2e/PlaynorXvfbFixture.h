#pragma once
// The fixture of the end-to-end tests that read the real player back from a screen: a virtual X
// display of its own, a database server, and the rig's settings pointing the player at both with
// debug logging on. Skips the test where no Xvfb is installed. Base is ::testing::Test, or
// ::testing::TestWithParam<...> for parameterised tests.
#include "e2e/PlaynorRig.h"
#include "testsupport/screen/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSize>

namespace playnor_rig {

using testsupport::tVirtualDisplay;

template <class Base = ::testing::Test>
class tPlaynorXvfbFixture : public Base {
protected:
    explicit tPlaynorXvfbFixture(QSize screen = QSize(1920, 1080)) : screen_(screen) {}

    void SetUp() override
    {
        if (!tVirtualDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(display.Start(screen_.width(), screen_.height())) << "the virtual display did not start";
        QString error;
        ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
        rig.display = display.Display();
        rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
        rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    }

    // The players end before the display they draw on. They ran from elsewhere: nothing of the
    // project may appear there.
    void TearDown() override
    {
        rig.StopPlayers();
        EXPECT_TRUE(rig.MadeInWorkingFolder().isEmpty()) << rig.MadeInWorkingFolder().join(u' ').toStdString();
    }

    QString LogDump() const { return rig.LogDump(); }

    // Runs xdotool on the virtual display (real pointer moves, clicks and keys through the X test
    // extension); its standard output followed by a blank, or a null text when it failed.
    QString Xdo(const QStringList& arguments)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display.Display());
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            tool.kill();
            tool.waitForFinished(2000);
            return QString();
        }
        return QString::fromLocal8Bit(tool.readAllStandardOutput()) + u' ';
    }

    // Where the one shown window titled exactly so lies, as xdotool reports it (null when there is
    // none).
    QRect WindowPlace(const QString& title)
    {
        const QString shell = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   u'^' + QRegularExpression::escape(title) + u'$', QStringLiteral("getwindowgeometry"),
                                   QStringLiteral("--shell")});
        auto field = [&](const char* name) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("(?:^|\\n)%1=(\\d+)").arg(QLatin1String(name))).match(shell);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        const int x = field("X"), y = field("Y"), width = field("WIDTH"), height = field("HEIGHT");
        if (x < 0 || y < 0 || width <= 0 || height <= 0)
            return {};
        return {x, y, width, height};
    }

    tVirtualDisplay display;
    tPlaynorRig rig;

private:
    QSize screen_;
};

}  // namespace playnor_rig
