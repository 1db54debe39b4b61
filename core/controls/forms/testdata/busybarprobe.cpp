// A program with one waiting bar, for tests that read the bar back from an X display while the
// program's user-interface thread is blocked. Run with QT_QPA_PLATFORM=xcb and DISPLAY set.
//   vln_busybarprobe
// Shows a black frameless window of 400 x 100 at 0,0 whose bottom holds an active bar (16 high,
// from 0,80, black to red), prints "shown" once it is on screen, then for each line on its input:
// "block <ms>" prints "blocking", blocks the user-interface thread that long and prints
// "unblocked"; "hide" and "show" hide and show the window; "quit" (or the input's end) ends it.
#include "core/controls/forms/WindowsWaitingGradient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Lets the window system answer what was just asked of it, for a moment.
void Settle()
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
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 400, 100);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    auto* bar = new TWindowsWaitingGradient(&window);
    bar->setGeometry(0, 80, 400, 16);
    bar->SetStartColor(platform::clBlack);
    bar->SetEndColor(platform::clRed);
    bar->SetActive(true);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Settle();
    Say("shown");

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, int(got));
        int end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith("block ")) {
                Say("blocking");
                QThread::msleep(static_cast<unsigned long>(line.mid(6).toInt()));
                Say("unblocked");
            } else if (line == "hide") {
                window.hide();
                Settle();
                Say("hidden");
            } else if (line == "show") {
                window.show();
                Settle();
                Say("shown");
            } else if (line == "quit") {
                QCoreApplication::quit();
            }
        }
    });
    return QApplication::exec();
}
