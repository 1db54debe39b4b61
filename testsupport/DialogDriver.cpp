#include "testsupport/DialogDriver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace testsupport {

void WhenModalOpens(std::function<void(QWidget* modal)> action, int timeoutMs)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, timer, timeoutMs, poll] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            action(modal);
            *poll = nullptr;  // breaks the self-reference
            return;
        }
        if (timer->elapsed() > timeoutMs) {
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(5, [poll] { if (*poll) (*poll)(); });
    };
    QTimer::singleShot(0, [poll] { if (*poll) (*poll)(); });
}

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    QString bin = qEnvironmentVariable("VORLANE_BIN");
    const QString folder = bin.isEmpty() ? QDir::tempPath() + "/vorlane-screenshots" : bin + "/../screenshots";
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).absoluteFilePath(name + ".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}

}  // namespace testsupport
