// A program with one waiting bar, for tests that read the bar back from an X display while the
// program's user-interface thread is blocked. Run with QT_QPA_PLATFORM=xcb and DISPLAY set.
//   vln_busybarprobe
// Shows a black frameless window of 400 x 100 at 0,0 whose bottom holds an active bar (16 high,
// from 0,80, black to red), prints "shown" once it is on screen, then for each line on its input:
// "block <ms>" prints "blocking", blocks the user-interface thread that long and prints
// "unblocked"; "hide" and "show" hide and show the window ("hidden", "shown"); "quit" (or the
// input's end) ends it.
#include "core/controls/forms/WindowsWaitingGradient.h"
#include "testsupport/screen/ProbeProgram.h"

#include <QApplication>
#include <QPalette>
#include <QThread>
#include <QWidget>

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
    testsupport::ShowAndSettle(window);
    testsupport::Answer("shown");

    const auto input = testsupport::ReadCommandLines([&](const QByteArray& line) {
        if (line.startsWith("block ")) {
            testsupport::Answer("blocking");
            QThread::msleep(static_cast<unsigned long>(line.mid(6).toInt()));
            testsupport::Answer("unblocked");
        } else if (line == "hide") {
            window.hide();
            testsupport::SettleWindows();
            testsupport::Answer("hidden");
        } else if (line == "show") {
            testsupport::ShowAndSettle(window);
            testsupport::Answer("shown");
        }
    });
    return QApplication::exec();
}
