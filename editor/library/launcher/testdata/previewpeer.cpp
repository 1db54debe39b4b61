// A stand-in for the player and the page editor in the preview tests: notes its arguments and
// the password it was given in "previewpeer.txt" of $VORLANE_HOME, tells the waiting window
// whose handle ends a preview command line that the preview is up, and ends.
#include "platform/win/MessageBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QFile notes(QDir(qEnvironmentVariable("VORLANE_HOME")).filePath(QStringLiteral("previewpeer.txt")));
    if (!notes.open(QIODevice::WriteOnly | QIODevice::Append))
        return 2;
    notes.write((args.join(QLatin1Char('|')) + QStringLiteral("\npassword=") + qEnvironmentVariable("VORLANE_PASSWORD")
                 + QStringLiteral("\ncwd=") + QDir::currentPath() + QLatin1Char('\n')).toUtf8());
    notes.close();
    bool isHandle = false;
    const win::HWND waiting = args.isEmpty() ? 0 : args.last().toUInt(&isHandle);
    if (isHandle && waiting != 0 && args.first() != QLatin1String("EDITPAGE"))
        win::SendMessageTimeout(waiting, 0x0400 + 20, 0, 0, 0, 5000, nullptr);
    return 0;
}
