#include "testsupport/screen/DialogDriver.h"

#include "testsupport/env/TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace testsupport {

void WhenModalOpens(std::function<void(QWidget* modal)> action, int timeoutMs, const char* className)
{
    auto* timer = new QTimer(qApp);  // owned by the application until it deletes itself
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    // A dialog is acted on once its own event loop runs: a dialog that is already visible but whose
    // show handler still waits (on the database, pumping events) would be closed before exec()
    // starts its loop, and that loop would then wait for ever. A dialog shown without a loop of its
    // own (open()) is acted on after a while all the same.
    const int registeredLevel = QThread::currentThread()->loopLevel();
    auto seenVisible = std::make_shared<QElapsedTimer>();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, started, seenVisible, registeredLevel, action, timeoutMs, className] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && className && !modal->inherits(className))
            modal = nullptr;
        if (!modal) {
            // Offscreen, the modal stack is not always kept: look for a visible modal window.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowModality() != Qt::NonModal && (!className || w->inherits(className)))
                    modal = w;
        }
        if (modal && modal->isVisible() && !seenVisible->isValid())
            seenVisible->start();
        const bool ownLoopRuns = QThread::currentThread()->loopLevel() > registeredLevel;
        if (modal && modal->isVisible() && (ownLoopRuns || seenVisible->elapsed() > 2000)) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (started->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void EscapeWhenModalOpens(bool* stayedOpen, const char* className, int timeoutMs)
{
    *stayedOpen = false;
    WhenModalOpens(
        [stayedOpen](QWidget* modal) {
            QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            if (modal->isVisible())
                QApplication::sendEvent(target, &release);
            if (modal->isVisible()) {
                *stayedOpen = true;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        },
        timeoutMs, className);
}

int ExecPressingEscape(QDialog& dialog, bool* stayedOpen)
{
    EscapeWhenModalOpens(stayedOpen, dialog.metaObject()->className());
    return dialog.exec();
}

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    const QString bin = BinFolder();
    const QString folder = bin.isEmpty() ? QDir::tempPath() + "/vorlane-screenshots" : bin + "/../screenshots";
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).absoluteFilePath(name + ".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}

}  // namespace testsupport
