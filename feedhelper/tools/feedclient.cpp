// A client of the running feed helper for the program tests. Each argument is one step, run in
// order; each prints one line:
//   count                      FEEDORN_MEDIA_NUMBER            -> "count <n>"
//   name:<i>                   FEEDORN_MEDIA_NAME              -> "name <code> <hex>" or "name none"
//   items:<i>                  FEEDORN_ITEM_NUMBER             -> "items <n>"
//   title|desc|image|imagedescr:<feed>:<story>                 -> "<step> <code> <hex>" or "<step> none"
//   block:<0|1|2>              WM_USER+100/102/104             -> "block <result> <code> <hex>"
//   inc:<id>:<mode>:<count>    RSS_FEED_INCREASER              -> "inc"
//   showquit                   FEEDORN_SHOW with this client's window, then the quit message
//                              posted; waits for FEEDORN_HIDED -> "hided <n>"
//   use                        VORLANE_HELPER_USE, this program begins to use the helper
//                                                              -> "use <other users>"
//   release                    VORLANE_HELPER_QUIT naming this program, sent
//                                                              -> "release <users left>"
// The answer's bytes are printed in hexadecimal so the test reads them exactly.
#include "platform/win/Messages.h"
#include "text/CopyDataReceivingWindow.h"
#include "text/HelperUse.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <cstdio>

namespace {

win::HWND helperWindow()
{
    return win::FindWindow(QStringLiteral("TfrmFeedorn"), QStringLiteral("Feedorn"));
}

QString reply(const tMessagePanel& panel)
{
    if (!panel.HasReceived())
        return QStringLiteral("none");
    return QString::number(panel.ReceivedCode()) + QLatin1Char(' ') + QString::fromLatin1(panel.ReceivedData().toHex());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const win::HWND helper = helperWindow();
    if (!helper) {
        out << "no helper\n";
        return 2;
    }
    // This program's window, which names it to the helper.
    win::MessageWindow user(QStringLiteral("TFeedClientUser"), QString(), true,
                            [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) { return win::DefWindowProc(h, m, w, l); });
    for (int i = 1; i < argc; ++i) {
        const QString step = QString::fromLocal8Bit(argv[i]);
        const QStringList parts = step.split(QLatin1Char(':'));
        const QString verb = parts.value(0);
        auto num = [&](int k) { return parts.value(k).toLongLong(); };
        if (verb == QLatin1String("count")) {
            out << "count " << win::SendMessage(helper, RegisterHelperMessage(4), 0, 0) << "\n";
        } else if (verb == QLatin1String("name")) {
            tMessagePanel panel;
            win::SendMessage(helper, RegisterHelperMessage(5), panel.Handle(), win::LPARAM(num(1)));
            out << "name " << reply(panel) << "\n";
        } else if (verb == QLatin1String("items")) {
            out << "items " << win::SendMessage(helper, RegisterHelperMessage(6), 0, win::LPARAM(num(1))) << "\n";
        } else if (verb == QLatin1String("title") || verb == QLatin1String("desc") || verb == QLatin1String("image")
                   || verb == QLatin1String("imagedescr")) {
            const int index = verb == QLatin1String("title") ? 7 : verb == QLatin1String("desc") ? 8
                            : verb == QLatin1String("image") ? 9 : 12;
            tMessagePanel panel;
            win::SendMessage(helper, RegisterHelperMessage(index), panel.Handle(), win::LPARAM((num(1) << 16) | num(2)));
            out << verb << ' ' << reply(panel) << "\n";
        } else if (verb == QLatin1String("block")) {
            tMessagePanel panel;
            const win::UINT msg = win::WM_USER + 100 + 2 * win::UINT(num(1));
            win::DWORD_PTR result = 0;
            win::SendMessageTimeout(helper, msg, 0, win::LPARAM(panel.Handle()), win::SMTO_ABORTIFHUNG, 10000, &result);
            out << "block " << result << ' ' << reply(panel) << "\n";
        } else if (verb == QLatin1String("inc")) {
            const quint32 lParam = quint32(num(3) & 0xFFFF) | quint32((num(1) & 0xFF) << 16) | quint32((num(2) & 0xFF) << 24);
            // Players post it; sent here so that the next step sees its effect (a sent message
            // may overtake a posted one). The helper's window procedure treats both alike.
            win::SendMessage(helper, RegisterHelperMessage(10), 0, win::LPARAM(lParam));
            out << "inc\n";
        } else if (verb == QLatin1String("use")) {
            out << "use " << win::SendMessage(helper, HelperUseMessage(), user.Handle(), kHelperUseBegin) << "\n";
        } else if (verb == QLatin1String("release")) {
            out << "release " << win::SendMessage(helper, HelperQuitMessage(), user.Handle(), 0) << "\n";
        } else if (verb == QLatin1String("showquit")) {
            int hided = 0;
            const win::UINT hidedMessage = RegisterHelperMessage(3);
            win::MessageWindow notify(QStringLiteral("TFeedClient"), QString(), true,
                                      [&](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                          if (m == hidedMessage)
                                              ++hided;
                                          return win::DefWindowProc(h, m, w, l);
                                      });
            win::SendMessage(helper, RegisterHelperMessage(1), notify.Handle(), 0);
            win::PostMessage(helper, win::RegisterWindowMessage(QStringLiteral("VORLANE_HELPER_QUIT")), 0, 0);
            QElapsedTimer clock;
            clock.start();
            // Waits for the notice, then a little longer to see that it comes only once.
            while (clock.elapsed() < 15000 && hided == 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            clock.restart();
            while (clock.elapsed() < 500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            out << "hided " << hided << "\n";
        } else {
            out << "unknown " << step << "\n";
        }
        out.flush();
    }
    return 0;
}
