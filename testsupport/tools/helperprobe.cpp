// A stand-in helper program for the player's helper tests. Started without arguments, as the
// player starts helpers; its file name chooses how it behaves:
//   a name containing "Stubborn" ignores the quit message, any other name quits on it, leaving
//   "<name>.<pid>.quit" in its working folder; a name containing "Slow" takes 500 ms to do so;
//   a name containing "Shared" stands for a helper that another program still uses: it answers
//   "VORLANE_HELPER_USE" with 1 and stays on the quit message;
//   every quit message's wParam is added to "<name>.<pid>.asked", one a line;
//   a name containing "Reports" first sends (and waits up to 10 s for) message WM_USER+1 with its
//   process id to the window of class "TVlnHelperListener", as a helper logs through its player.
// Once its window exists it leaves "<name>.<pid>.ready" in its working folder. It ends by itself
// after 60 s so that a failed test leaves nothing behind.
#include "platform/win/Messages.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const bool stubborn = name.contains(QLatin1String("Stubborn"));
    const bool slow = name.contains(QLatin1String("Slow"));
    const bool reports = name.contains(QLatin1String("Reports"));
    const bool shared = name.contains(QLatin1String("Shared"));
    const win::UINT quitMessage = win::RegisterWindowMessage(QStringLiteral("VORLANE_HELPER_QUIT"));
    const win::UINT useMessage = win::RegisterWindowMessage(QStringLiteral("VORLANE_HELPER_USE"));
    win::MessageWindow window(QStringLiteral("TVlnHelperProbe"), name, true,
                              [&](win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
                                  if (msg == useMessage && shared)
                                      return 1;
                                  if (msg == quitMessage) {
                                      QFile asked(QStringLiteral("%1.%2.asked").arg(name).arg(QCoreApplication::applicationPid()));
                                      if (asked.open(QIODevice::Append))
                                          asked.write(QByteArray::number(qulonglong(wParam)) + '\n');
                                  }
                                  if (msg == quitMessage && !stubborn && !shared) {
                                      if (reports) {
                                          const win::HWND listener = win::FindWindow(QStringLiteral("TVlnHelperListener"), QString());
                                          win::DWORD_PTR answer = 0;
                                          win::SendMessageTimeout(listener, win::WM_USER + 1,
                                                                  win::WPARAM(QCoreApplication::applicationPid()), 0, 0, 10000,
                                                                  &answer);
                                      }
                                      QTimer::singleShot(slow ? 500 : 0, [name] {
                                          QFile quit(QStringLiteral("%1.%2.quit").arg(name).arg(QCoreApplication::applicationPid()));
                                          quit.open(QIODevice::WriteOnly);
                                          QCoreApplication::quit();
                                      });
                                  }
                                  return win::DefWindowProc(hwnd, msg, wParam, lParam);
                              });
    QFile ready(QStringLiteral("%1.%2.ready").arg(name).arg(QCoreApplication::applicationPid()));
    if (!ready.open(QIODevice::WriteOnly))
        return 2;
    ready.close();
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
