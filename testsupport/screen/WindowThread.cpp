/*
 * Creates the window inside the thread that runs its event loop; the constructor returns once
 * handle and loop are set.
 */
#include "testsupport/screen/WindowThread.h"

#include <QEventLoop>
#include <QThread>

namespace testsupport {

WindowThread::WindowThread(const QString& className, const QString& caption, win::MessageWindow::WndProcFunction proc)
{
    m_thread.reset(QThread::create([this, className, caption, proc] {
        win::MessageWindow window(className, caption, true, proc);
        m_handle = window.Handle();
        QEventLoop loop;
        m_loop = &loop;
        m_ready.release();
        loop.exec();
    }));
    m_thread->start();
    m_ready.acquire();
}

WindowThread::~WindowThread()
{
    // Queued, so quit runs in the loop's thread, even when posted before exec() began.
    QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
    m_thread->wait();
}

}  // namespace testsupport
