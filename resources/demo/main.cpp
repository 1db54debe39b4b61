// vln_mkdemo: makes the demo project in a program folder on a running database server.
//   vln_mkdemo PROGRAM_FOLDER [HOST[:PORT] [FEED_URL]]
// FEED_URL is where the feed helper finds the demo feed (the project's "feed/headlines.xml",
// served by the caller); the feed helper Feedorn beside this program goes into the project's
// helpers folder.
// The account is "root" unless VORLANE_USER says otherwise; its password comes from
// VORLANE_PASSWORD (empty by default), never from the command line.
#include "player/page/parts/PlayerHost.h"
#include "resources/demo/DemoProject.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Pictures are drawn off screen; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 4 || args.at(1).startsWith(u'-')) {
        std::fprintf(stderr, "usage: vln_mkdemo PROGRAM_FOLDER [HOST[:PORT] [FEED_URL]]\n");
        return 2;
    }
    demo::DemoSettings settings;
    settings.programFolder = QDir(args.at(1)).absolutePath();
    if (args.size() >= 3)
        settings.host = SplitServerAddress(args.at(2), &settings.port);
    if (args.size() == 4) {
        settings.feedUrl = args.at(3);
        settings.feedHelper = QCoreApplication::applicationDirPath() + QStringLiteral("/Feedorn");
    }
    if (!qEnvironmentVariableIsEmpty("VORLANE_USER"))
        settings.user = qEnvironmentVariable("VORLANE_USER");
    settings.password = qEnvironmentVariable("VORLANE_PASSWORD");

    demo::DemoProject made;
    QString error;
    if (!demo::MakeDemoProject(settings, made, error)) {
        std::fprintf(stderr, "vln_mkdemo: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("Demo project %d with pages %s; start-up script %s\n", made.projectId,
                qPrintable(made.pageKeys.join(QStringLiteral(", "))), qPrintable(made.scriptFile));
    return 0;
}
