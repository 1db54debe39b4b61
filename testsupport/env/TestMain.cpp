// The main of every test program: each test process gets its own program folder, desktop
// and registry, and runs offscreen under a fixed locale, so tests run in parallel and never
// touch a real installation.
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    static QTemporaryDir root(QDir::tempPath() + "/vorlane-test-XXXXXX");
    if (!root.isValid())
        return 2;
    const QString home = root.path() + "/home";
    const QString desktop = root.path() + "/desktop";
    const QString registry = root.path() + "/registry";
    QDir().mkpath(home);
    QDir().mkpath(desktop);
    QDir().mkpath(registry);
    ::chmod(QFile::encodeName(desktop).constData(), 0700);
    qputenv("VORLANE_HOME", home.toLocal8Bit());
    qputenv("VORLANE_DESKTOP", desktop.toLocal8Bit());
    qputenv("VORLANE_REGISTRY", registry.toLocal8Bit());
    qputenv("VORLANE_TEST_ROOT", root.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "C.UTF-8");
    // The Flash player's files are beside the built programs, not beside each test's own folder.
    if (qgetenv("VORLANE_RUFFLE_DIR").isEmpty())
        qputenv("VORLANE_RUFFLE_DIR", (testsupport::BinFolder() + "/ruffle").toLocal8Bit());
    qputenv("TZ", qgetenv("VORLANE_TEST_TZ").isEmpty() ? "UTC" : qgetenv("VORLANE_TEST_TZ"));
    tzset();

    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
