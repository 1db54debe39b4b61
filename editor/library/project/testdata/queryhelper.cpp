// A helper program for the project editor's tests: finds the editor's query window by its class
// and caption, asks it for the project (message 1079, wParam 7, lParam its own window) and prints
// the record it receives as hexadecimal digits on one line ("NONE" when nothing came).
#include "platform/win/Messages.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QByteArray received;
    bool answered = false;
    win::MessageWindow own(QStringLiteral("QueryHelper"), QStringLiteral("query helper"), true,
                           [&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lParam) -> win::LRESULT {
                               if (msg != win::WM_COPYDATA)
                                   return 0;
                               const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
                               received = QByteArray(static_cast<const char*>(data->lpData), qsizetype(data->cbData));
                               answered = data->dwData == 0;
                               return 1;
                           });
    const win::HWND editor = win::FindWindow(QStringLiteral("TMainControl"), QStringLiteral("Vorlane Control Screen"));
    if (!editor || !own.Handle()) {
        std::printf("NOWINDOW\n");
        return 2;
    }
    const win::LRESULT result = win::SendMessage(editor, win::WM_USER + 55, 7, win::LPARAM(own.Handle()));
    std::printf("%s %lld\n", answered ? received.toHex().constData() : "NONE", static_cast<long long>(result));
    std::fflush(stdout);
    return 0;
}
