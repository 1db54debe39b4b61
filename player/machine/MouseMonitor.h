#pragma once
// Mouse monitoring of the player: while it is on, every key release, button press and release
// and every real move of the pointer anywhere in the program tells that someone is at the screen
// (the control form then restarts the page's display time).
#include <QObject>
#include <QPoint>

#include <functional>

class tMouseMonitor : public QObject {
public:
    using tCursorPos = std::function<QPoint()>;
    // Watches every input event of the program from now on; a null cursor reads the real pointer.
    explicit tMouseMonitor(std::function<void()> activity, tCursorPos cursor = {});
    ~tMouseMonitor() override;

    // On or off; the pointer's position now is where a move is measured from.
    void SetMonitoring(bool on);
    bool Monitoring() const { return on_; }
    // Input seen while monitoring; a move counts only when the pointer left its last position.
    void Activity(bool moved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> activity_;
    tCursorPos cursor_;
    bool on_ = false;
    QPoint last_;
    const QEvent* lastEvent_ = nullptr;
    quint64 lastStamp_ = 0;
    int lastType_ = 0;
};
