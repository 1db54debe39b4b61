/*
 * Runs the helper's message, text expansion and log code against a simulated player whose window
 * lives on another thread. FakePlayer answers readiness queries, expansion requests and log lines
 * in its window procedure, and RecordingLog notes what the helper would write to its own log. The
 * helper finds players by window, so a player "runs" just as long as a FakePlayer is in scope. The
 * "mainexe" registry value and the log target are shared by the whole process, so tests that
 * change them clear them again.
 */
#include "text/CopyDataReceivingWindow.h"

#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/screen/WindowThread.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QThread>

#include <mutex>

using namespace win;

namespace {

// A running player as the helper sees it: a control window on its own thread.
struct FakePlayer {
    // The class and caption must be those FindPlayerControlWindow looks for. A readiness of 100
    // leads ResolvePlayerVariables to WM_COPYDATA, 0 to atoms; a logAnswer of 1 means the line was
    // taken.
    explicit FakePlayer(LRESULT readiness, LRESULT logAnswer = 1)
        : readiness(readiness), logAnswer(logAnswer),
          thread(QStringLiteral("TMainControl"), QStringLiteral("Vorlane Control Screen"),
                 [this](HWND self, UINT msg, WPARAM wp, LPARAM lp) { return proc(self, msg, wp, lp); })
    {
    }

    LRESULT proc(HWND self, UINT msg, WPARAM wp, LPARAM lp)
    {
        // Handled before the mutex is taken, so the sleep stalls the window's thread without
        // holding the lock.
        if (msg == kBusy) {
            QThread::msleep(wp);
            return 0;
        }
        std::unique_lock lock(mutex);
        if (msg == WM_USER + 55 && wp == 10)
            return readiness;
        if (msg == WM_USER + 55 && wp == 1) {
            ++atomRequests;
            const ATOM request = ATOM(lp);
            const QString expanded = expand(GlobalGetAtomName(request));
            // After a successful send the helper deletes just the reply atom, so the request atom
            // is the player's to delete. The atom returned below passes to the helper in the same
            // way.
            GlobalDeleteAtom(request);
            return GlobalAddAtom(expanded);
        }
        if (msg != WM_COPYDATA)
            return 0;
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        // A deep copy: the sender's block is valid only while this message is handled, but
        // logLines is read afterwards.
        const QByteArray bytes(static_cast<const char*>(cds->lpData), qsizetype(cds->cbData));
        if (cds->dwData == 14) {
            logLines.append(bytes);
            logSenders.append(HWND(wp));
            return logAnswer;
        }
        if (cds->dwData == 11 && replies) {
            // Answer into the asker's panel before this handler returns.
            const QString text = expand(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2));
            // cbData counts bytes, two for each UTF-16 unit: "Wörld 🌍" is 8 units, the emoji
            // taking two, so 16 bytes. The pointer leads into text, which must outlive the send.
            COPYDATASTRUCT back{11, DWORD(text.size() * 2), const_cast<ushort*>(text.utf16())};
            // The send waits on the asker's thread, so the lock is let go first; what follows uses
            // locals only.
            lock.unlock();
            SendMessage(HWND(wp), WM_COPYDATA, self, LPARAM(&back));
        }
        return 0;
    }
    // The replacement holds a non-ASCII letter and a surrogate pair, so a wrong byte or unit count
    // would show in the result.
    static QString expand(QString text) { return text.replace(QStringLiteral("$$who"), QStringLiteral("Wörld 🌍")); }

    static constexpr UINT kBusy = WM_USER + 77;  // keeps the player's thread busy for wParam ms
    std::mutex mutex;
    int atomRequests = 0;
    LRESULT readiness;
    LRESULT logAnswer;
    bool replies = true;
    QList<QByteArray> logLines;
    QList<HWND> logSenders;
    // Declared last so that the mutex, answers and lists exist before the window can call proc,
    // and are destroyed after it.
    testsupport::WindowThread thread;
};

// Keeps each line as "code|text", such as "7|second", and counts opens to show that the log is
// opened once.
struct RecordingLog : tHelperLogTarget {
    void Open(const tHelperLogSettings& s) override
    {
        ++opens;
        settings = s;
    }
    void Add(quint16 code, const QString& text) override { lines.append(QString::number(code) + "|" + text); }
    int opens = 0;
    tHelperLogSettings settings;
    QStringList lines;
};

// A null pointer removes the value, which is a different case from writing an empty string. A
// failed ASSERT leaves only this function; the calling test goes on.
void setMainExe(const QString* value)
{
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Quenlow\\Vorlane"), true));
    if (value)
        reg.WriteString(QStringLiteral("mainexe"), *value);
    else
        reg.DeleteValue(QStringLiteral("mainexe"));
}

}  // namespace

TEST(HelperMessages, FourteenSharedNames)
{
    const char* names[] = {"FEEDORN_QUIT", "FEEDORN_SHOW", "FEEDORN_HIDE", "FEEDORN_HIDED", "FEEDORN_MEDIA_NUMBER",
                           "FEEDORN_MEDIA_NAME", "FEEDORN_ITEM_NUMBER", "FEEDORN_ITEM_TITLE", "FEEDORN_ITEM_DESCRIPTION",
                           "FEEDORN_ITEM_IMAGE", "RSS_FEED_INCREASER", "RSS_FEED_INCREASER_SKIP",
                           "FEEDORN_ITEM_IMAGE_DESCR", "FEEDORN_DEBUG"};
    QSet<UINT> numbers;
    for (int i = 0; i < kHelperMessageCount; ++i) {
        EXPECT_EQ(HelperMessageName(i), QString::fromLatin1(names[i]));
        EXPECT_LE(HelperMessageName(i).size(), 32);
        const UINT number = RegisterHelperMessage(i);
        EXPECT_EQ(number, RegisterWindowMessage(QString::fromLatin1(names[i])));
        numbers.insert(number);
    }
    // The set drops duplicates, so its size matches only if all fourteen numbers differ.
    EXPECT_EQ(numbers.size(), kHelperMessageCount);
    EXPECT_EQ(RegisterHelperMessage(-1), 0u);
    EXPECT_EQ(RegisterHelperMessage(14), 0u);
}

TEST(MessagePanel, KeepsOnlyTheLastBlock)
{
    tMessagePanel panel;
    ASSERT_NE(panel.Handle(), 0u);
    EXPECT_FALSE(panel.HasReceived());
    QByteArray first("first block");
    COPYDATASTRUCT cds{7, DWORD(first.size()), first.data()};
    EXPECT_EQ(SendMessage(panel.Handle(), WM_COPYDATA, 0, LPARAM(&cds)), 0);
    EXPECT_EQ(panel.ReceivedData(), first);
    EXPECT_EQ(panel.ReceivedCode(), 7u);
    // An empty block comes with a null pointer, which the panel must not read. HasReceived stays
    // true, which tells an empty answer from no answer.
    COPYDATASTRUCT empty{9, 0, nullptr};
    SendMessage(panel.Handle(), WM_COPYDATA, 0, LPARAM(&empty));
    EXPECT_TRUE(panel.HasReceived());
    EXPECT_EQ(panel.ReceivedSize(), 0u);
    EXPECT_TRUE(panel.ReceivedData().isEmpty());
    EXPECT_EQ(panel.ReceivedCode(), 9u);
    EXPECT_EQ(SendMessage(panel.Handle(), WM_USER + 1, 5, 5), 0);
}

TEST(PlayerFolder, FolderOfTheRegisteredProgram)
{
    struct Case {
        const char* value;  // nullptr: no value at all
        QString folder;
    } cases[] = {
        {nullptr, QString()},
        {"", QString()},
        {"Playnor", QString()},  // no folder in it: not the root either
        {"C:\\Vorlane\\Playnor.exe", QStringLiteral("C:\\Vorlane\\")},
        {"/opt/vorlane/Playnor", QStringLiteral("/opt/vorlane/")},
    };
    // The folder is cut just after the last separator of either kind: in "C:\Vorlane\Playnor.exe"
    // that is at index 10, so 11 characters remain.
    for (const Case& c : cases) {
        const QString value = QString::fromUtf8(c.value);
        setMainExe(c.value ? &value : nullptr);
        EXPECT_EQ(GetPlayerFolder(), c.folder) << (c.value ? c.value : "(missing)");
    }
    setMainExe(nullptr);
}

TEST(ResolvePlayerVariables, WithoutAPlayer)
{
    // Text without "$$" succeeds before any player is looked for; text with it fails here because
    // no control window exists, and must come back unchanged.
    QString plain = QStringLiteral("http://example.org/feed.xml");
    EXPECT_TRUE(ResolvePlayerVariables(plain));
    EXPECT_EQ(plain, QStringLiteral("http://example.org/feed.xml"));
    QString empty;
    EXPECT_TRUE(ResolvePlayerVariables(empty));
    QString variable = QStringLiteral("http://example.org/$$who.xml");
    EXPECT_FALSE(ResolvePlayerVariables(variable));
    EXPECT_EQ(variable, QStringLiteral("http://example.org/$$who.xml"));
}

TEST(ResolvePlayerVariables, WideTextPlayerAnswersIntoThePanel)
{
    FakePlayer player(100);
    QString text = QStringLiteral("Hello $$who, ünïcode $$who");
    EXPECT_TRUE(ResolvePlayerVariables(text));
    EXPECT_EQ(text, QStringLiteral("Hello Wörld 🌍, ünïcode Wörld 🌍"));

    // A player that takes the request but sends nothing back leaves the text as it was.
    player.replies = false;
    // Readiness is still 100, so the panel is used again; it receives nothing, and the function
    // returns before it assigns text.
    QString kept = QStringLiteral("$$who");
    EXPECT_FALSE(ResolvePlayerVariables(kept));
    EXPECT_EQ(kept, QStringLiteral("$$who"));
}

TEST(ResolvePlayerVariables, OlderPlayerAnswersThroughAtoms)
{
    // The answer 0 also overwrites the remembered "takes wide texts" state that an earlier test in
    // the process may have set.
    FakePlayer player(0);
    QString text = QStringLiteral("Hi $$who");
    EXPECT_TRUE(ResolvePlayerVariables(text));
    EXPECT_EQ(text, QStringLiteral("Hi Wörld 🌍"));
    // Both the request and the answer atom are gone.
    EXPECT_EQ(GlobalFindAtom(QStringLiteral("Hi $$who")), 0);
    EXPECT_EQ(GlobalFindAtom(QStringLiteral("Hi Wörld 🌍")), 0);
}

// Needs the remembered wide-text state to be false at the start, as it is in a fresh process or
// after a player answered 0, because the readiness query gets no answer here.
TEST(ResolvePlayerVariables, PlayerTooBusyToSayItTakesWideTextsIsServedThroughAtoms)
{
    detail::SetHungThresholdMs(100);
    FakePlayer player(100);
    PostMessage(player.thread.Handle(), FakePlayer::kBusy, 700, 0);
    PostMessage(player.thread.Handle(), WM_NULL, 0, 0);  // left waiting: the player counts as hung
    // After 250 ms the player is past the 100 ms threshold and still busy for about 450 ms. The
    // readiness query gives up on a hung window, but the atom request is sent with SMTO_NORMAL and
    // waits up to 1000 ms, long enough to be served.
    QThread::msleep(250);
    QString text = QStringLiteral("Busy $$who");
    EXPECT_TRUE(ResolvePlayerVariables(text));
    EXPECT_EQ(text, QStringLiteral("Busy Wörld 🌍"));
    EXPECT_EQ(player.atomRequests, 1);
}

TEST(SendLogToPlayer, EveryPlayerIsOfferedTheLineThenTheOwnLogTakesOver)
{
    setMainExe(nullptr);  // no player registered, whatever an earlier test of this process wrote
    RecordingLog log;
    SetHelperLogTarget(&log);
    FakePlayer declining(100, 0);
    FakePlayer taking(100, 1);
    SendLogToPlayer(306, QStringLiteral("Feed ünïcode"));
    // The code travels low byte first: 306 is 0x0132, so 0x32 comes before 0x01, followed by the
    // text in UTF-8.
    QByteArray expected("\x32\x01", 2);
    expected += QStringLiteral("Feed ünïcode").toUtf8();
    for (FakePlayer* p : {&declining, &taking}) {
        ASSERT_EQ(p->logLines.size(), 1);
        EXPECT_EQ(p->logLines[0], expected);
        EXPECT_EQ(p->logSenders[0], GetDesktopWindow());
    }
    EXPECT_EQ(log.opens, 0) << "one player taking the line is enough";

    // No player takes it: the helper opens its own log, beside itself when no player folder is known.
    taking.logAnswer = 0;
    // Both players now decline, so the line they were just offered is also the first one in the
    // helper's log.
    SendLogToPlayer(7, QStringLiteral("second"));
    EXPECT_EQ(log.opens, 1);
    EXPECT_EQ(log.settings.folder, platform::ExeFolder() + "logs");
    EXPECT_EQ(log.settings.sizeLimitKb, 1024);
    EXPECT_TRUE(log.settings.newFileEachDay);
    EXPECT_FALSE(log.settings.watchdogForwarding);
    EXPECT_FALSE(log.settings.baseName.isEmpty());

    // From then on players are not asked any more.
    taking.logAnswer = 1;
    SendLogToPlayer(8, QStringLiteral("third"));
    EXPECT_EQ(log.lines, (QStringList{QStringLiteral("7|second"), QStringLiteral("8|third")}));
    // Still the first two lines: the third was not offered, although this player would have taken
    // it.
    EXPECT_EQ(taking.logLines.size(), 2);
    EXPECT_EQ(log.opens, 1);
    // The log is a local variable, so the shared pointer to it must be cleared before the test
    // ends.
    SetHelperLogTarget(nullptr);
}

TEST(SendLogToPlayer, OwnLogLiesBesideTheRegisteredPlayer)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("player"));
    const QString program = folder + QStringLiteral("/Playnor");
    setMainExe(&program);
    RecordingLog log;
    SetHelperLogTarget(&log);
    // No FakePlayer is in scope, so the first line already opens the log.
    SendLogToPlayer(1, QStringLiteral("nobody listens"));
    EXPECT_EQ(log.opens, 1);
    EXPECT_EQ(log.settings.folder, folder + QStringLiteral("/logs"));
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("1|nobody listens")});
    SetHelperLogTarget(nullptr);
    setMainExe(nullptr);
}
