// Feedorn: keeps the RSS and Atom feeds of the players and the editor, one instance per desktop.
#include "feedhelper/FeedornSetUp.h"
#include "feedhelper/ufFeedorn.h"
#include "platform/process/AllocatorSettings.h"
#include "platform/process/NamedMutex.h"
#include "platform/process/StopSignals.h"
#include "platform/files/Paths.h"
#include "platform/files/VersionSections.h"
#include "platform/process/CommandLine.h"
#include "platform/win/Messages.h"
#include "text/StdLogFiles.h"

#include "VlnVersion.h"

#include <QApplication>
#include <QThread>

// What the project editor's helper list shows of the program, read from the file: "+" in front of
// the description says that "/CONFIG" opens its settings. The version is the one the log names.
VLN_VERSION_INFO("FileVersion=" VLN_VERSION "\n"
                 "FileDescription=+Downloads the RSS and Atom feeds that pages show\n"
                 "LongDesc=Keeps the feeds of RSSMediaList.ini up to date and hands their stories to the player and the "
                 "editor.\n");
VLN_ICON_FILE(FEEDORN_ICON);

namespace {

win::HWND findHelperWindow()
{
    return win::FindWindow(QStringLiteral("TfrmFeedorn"), QStringLiteral("Feedorn"));
}

}  // namespace

int main(int argc, char** argv)
{
    // An update of a large feed builds and frees trees of many small blocks: the next update
    // takes that memory again instead of memory never touched, which costs far more to fill.
    platform::KeepFreedLargeBlocks();
    if (platform::PrintVersionWhenAsked(argc, argv, VLN_VERSION))
        return 0;
    QApplication app(argc, argv);
    // The log's header names the program's version.
    QApplication::setApplicationVersion(QStringLiteral(VLN_VERSION));
    app.setQuitOnLastWindowClosed(false);
    const bool configStart =
        argc > 1 && QString::fromLocal8Bit(argv[1]).toUpper() == QLatin1String("/CONFIG");

    // One helper per desktop: a second start hands "/CONFIG" to the running one and ends.
    platform::NamedMutex instance(QStringLiteral("Feedorn.SingleInstance"));
    win::HWND running = findHelperWindow();
    // The name is held but no window answers: the helper before us is still starting (its window
    // comes), or closing (its window has gone, the name follows once it has ended, however long
    // its last download takes to stop). Wait for whichever comes: ending here would leave no
    // helper at all when the one before was closing, as the editor restarts it at once.
    while (!running && !instance.TryTake()) {
        QThread::msleep(50);
        running = findHelperWindow();
    }
    if (running) {
        if (configStart)
            win::SendMessage(running, RegisterHelperMessage(1), 0, 0);
        return 0;
    }

    InitLogFileManager();
    int result = 0;
    {
        // The log is freed before the log manager ends: a log the manager still finds open is
        // marked as left by an improper shutdown, which a normal stop is not.
        const tFeedornSetUp setUp;
        TfrmFeedorn form(configStart, ReadFeedUpdateLimits(platform::ExeFolder()));
        QObject::connect(&form, &TfrmFeedorn::Finished, &app, &QApplication::quit, Qt::QueuedConnection);
        // A stop that came while the form was made has already been served.
        if (!platform::StopSignalTaken())
            result = app.exec();
    }
    FinalizeLogFileManager();
    return result;
}
