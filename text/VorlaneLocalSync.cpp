/*
 * Keeps a list of the other player control windows on the desktop, plus the subset that answered
 * the ready query, and delivers messages to them. FindPlayers is where both lists change; the
 * sending methods use whatever it last left there. Announce and SendTextToAll rescan first, while
 * SendToAll and PostToAll do not, so their callers must have scanned beforehand.
 */
#include "text/VorlaneLocalSync.h"

#include "platform/win/MessageBus.h"
#include "platform/win/WindowTable.h"

using namespace win;

const QString kPlayerControlClass = QStringLiteral("TMainControl");
const QString kPlayerControlCaption = QStringLiteral("Vorlane Control Screen");

namespace {

constexpr UINT kReadyTimeoutMs = 1000;
constexpr UINT kSendTimeoutMs = 5000;

}  // namespace

bool IsPlayerControlWindow(HWND hwnd)
{
    // The caption is the cheaper test: most windows fail on its length alone.
    const QString caption = GetWindowText(hwnd);
    if (caption.size() != kPlayerControlCaption.size() || caption != kPlayerControlCaption)
        return false;
    return GetClassName(hwnd) == kPlayerControlClass;
}

TVorlaneLocalSync::TVorlaneLocalSync(HWND own) : own_(own) {}

TVorlaneLocalSync::~TVorlaneLocalSync() = default;

void TVorlaneLocalSync::FindPlayers(QList<HWND>* lost, bool scan)
{
    if (scan) {
        QList<HWND> found;
        EnumWindows([&](HWND h) {
            // A listed window is skipped, so its readiness is asked just once, in the scan that
            // first finds it.
            if (h != own_ && !players_.contains(h) && IsPlayerControlWindow(h))
                found.append(h);
            return true;
        });
        // Asked outside the walk: a send serves incoming messages, which may change the table.
        for (HWND h : found) {
            // Listed before it is asked: a player that times out or gives another answer still
            // receives the later sends.
            players_.append(h);
            DWORD_PTR answer = 0;
            if (SendMessageTimeout(h, kMsgRemoteQuery, kQueryPlayerReady, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                   kReadyTimeoutMs, &answer) &&
                LRESULT(answer) == kAnswerPlayerReady && !ready_.contains(h))
                ready_.append(h);
        }
    }
    // Runs backwards so that removeAt shifts only entries already checked.
    for (qsizetype i = players_.size() - 1; i >= 0; --i) {
        const HWND h = players_[i];
        if (IsWindow(h))
            continue;
        players_.removeAt(i);
        ready_.removeAll(h);
        if (lost)
            lost->append(h);
    }
    // Keeps ready_ a subset of players_, even if a handle was dropped while its query was still
    // being answered.
    for (qsizetype i = ready_.size() - 1; i >= 0; --i)
        if (!players_.contains(ready_[i]))
            ready_.removeAt(i);
}

void TVorlaneLocalSync::Announce()
{
    FindPlayers(nullptr, true);
    PostToAll(kMsgRemoteQuery, kQueryRescanPlayers, 0);
}

void TVorlaneLocalSync::SendToAll(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Iterates over a copy, because a message served during a send may lead to a rescan that
    // changes players_.
    const QList<HWND> targets = players_;
    for (HWND h : targets) {
        DWORD_PTR ignored = 0;
        SendMessageTimeout(h, msg, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendTimeoutMs, &ignored);
    }
}

void TVorlaneLocalSync::PostToAll(UINT msg, WPARAM wParam, LPARAM lParam)
{
    for (HWND h : players_)
        PostMessage(h, msg, wParam, lParam);
}

void TVorlaneLocalSync::SendTextToAll(const QString& text)
{
    FindPlayers(nullptr, true);
    QByteArray bytes = text.toUtf8();
    COPYDATASTRUCT cds;
    cds.dwData = kCopyDataSlaveJump;
    // Counts UTF-8 bytes, not characters: "é" counts as 2.
    cds.cbData = DWORD(bytes.size());
    cds.lpData = bytes.data();
    SendToAll(WM_COPYDATA, WPARAM(own_), LPARAM(&cds));
}
