// A program with one ordinary window, for tests of how windows of several programs stack on an X
// display. Run with QT_QPA_PLATFORM=xcb and DISPLAY set.
//   vln_windowprobe <x> <y> <width> <height> <#rrggbb>
// Keeps its windows below those that stay on top, shows a frameless window of that colour, prints
// "shown <window id>" once it is on screen, then for each line on its input: "raise" raises the
// window and prints "raised"; "quit" (or the input's end) ends the program.
#include "platform/win/TopmostWindows.h"
#include "testsupport/screen/ProbeProgram.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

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
    testsupport::ShowAndSettle(window);
    testsupport::Answer("shown " + QByteArray::number(static_cast<unsigned long long>(window.winId())));

    const auto input = testsupport::ReadCommandLines([&](const QByteArray& line) {
        if (line == "raise") {
            window.raise();
            testsupport::SettleWindows();
            testsupport::Answer("raised");
        }
    });
    return QApplication::exec();
}
