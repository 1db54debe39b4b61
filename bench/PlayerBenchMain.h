#pragma once
// The mains of benchmarks. Those that run the real player get a private program folder, desktop
// and registry, so a benchmark never touches a real installation or another run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

inline int RunPlayerBenchmarks(int argc, char** argv)
{
    QTemporaryDir root;
    for (const char* name : {"desktop", "registry"}) {
        QDir().mkpath(root.path() + u'/' + QLatin1String(name));
        qputenv(QByteArray("VORLANE_") + QByteArray(name).toUpper(), (root.path() + u'/' + QLatin1String(name)).toLocal8Bit());
    }
    QFile::setPermissions(root.path() + QStringLiteral("/desktop"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("VORLANE_TEST_ROOT", root.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return RunQtBenchmarks(argc, argv);
}
