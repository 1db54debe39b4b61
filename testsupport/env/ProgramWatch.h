#pragma once
// A program that a test starts with QProcess and then waits on (its window, its lines, what it
// does): once it has ended by itself, every wait of the test's thread gives up at once with a
// failure that names it, its exit and the end of what it wrote on standard error (a program that
// cannot reach its display says so there), instead of waiting out its time limit.
#include "testsupport/env/WaitUntil.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace testsupport {

class tProgramWatch {
public:
    // Call before the process starts: its standard error goes to a file of the test's own (never a
    // pipe that a busy test would leave full), which the test's output gets when the watch ends.
    // name: the program as the failure names it.
    tProgramWatch(QProcess& process, QString name);
    ~tProgramWatch();
    tProgramWatch(const tProgramWatch&) = delete;
    tProgramWatch& operator=(const tProgramWatch&) = delete;

    // Watches the process from now on (call once it has started).
    void Arm();
    // The test now means the program to end (it waited for its end, or ends it): its end gives
    // no wait up any more.
    void Disarm() { guard_.reset(); }
    // The last lines the program wrote on standard error so far.
    QString StandardErrorTail() const;

private:
    QProcess& process_;
    QString name_;
    QString errorFile_;
    std::unique_ptr<tWaitGuard> guard_;
};

}  // namespace testsupport
