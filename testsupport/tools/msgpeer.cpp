// A second program for the window-message tests: "vln_msgpeer serve CLASS CAPTION" makes a
// top-level window of that class and caption and an inner window, prints "HWND <top> <inner>",
// and answers the messages of PeerMessages.h until it receives WM_CLOSE.
#include "PeerMessages.h"
#include "platform/win/Messages.h"

#include <QCoreApplication>
#include <QList>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace win;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4 || QByteArray(argv[1]) != "serve")
        return 2;
    QList<WPARAM> records;
    bool inOrder = true;
    int bumps[2] = {0, 0};

    // The handlers hold records, inOrder and bumps by reference, so those locals are declared
    // before the windows and outlive them. This window keeps its own kBump count.
    MessageWindow inner(QStringLiteral("PeerInner"), QString::fromUtf8(argv[3]), false,
                        [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
                            if (msg == peer::kBump)
                                ++bumps[1];
                            return 0;
                        });
    MessageWindow top(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), true,
                      [&](HWND self, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        switch (msg) {
        case peer::kEcho:
            return LRESULT(wParam * 2) + lParam;
        case peer::kRecord:
            // wParam must equal the number of records so far: 0, 1, 2 passes, while 0, 2 fails at
            // the second message because 2 is not 1. Nothing sets inOrder back, so one slip makes
            // kReport answer -1 from then on.
            if (wParam != WPARAM(records.size()))
                inOrder = false;
            records.append(wParam);
            return 0;
        case peer::kReport:
            return inOrder ? records.size() : -1;
        case peer::kCallBack:
            return SendMessage(HWND(wParam), peer::kEcho, WPARAM(lParam), 0) + 1;
        case peer::kPingStart: {
            const HWND other = HWND(wParam);
            // The high half is the count, the low half the report window: 0x0000000A00001234 means
            // 10 rounds, reported to window 0x1234.
            const int count = int(quint64(lParam) >> 32);
            const HWND report = HWND(quint64(lParam) & 0xFFFFFFFFu);
            int good = 0;
            // A good answer to kEcho(i, 1) is 2 * i + 1, so 7 for i = 3.
            for (int i = 0; i < count; ++i)
                if (SendMessage(other, peer::kEcho, WPARAM(i), 1) == 2 * i + 1)
                    ++good;
            PostMessage(report, peer::kPingDone, self, good);
            return 0;
        }
        case peer::kCounter:
            return bumps[wParam ? 1 : 0];
        case peer::kBump:
            ++bumps[0];
            return 0;
        case peer::kAtomAdopt:
            return GlobalAddAtom(GlobalGetAtomName(ATOM(lParam)));
        case peer::kAtomDrop:
            return GlobalDeleteAtom(ATOM(lParam)) == 0 ? 1 : 0;
        case peer::kRegister:
            return RegisterWindowMessage(GlobalGetAtomName(ATOM(lParam)));
        case peer::kSleep:
            std::this_thread::sleep_for(std::chrono::milliseconds(wParam));
            return 1;
        case WM_COPYDATA: {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // Sent before the return, so window wParam is served before the sender gets its
            // answer. Adding 1 gives an empty block the answer 1, not 0.
            if (wParam != 0)
                SendMessage(HWND(wParam), WM_COPYDATA, self, lParam);
            return LRESULT(cds->cbData) + 1;
        }
        case WM_CLOSE:
            QCoreApplication::quit();
            return 0;
        default:
            return DefWindowProc(self, msg, wParam, lParam);
        }
    });
    if (!top.Handle() || !inner.Handle())
        return 3;
    // Printed once both windows exist, so a reader may use the handles at once. Without the flush
    // a piped line could stay in the buffer while the event loop runs.
    std::printf("HWND %u %u\n", top.Handle(), inner.Handle());
    std::fflush(stdout);
    return app.exec();
}
