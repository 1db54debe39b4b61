// A program with one ordinary window, for tests of how windows of several programs stack on an X
// display. Run with QT_QPA_PLATFORM=xcb and DISPLAY set.
//   vln_windowprobe <x> <y> <width> <height> <#rrggbb>
// Keeps its windows below those that stay on top, shows a frameless window of that colour, prints
// "shown <window id>" once it is on screen, then for each line on its input: "raise" raises the
// window and prints "raised"; "quit" (or the input's end) ends the program.
#include "platform/win/TopmostWindows.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QPalette>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

// Lets the window system answer what was just asked of it, for a moment.
void SettleWindows()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 6)
        return 2;
    win::KeepTopmostWindowsOnTop();
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(a[1].toInt(), a[2].toInt(), a[3].toInt(), a[4].toInt());
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(a[5]));
    window.setPalette(palette);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    SettleWindows();
    std::printf("shown %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, qsizetype(got));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "raise") {
                window.raise();
                SettleWindows();
                std::printf("raised\n");
                std::fflush(stdout);
            } else if (line == "quit") {
                QCoreApplication::quit();
            }
        }
    });
    return QApplication::exec();
}
