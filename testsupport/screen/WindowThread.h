#pragma once
#include "platform/win/MessageWindow.h"

#include <QSemaphore>
#include <QString>

#include <atomic>
#include <memory>

class QEventLoop;
class QThread;

namespace testsupport {

// A message window on a thread of its own that runs a Qt event loop, for tests of messages
// between threads (a player, a worker) without a second program.
class WindowThread {
public:
    WindowThread(const QString& className, const QString& caption, win::MessageWindow::WndProcFunction proc);
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    win::HWND Handle() const { return m_handle; }

private:
    std::unique_ptr<QThread> m_thread;
    QSemaphore m_ready;
    QEventLoop* m_loop = nullptr;
    std::atomic<win::HWND> m_handle{0};
};

}  // namespace testsupport
