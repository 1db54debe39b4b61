#include "platform/gui/DisplayConnection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

using LostHandler = std::function<int(const QString&, const QString&)>;

// Never freed: the process's end runs through it after static objects may have gone.
LostHandler& Handler()
{
    static auto* handler = new LostHandler;
    return *handler;
}
std::mutex& HandlerLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

QtMessageHandler previousMessageHandler = nullptr;

// The error of the application's X connection, 0 while it holds (or off X, or without an
// application). The connection is asked for each time: once the application has gone, so has it.
int ApplicationConnectionError()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection ? xcb_connection_has_error(connection) : 0;
}

// Set by the first caller that ends the process; a caller on that thread (a message the
// handler gives) goes back to it.
std::atomic<bool> ending{false};
thread_local bool endingHere = false;

// Ends the process when its X connection has broken: the handler is told, then the process ends
// with its code. Only the first caller gets here; another thread that noticed the loss too waits
// for the end.
void EndWhenDisplayLost()
{
    if (endingHere)
        return;
    const int error = ApplicationConnectionError();
    if (error == 0)
        return;
    if (ending.exchange(true)) {
        for (;;)
            ::pause();
    }
    endingHere = true;
    int code = 1;
    LostHandler handler;
    {
        const std::lock_guard guard(HandlerLock());
        handler = Handler();
    }
    if (handler) {
        try {
            code = handler(DisplayName(), XConnectionErrorText(error, false));
        } catch (...) {
        }
    }
    ::_exit(code);
}

// Qt says that the connection broke and then calls exit(1): the loss is served on its word,
// before exit begins to tear the program down.
void TellAndWatch(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (previousMessageHandler)
        previousMessageHandler(type, context, text);
    EndWhenDisplayLost();
}

// Whatever else ends the process on a broken connection (Xlib's own handler of a lost display
// calls exit(1)).
void AtExit()
{
    EndWhenDisplayLost();
}

}  // namespace

bool ApplicationUsesX(int argc, char** argv)
{
    QByteArray platform;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 && i + 1 < argc)
            platform = argv[i + 1];
    }
    if (platform.isEmpty())
        platform = qgetenv("QT_QPA_PLATFORM");
    // A list of platforms is tried in order; the first is the one that is meant.
    const QByteArray first = platform.split(';').first().split(':').first().trimmed();
    return first.isEmpty() || first == "xcb";
}

QString DisplayName()
{
    return qEnvironmentVariable("DISPLAY");
}

QString XConnectionErrorText(int error, bool connecting)
{
    switch (error) {
    case XCB_CONN_ERROR:
        return connecting ? QStringLiteral("no X server answers there") : QStringLiteral("the connection to its X server broke");
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        return QStringLiteral("the X server lacks an extension that is needed");
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return QStringLiteral("there was no memory for the connection");
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
        return QStringLiteral("a request was longer than the X server takes");
    case XCB_CONN_CLOSED_PARSE_ERR:
        return DisplayName().isEmpty() ? QStringLiteral("DISPLAY is not set") : QStringLiteral("the display name is not valid");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("the X server has no such screen");
    default:
        return QStringLiteral("X connection error %1").arg(error);
    }
}

namespace {

// The error of a connection made to the display now, 0 when it opens.
int DisplayOpenError()
{
    // A server that closes the connection at once makes the setup's write raise SIGPIPE, which
    // would end the program before it could say why: the signal is held while connecting, and
    // one raised meanwhile is taken here.
    sigset_t brokenPipe, before;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &before);
    const QByteArray name = qgetenv("DISPLAY");
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (!sigismember(&before, SIGPIPE)) {
        const timespec now{0, 0};
        while (sigtimedwait(&brokenPipe, nullptr, &now) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return error;
}

// The watch of the moment and what it has seen; one at a time, on the thread that builds the
// application.
using FailedHandler = std::function<int(const QString&, const QString&)>;
FailedHandler* openFailed = nullptr;
bool connectRefused = false;
QtMessageHandler beforeOpenWatch = nullptr;

void WatchOpening(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (beforeOpenWatch)
        beforeOpenWatch(type, context, text);
    if (!openFailed)
        return;
    // The platform plug-in says so before the fatal message that gives up on it.
    if (text.contains(QLatin1String("could not connect to display"), Qt::CaseInsensitive))
        connectRefused = true;
    if (type != QtFatalMsg)
        return;
    const int error = DisplayOpenError();
    if (!connectRefused && error == 0)
        return;  // not the display: Qt ends the process as it does
    const QString why = error != 0 ? XConnectionErrorText(error, true)
                                   : QStringLiteral("the X server refused the program's connection");
    int code = 1;
    try {
        code = (*openFailed)(DisplayName(), why);
    } catch (...) {
    }
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace

bool CanOpenDisplay(int argc, char** argv, QString& why)
{
    why.clear();
    if (!ApplicationUsesX(argc, argv))
        return true;
    const int error = DisplayOpenError();
    if (error == 0)
        return true;
    why = XConnectionErrorText(error, true);
    return false;
}

DisplayOpenWatch::DisplayOpenWatch(std::function<int(const QString& display, const QString& why)> failed)
{
    openFailed = new FailedHandler(std::move(failed));
    connectRefused = false;
    beforeOpenWatch = qInstallMessageHandler(&WatchOpening);
}

DisplayOpenWatch::~DisplayOpenWatch()
{
    qInstallMessageHandler(beforeOpenWatch);
    beforeOpenWatch = nullptr;
    delete std::exchange(openFailed, nullptr);
}

void OnDisplayLost(std::function<int(const QString& display, const QString& why)> handler)
{
    {
        const std::lock_guard guard(HandlerLock());
        Handler() = std::move(handler);
    }
    static std::once_flag installed;
    std::call_once(installed, [] {
        previousMessageHandler = qInstallMessageHandler(&TellAndWatch);
        std::atexit(&AtExit);
    });
}

}  // namespace platform
