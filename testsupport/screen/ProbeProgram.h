#pragma once
// The frame of the small programs that tests run on a virtual X display: a window shown and
// settled before the test hears of it, commands read line by line from standard input, and
// answers written at once.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace testsupport {

// Lets the window system answer what was just asked of it, for a moment.
inline void SettleWindows()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Shows the window and returns once it is on screen (or 10 s have passed) and settled.
inline void ShowAndSettle(QWidget& window)
{
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    SettleWindows();
}

// One line to the test, at once.
inline void Answer(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// Hands each line of standard input, trimmed, to handle; "quit" or the input's end ends the
// application's loop. Lines are read while the answer lives.
inline std::unique_ptr<QSocketNotifier> ReadCommandLines(std::function<void(const QByteArray&)> handle)
{
    auto input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input.get(), &QSocketNotifier::activated, input.get(), [pending, handle = std::move(handle)] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending->append(buffer, qsizetype(got));
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QByteArray line = pending->left(end).trimmed();
            pending->remove(0, end + 1);
            if (line == "quit")
                QCoreApplication::quit();
            else
                handle(line);
        }
    });
    return input;
}

}  // namespace testsupport
