#include "text/CopyDataReceivingWindow.h"

#include "text/VorlaneLocalSync.h"

#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <mutex>

using namespace win;

namespace {

constexpr UINT kPlayerQuery = kMsgRemoteQuery;
constexpr WPARAM kQueryWideTexts = kQueryPlayerReady;
constexpr WPARAM kQueryExpandAtom = 1;
constexpr LRESULT kAnswerWideTexts = kAnswerPlayerReady;
constexpr ULONG_PTR kCodeExpandText = 11;
constexpr ULONG_PTR kCodeLogLine = 14;
constexpr UINT kPlayerTimeoutMs = 1000;

const char* const kHelperMessageNames[kHelperMessageCount] = {
    "FEEDORN_QUIT",        "FEEDORN_SHOW",       "FEEDORN_HIDE",       "FEEDORN_HIDED",
    "FEEDORN_MEDIA_NUMBER", "FEEDORN_MEDIA_NAME", "FEEDORN_ITEM_NUMBER", "FEEDORN_ITEM_TITLE",
    "FEEDORN_ITEM_DESCRIPTION", "FEEDORN_ITEM_IMAGE", "RSS_FEED_INCREASER", "RSS_FEED_INCREASER_SKIP",
    "FEEDORN_ITEM_IMAGE_DESCR", "FEEDORN_DEBUG",
};

// Whether the player answered the last readiness query with "UTF-16 texts": kept for the life of
// the helper, so a player too busy to answer is treated as it was last time.
std::atomic<bool> g_playerTakesWideTexts{false};

std::mutex g_logMutex;
tHelperLogTarget* g_logTarget = nullptr;
bool g_ownLogOpen = false;

// Every player control window; the shared finder asks each the player-ready query on the way.
QList<HWND> findPlayerControlWindows()
{
    TVorlaneLocalSync finder(0);
    finder.FindPlayers(nullptr, true);
    return finder.Players();
}

// The helper's own log goes beside the player; without a known player, beside the helper.
QString ownLogFolder()
{
    QString base = GetPlayerFolder();
    if (base.isEmpty())
        base = platform::ExeFolder();
    return platform::NativePath(base + QStringLiteral("logs"));
}

}  // namespace

tMessagePanel::tMessagePanel()
    : m_window(std::make_unique<MessageWindow>(QStringLiteral("tMessagePanel"), QString(), true,
                                               [this](HWND h, UINT m, WPARAM w, LPARAM l) { return WndProc(h, m, w, l); }))
{
}

tMessagePanel::~tMessagePanel() = default;

HWND tMessagePanel::Handle() const
{
    return m_window->Handle();
}

LRESULT tMessagePanel::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_COPYDATA)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    m_receivedData = cds->cbData > 0 ? QByteArray(static_cast<const char*>(cds->lpData), qsizetype(cds->cbData))
                                     : QByteArray();
    m_receivedSize = cds->cbData;
    m_receivedCode = quint32(cds->dwData);
    m_hasReceived = true;
    return 0;
}

QString HelperMessageName(int i)
{
    return i >= 0 && i < kHelperMessageCount ? QString::fromLatin1(kHelperMessageNames[i]) : QString();
}

UINT RegisterHelperMessage(int i)
{
    const QString name = HelperMessageName(i);
    return name.isEmpty() ? 0 : RegisterWindowMessage(name);
}

QString GetPlayerFolder()
{
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(QStringLiteral("Software\\Quenlow\\Vorlane")))
        return {};
    const QString program = reg.ReadString(QStringLiteral("mainexe"));
    // A missing value, or a bare name, says nothing of the folder: the root is no answer.
    const qsizetype slash = std::max(program.lastIndexOf('\\'), program.lastIndexOf('/'));
    return slash < 0 ? QString() : program.left(slash + 1);
}

HWND FindPlayerControlWindow()
{
    return FindWindow(kPlayerControlClass, kPlayerControlCaption);
}

bool ResolvePlayerVariables(QString& text)
{
    if (text.isEmpty() || !text.contains(QStringLiteral("$$")))
        return true;
    const HWND player = FindPlayerControlWindow();
    if (!player)
        return false;
    DWORD_PTR answer = 0;
    if (SendMessageTimeout(player, kPlayerQuery, kQueryWideTexts, 0, SMTO_ABORTIFHUNG, kPlayerTimeoutMs, &answer))
        g_playerTakesWideTexts = answer == DWORD_PTR(kAnswerWideTexts);

    if (g_playerTakesWideTexts) {
        tMessagePanel panel;
        COPYDATASTRUCT cds;
        cds.dwData = kCodeExpandText;
        cds.cbData = DWORD(text.size() * 2);
        cds.lpData = const_cast<ushort*>(text.utf16());
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeout(player, WM_COPYDATA, panel.Handle(), LPARAM(&cds), SMTO_ABORTIFHUNG, kPlayerTimeoutMs,
                                &ignored))
            return false;
        // A player that took the request but sent nothing back expanded nothing: keep the text.
        if (!panel.HasReceived())
            return false;
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(panel.ReceivedData().constData()),
                                  qsizetype(panel.ReceivedSize() / 2));
        return true;
    }

    // An older player takes the text as a global atom and answers with another.
    const ATOM request = GlobalAddAtom(text);
    if (!request)
        return false;
    if (!SendMessageTimeout(player, kPlayerQuery, kQueryExpandAtom, LPARAM(request), SMTO_NORMAL, kPlayerTimeoutMs,
                            &answer)) {
        GlobalDeleteAtom(request);
        return false;
    }
    if (answer == 0)
        return false;
    const ATOM reply = ATOM(answer);
    // An atom name holds at most 255 characters, well inside the 1024 bytes a player may send.
    text = GlobalGetAtomName(reply);
    GlobalDeleteAtom(reply);
    return true;
}

void SetHelperLogTarget(tHelperLogTarget* target)
{
    std::lock_guard lock(g_logMutex);
    // The target given has not been opened yet: players are offered lines again until none takes one.
    g_ownLogOpen = false;
    g_logTarget = target;
}

void SendLogToPlayer(quint16 code, const QString& text)
{
    {
        std::lock_guard lock(g_logMutex);
        if (g_ownLogOpen) {
            if (g_logTarget)
                g_logTarget->Add(code, text);
            return;
        }
    }
    QByteArray line;
    line.append(char(code & 0xFF));
    line.append(char(code >> 8));
    line.append(text.toUtf8());
    COPYDATASTRUCT cds;
    cds.dwData = kCodeLogLine;
    cds.cbData = DWORD(line.size());
    cds.lpData = line.data();
    bool taken = false;
    for (HWND player : findPlayerControlWindows()) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeout(player, WM_COPYDATA, GetDesktopWindow(), LPARAM(&cds), SMTO_ABORTIFHUNG,
                               kPlayerTimeoutMs, &answer) &&
            answer == 1)
            taken = true;
    }
    if (taken)
        return;
    std::lock_guard lock(g_logMutex);
    if (!g_logTarget)
        return;
    // Two threads may both have found no player; the log is opened once all the same.
    if (!g_ownLogOpen) {
        tHelperLogSettings settings;
        settings.folder = ownLogFolder();
        settings.baseName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        g_logTarget->Open(settings);
        g_ownLogOpen = true;
    }
    g_logTarget->Add(code, text);
}
