// The waiting bar on a real X display: what the display shows of it while the program's
// user-interface thread is blocked, read back from the screen of a virtual display.
#include "core/controls/forms/WindowsWaitingGradient.h"

#include "testsupport/screen/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QThread>

namespace {

using testsupport::tVirtualDisplay;

// The probe's window is 400 x 100 at 0,0 with its bar from 0,80, 16 high, black to red.
constexpr int kBarLine = 88;
constexpr int kBarWidth = 400;

class BusyBarProbe {
public:
    explicit BusyBarProbe(const QString& display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_.setProcessEnvironment(env);
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vln_busybarprobe"));
    }
    ~BusyBarProbe()
    {
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }

    QByteArray ReadLine()
    {
        while (!process_.canReadLine() && process_.waitForReadyRead(30000)) {
        }
        return process_.readLine().trimmed();
    }
    void Send(const QByteArray& line) { process_.write(line + '\n'); process_.waitForBytesWritten(5000); }
    QString Errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QProcess process_;
};

// The bar's middle line as the screen shows it, red channel only (black to red and back).
QByteArray BarLine(tVirtualDisplay& display)
{
    const QImage screen = display.Screen();
    QByteArray reds;
    if (screen.isNull())
        return reds;
    for (int x = 0; x < kBarWidth; ++x)
        reds.append(char(qRed(screen.pixel(x, kBarLine))));
    return reds;
}

// Distinct bar lines seen on screen, sampled every 50 ms for that long.
QSet<QByteArray> SampleBar(tVirtualDisplay& display, int forMs)
{
    QSet<QByteArray> seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < forMs) {
        seen.insert(BarLine(display));
        QThread::msleep(50);
    }
    return seen;
}

TEST(WindowsWaitingGradientOnScreen, TheBandMovesOnScreenWhileTheProgramIsBlocked)
{
    if (!tVirtualDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    tVirtualDisplay display;
    ASSERT_TRUE(display.Start(640, 480));
    BusyBarProbe probe(display.Display());
    const QByteArray shown = probe.ReadLine();
    ASSERT_EQ(shown, QByteArray("shown")) << probe.Errors().toStdString();

    // On screen: the band's colours, black at its ends and red in its middle, wherever it stands.
    const QByteArray line = BarLine(display);
    ASSERT_EQ(line.size(), kBarWidth);
    int lowest = 255, highest = 0;
    for (char red : line) {
        lowest = std::min(lowest, int(quint8(red)));
        highest = std::max(highest, int(quint8(red)));
    }
    EXPECT_LE(lowest, 8);
    EXPECT_GE(highest, 240);

    // Blocked for 2.5 s: the band keeps moving on screen (a frame every 40 ms or so; a loaded
    // machine still shows several in the 1.5 s sampled).
    probe.Send("block 2500");
    ASSERT_EQ(probe.ReadLine(), QByteArray("blocking"));
    QThread::msleep(200);
    const QSet<QByteArray> whileBlocked = SampleBar(display, 1500);
    EXPECT_GE(whileBlocked.size(), 3) << "the bar stood still while the program was blocked";
    EXPECT_EQ(probe.ReadLine(), QByteArray("unblocked"));

    // Hidden with its window and back with it.
    probe.Send("hide");
    ASSERT_EQ(probe.ReadLine(), QByteArray("hidden"));
    const QByteArray hidden = BarLine(display);
    EXPECT_EQ(hidden.count(char(0)) + hidden.count(char(1)), hidden.size()) << "the bar stayed on the screen";
    probe.Send("show");
    ASSERT_EQ(probe.ReadLine(), QByteArray("shown"));
    EXPECT_GE(SampleBar(display, 500).size(), 2);
}

}  // namespace
