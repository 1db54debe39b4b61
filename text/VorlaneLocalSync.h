#pragma once
// The finder of the other players on this desktop: every top-level control window of a player
// except the own one, and those of them that answered the player-ready query. The player's local
// master and slave sync use it to reach the others, the feed helper to offer log lines and
// expansions to every running player.
#include "platform/win/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The control form's class and caption, by which players find each other.
extern const QString kPlayerControlClass;
extern const QString kPlayerControlCaption;

// Message numbers shared by the players and their peers.
inline constexpr win::UINT kMsgRemoteQuery = 0x0400 + 55;  // 1079
inline constexpr win::WPARAM kQueryRescanPlayers = 9;
inline constexpr win::WPARAM kQueryPlayerReady = 10;
inline constexpr win::LRESULT kAnswerPlayerReady = 100;
inline constexpr win::ULONG_PTR kCopyDataSlaveJump = 109;

class TVorlaneLocalSync {
public:
    // own: the caller's own control window (0 for a program that is no player); never listed.
    explicit TVorlaneLocalSync(win::HWND own);
    ~TVorlaneLocalSync();
    TVorlaneLocalSync(const TVorlaneLocalSync&) = delete;
    TVorlaneLocalSync& operator=(const TVorlaneLocalSync&) = delete;

    // With scan: adds every player control window not yet listed and asks each new one the
    // player-ready query (1000 ms). Always: drops the windows that no longer exist, adding them to
    // lost when given.
    void FindPlayers(QList<win::HWND>* lost, bool scan);
    // Scans, then asks every listed player to scan too.
    void Announce();
    // Sends to every listed window, at most 5000 ms each and not at all to a hung one.
    void SendToAll(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
    void PostToAll(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
    // Rescans, then sends the text as a slave jump (WM_COPYDATA 109, its bytes without terminator)
    // to every listed window.
    void SendTextToAll(const QString& text);

    const QList<win::HWND>& Players() const { return players_; }
    const QList<win::HWND>& ReadyPlayers() const { return ready_; }
    win::HWND Own() const { return own_; }

private:
    win::HWND own_;
    QList<win::HWND> players_;
    QList<win::HWND> ready_;
};

// Whether the window is a player's control form (class and caption as a player names them).
bool IsPlayerControlWindow(win::HWND hwnd);
