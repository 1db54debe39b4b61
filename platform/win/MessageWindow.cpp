#include "platform/win/MessageWindow.h"

#include "platform/win/MessageBus.h"
#include "platform/win/WindowTable.h"

#include <unistd.h>

namespace win {

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

MessageWindow::MessageWindow(const QString& className, const QString& caption, bool topLevel, WndProcFunction wndProc)
    : m_className(className), m_topLevel(topLevel), m_wndProc(std::move(wndProc))
{
    if (!detail::StartBus())
        return;
    // Known to this process's bus before any other process can find it: a message posted the
    // moment a peer sees the window is delivered, not dropped as one to an unknown window.
    HWND reserved = 0;
    m_handle = WindowTable::Add(className, caption, topLevel, ::gettid(), [&](HWND h) {
        reserved = h;
        detail::RegisterLocalWindow(h, this);
    });
    if (!m_handle && reserved)
        detail::UnregisterLocalWindow(reserved);
}

MessageWindow::~MessageWindow()
{
    if (!m_handle)
        return;
    detail::UnregisterLocalWindow(m_handle);
    WindowTable::Remove(m_handle);
}

QString MessageWindow::Caption() const
{
    return GetWindowText(m_handle);
}

void MessageWindow::SetCaption(const QString& caption)
{
    SetWindowText(m_handle, caption);
}

LRESULT MessageWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_wndProc)
        return m_wndProc(m_handle, msg, wParam, lParam);
    return DefWindowProc(m_handle, msg, wParam, lParam);
}

}  // namespace win
