#pragma once
// The main of benchmarks that run the real player: a private program folder, desktop and
// registry, so a benchmark never touches a real installation or another run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
