#pragma once
// What the feed helper needs to talk to its clients and to a running player: a hidden window
// that takes a WM_COPYDATA answer while the helper still waits for its request, the names of the
// helper's registered messages, and the player's text expansion and log intake.
#include "platform/win/Messages.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A window without a face whose handle a request carries, so the answer can be sent to it.
class tMessagePanel {
public:
    tMessagePanel();
    ~tMessagePanel();
    tMessagePanel(const tMessagePanel&) = delete;
    tMessagePanel& operator=(const tMessagePanel&) = delete;

    win::HWND Handle() const;
    // The bytes of the last WM_COPYDATA (replaced by each one), its byte count and its dwData.
    const QByteArray& ReceivedData() const { return m_receivedData; }
    quint32 ReceivedSize() const { return m_receivedSize; }
    quint32 ReceivedCode() const { return m_receivedCode; }
    // Whether any WM_COPYDATA arrived since the panel was made.
    bool HasReceived() const { return m_hasReceived; }

private:
    win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

    std::unique_ptr<win::MessageWindow> m_window;
    QByteArray m_receivedData;
    quint32 m_receivedSize = 0;
    quint32 m_receivedCode = 0;
    bool m_hasReceived = false;
};

// The fourteen messages the helper and its clients share, by index 0..13.
constexpr int kHelperMessageCount = 14;
QString HelperMessageName(int i);  // empty outside 0..13
// The message number of entry i, the same in every program; 0 outside 0..13.
win::UINT RegisterHelperMessage(int i);

// The player's folder from the program file it registered at start-up, with a trailing separator;
// empty when the player registered none.
QString GetPlayerFolder();

// The player's control window, 0 when no player runs.
win::HWND FindPlayerControlWindow();

// Has the player expand the "$$" variables of text. True when the text needed none or the player
// expanded it; false, with text unchanged, when no player could.
bool ResolvePlayerVariables(QString& text);

// Where the helper's lines go once no player takes them: its own log file, made by the log unit.
struct tHelperLogSettings {
    QString folder;        // native path of the "logs" folder
    QString baseName;      // the helper's program name
    int sizeLimitKb = 1024;
    bool newFileEachDay = true;
    bool watchdogForwarding = false;
};

class tHelperLogTarget {
public:
    virtual ~tHelperLogTarget() = default;
    virtual void Open(const tHelperLogSettings& settings) = 0;
    virtual void Add(quint16 code, const QString& text) = 0;
};

// The target stays the caller's and must live until the helper ends; nullptr drops lines that no
// player takes. The target given starts unopened: players are offered lines again until none takes one.
void SetHelperLogTarget(tHelperLogTarget* target);

// Offers a log line to every running player; once none takes one, the helper's own log file
// takes this and every later line.
void SendLogToPlayer(quint16 code, const QString& text);
