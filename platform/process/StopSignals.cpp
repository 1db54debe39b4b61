#include "platform/process/StopSignals.h"

#include "platform/process/Process.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};
std::function<void()> g_handler;
QSocketNotifier* g_notifier = nullptr;
bool g_stopTaken = false;
// How long the programs we started get to end as their own close ends them.
constexpr int kChildGraceMs = 5000;

void SignalArrived(int signal)
{
    // Only async-signal-safe calls: the next such signal takes its default effect.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

bool OnStopSignal(std::function<void()> handler)
{
    g_handler = std::move(handler);
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // A request taken before the application existed waits in the pipe: the notifier sees it at
    // the loop's first round.
    if (!g_notifier && QCoreApplication::instance()) {
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(g_notifier, &QObject::destroyed, [] { g_notifier = nullptr; });
        QObject::connect(g_notifier, &QSocketNotifier::activated, g_notifier, [] {
            char bytes[16];
            while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
            }
            if (g_handler)
                g_handler();
        });
    }
    struct sigaction action = {};
    action.sa_handler = SignalArrived;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

bool QuitOnStopSignal(std::function<void()> beforeQuit)
{
    return OnStopSignal([beforeQuit = std::move(beforeQuit)] {
        g_stopTaken = true;
        if (beforeQuit)
            beforeQuit();
        // Every loop ends, a dialog's as well as the main one: the program unwinds along its own
        // close and writes what it writes then.
        QCoreApplication::exit(0);
        StopChildProcesses(kChildGraceMs);
    });
}

bool StopSignalTaken()
{
    return g_stopTaken;
}

}  // namespace platform
