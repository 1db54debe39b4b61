#pragma once
// Who uses a helper program that several programs share (the feed helper: one per desktop, used by
// every editor and player there). A program that uses such a helper says so, and says so again
// when it is done with it; the helper ends once no program uses it any more, so that a program
// ends only what nobody else still needs.
//
// The wire, both registered window messages sent to the helper's window:
//   "VORLANE_HELPER_USE"  wParam: a window of the program that asks; lParam: kHelperUseBegin when
//                         the program uses the helper from now on, 0 when it only asks. Answers
//                         the number of other programs that use the helper (0 from a helper that
//                         does not count its users).
//   "VORLANE_HELPER_QUIT" wParam: a window of the program that is done with the helper, or 0 for a
//                         sender that names none (the helper then ends whoever uses it, as it
//                         always did); lParam 0. The helper ends unless another program still uses
//                         it; sent, it answers the number of programs that still do.
// A program counts as a user for as long as a window it named lives: one that ended without a
// word counts no more.
#include "platform/win/WinTypes.h"

#include <QList>
#include <QString>

#include <map>
#include <vector>

win::UINT HelperUseMessage();
win::UINT HelperQuitMessage();

inline constexpr win::LPARAM kHelperUseBegin = 1;

// The client's side. Tells the helper that the program of user uses it (once for each helper
// window and user window: later calls send nothing). True when the helper answered. Safe from any
// thread.
bool UseHelper(win::HWND helper, win::HWND user);
// Tells the helper that the program of user is done with it, without waiting, and forgets the
// helper's uses by user.
void ReleaseHelper(win::HWND helper, win::HWND user);
// The helpers this program told that it uses them (whose windows still live), each once.
QList<win::HWND> UsedHelpers();
// Forgets every use this program told, as after its quit went out to each helper.
void ForgetHelperUses();
// How many programs other than the one of asker use the helper now (0 from one that does not
// count its users, or when it does not answer within timeoutMs).
int OtherHelperUsers(win::HWND helper, win::HWND asker, win::UINT timeoutMs);
// For a program that is being stopped: tells each helper it uses that it is done with it, and
// answers the process ids of those that other programs still use, which the stop is to leave
// running.
std::vector<qint64> ReleaseHelpersAtStop();

// The helper's side: the programs that use it, each known by the windows it named.
class tHelperUsers {
public:
    // The program of window uses the helper from now on.
    void Add(win::HWND window);
    // The program of window is done with the helper: every window it named goes.
    void Remove(win::HWND window);
    // The programs that still use the helper, other than the program of except: their process
    // ids. A program whose named windows have all gone is forgotten.
    std::vector<qint64> Programs(win::HWND except = 0);
    // Their program names ("Ardentor, Playnor"), for a log line.
    static QString Names(const std::vector<qint64>& programs);

private:
    std::map<qint64, std::vector<win::HWND>> users_;
};
