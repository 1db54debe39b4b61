#pragma once
// The mains of benchmarks. Those that run the real player get a private program folder, desktop
// and registry, so a benchmark never touches a real installation or another run. Those that
// time what a user sees draw on an X display, and say which in their output.
#include "testsupport/screen/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

// The main of benchmarks that need a Qt application and nothing more: offscreen unless the
// environment names a platform.
inline int RunQtBenchmarks(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Where a benchmark's windows go: off screen, or a screen as a user's (for those that time what
// the user sees).
enum class tBenchScreen { Offscreen, Display };

// The platform "-platform" names on the command line, else the environment's; empty when neither.
inline QByteArray BenchPlatformAsked(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0)
            return QByteArray(argv[i + 1]);
    return qgetenv("QT_QPA_PLATFORM");
}

// Chooses the screen and says which, on the output and in its context ("screen"). A platform
// the command line or the environment names is taken as it is (an X one on the display DISPLAY
// names, or on a virtual one when none is named). Otherwise a benchmark of the screen draws on a
// virtual 1920x1080 X display of its own (Xvfb), so that its figures do not depend on the desk it
// runs at, or on the display DISPLAY names when Xvfb is not installed; off screen only when
// neither can be had. The display started here must outlive the application.
inline void ChooseBenchScreen(int argc, char** argv, tBenchScreen wanted, testsupport::tVirtualDisplay& own)
{
    QByteArray platform = BenchPlatformAsked(argc, argv);
    QByteArray screen;
    if (!platform.isEmpty() && !platform.startsWith("xcb")) {
        screen = platform + " (as asked)";
    } else if (wanted == tBenchScreen::Offscreen && platform.isEmpty()) {
        platform = "offscreen";
        screen = "offscreen";
    } else if (!platform.isEmpty() && !qgetenv("DISPLAY").isEmpty()) {
        screen = "xcb on " + qgetenv("DISPLAY") + " (as asked)";
    } else if (testsupport::tVirtualDisplay::Available() && own.Start(1920, 1080)) {
        qputenv("DISPLAY", own.Display().toLocal8Bit());
        platform = "xcb";
        screen = "xcb on " + own.Display().toLocal8Bit() + " (Xvfb of its own, 1920x1080)";
    } else if (!qgetenv("DISPLAY").isEmpty()) {
        platform = "xcb";
        screen = "xcb on " + qgetenv("DISPLAY") + " (no Xvfb installed)";
    } else {
        platform = "offscreen";
        screen = "offscreen (no Xvfb installed and no display)";
    }
    qputenv("QT_QPA_PLATFORM", platform);
    std::fprintf(stderr, "screen: %s\n", screen.constData());
    benchmark::AddCustomContext("screen", screen.toStdString());
}

// The main of benchmarks of the player's and the editors' parts in this process: a private
// program folder's desktop and registry, and the screen as chosen above.
inline int RunPlayerBenchmarks(int argc, char** argv, tBenchScreen wanted = tBenchScreen::Offscreen)
{
    QTemporaryDir root;
    for (const char* name : {"desktop", "registry"}) {
        QDir().mkpath(root.path() + u'/' + QLatin1String(name));
        qputenv(QByteArray("VORLANE_") + QByteArray(name).toUpper(), (root.path() + u'/' + QLatin1String(name)).toLocal8Bit());
    }
    QFile::setPermissions(root.path() + QStringLiteral("/desktop"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("VORLANE_TEST_ROOT", root.path().toLocal8Bit());
    testsupport::tVirtualDisplay display;
    ChooseBenchScreen(argc, argv, wanted, display);
    return RunQtBenchmarks(argc, argv);
}

// The same for benchmarks that set up their own folders: only the screen.
inline int RunScreenBenchmarks(int argc, char** argv)
{
    QTemporaryDir root; // the virtual display's screen file
    if (qEnvironmentVariableIsEmpty("VORLANE_TEST_ROOT"))
        qputenv("VORLANE_TEST_ROOT", root.path().toLocal8Bit());
    testsupport::tVirtualDisplay display;
    ChooseBenchScreen(argc, argv, tBenchScreen::Display, display);
    return RunQtBenchmarks(argc, argv);
}
