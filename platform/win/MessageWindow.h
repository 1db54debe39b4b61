#pragma once
// A window that exists only to receive messages: it has a handle that every process of the
// desktop can address, a class name and a caption to be found by, and a window procedure that
// runs on the thread that created it, from that thread's Qt event loop (posted messages) or from
// any wait of that thread (sent messages). Create and destroy it on the same thread.
#include "platform/win/WinTypes.h"

#include <QString>

#include <functional>
#include <memory>

namespace win {

namespace detail {
struct Dispatcher;
}

// Messages no window procedure handles end here; the answer is 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

class MessageWindow {
public:
    using WndProcFunction = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

    // A window without a procedure of its own answers through DefWindowProc until one is set.
    MessageWindow(const QString& className, const QString& caption, bool topLevel = true,
                  WndProcFunction wndProc = {});
    virtual ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // 0 when the desktop could not be reached.
    HWND Handle() const { return m_handle; }
    QString ClassName() const { return m_className; }
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool IsTopLevel() const { return m_topLevel; }
    void SetWndProc(WndProcFunction wndProc) { m_wndProc = std::move(wndProc); }

protected:
    // Calls the procedure given to the constructor or SetWndProc, else DefWindowProc.
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    friend struct detail::Dispatcher;

    HWND m_handle = 0;
    QString m_className;
    bool m_topLevel = true;
    WndProcFunction m_wndProc;
};

}  // namespace win
