#include "platform/web/WebView.h"

#include "platform/files/Paths.h"
#include "platform/process/ProcessHandle.h"
#include "platform/web/LocalFileRule.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <algorithm>
#include <mutex>
#include <utility>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace vln::web {

namespace {

Q_LOGGING_CATEGORY(lcWebPage, "vorlane.web.page", QtWarningMsg)

std::mutex gPageLogLock;
PageLogHandler gPageLog;

// A line for the program's log, handed over on the GUI thread (the engine may ask from its own).
void LogPageLine(const QString& line)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [line] { LogPageLine(line); }, Qt::QueuedConnection);
        return;
    }
    PageLogHandler handler;
    {
        const std::lock_guard guard(gPageLogLock);
        handler = gPageLog;
    }
    if (handler) {
        try {
            handler(line);
            return;
        } catch (...) {
        }
    }
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

// Refuses a page's requests for files outside its folder (LocalFileRule), and says so in the log:
// the first refusals of each page by name, then once that more were refused, so that a page that
// asks in a loop cannot fill the log.
class FileGuard : public QWebEngineUrlRequestInterceptor {
public:
    static constexpr int kToldRefusals = 20;

    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void SetPage(const LocalFileRule& rule, const QString& pageName)
    {
        const std::lock_guard guard(lock_);
        rule_ = rule;
        pageName_ = pageName;
        refused_ = 0;
        localRefused_ = false;
    }
    // The host of the local scheme that is the view's own.
    void SetLocalHost(const QString& host)
    {
        const std::lock_guard guard(lock_);
        localHost_ = host;
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme().compare(QLatin1String(kLocalScheme), Qt::CaseInsensitive) == 0) {
            RefuseOtherLocalHost(info);
            return;
        }
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            return;
        LocalFileRule rule;
        QString pageName;
        int refused = 0;
        {
            const std::lock_guard guard(lock_);
            rule = rule_;
            pageName = pageName_;
        }
        if (rule.Allows(url))
            return;
        info.block(true);
        {
            const std::lock_guard guard(lock_);
            refused = ++refused_;
        }
        const QString name = LocalFileRule::FileName(url);
        if (refused <= kToldRefusals) {
            LogPageLine(rule.Folder().isEmpty()
                            ? QStringLiteral("Web page \"%1\" may read no local file: \"%2\" refused").arg(pageName, name)
                            : QStringLiteral("Web page \"%1\" may read only files under \"%2\": \"%3\" refused")
                                  .arg(pageName, rule.Folder(), name));
        } else if (refused == kToldRefusals + 1) {
            LogPageLine(QStringLiteral("Web page \"%1\": more files refused, not logged one by one").arg(pageName));
        }
    }

private:
    // The local scheme answers the program's own page of each view: a page reaches its own view's
    // host only, and another view's (a Flash movie's calls to the player) never. The first refusal
    // of each page is logged.
    void RefuseOtherLocalHost(QWebEngineUrlRequestInfo& info)
    {
        const QUrl url = info.requestUrl();
        QString pageName;
        bool told = true;
        {
            const std::lock_guard guard(lock_);
            if (!localHost_.isEmpty() && url.host() == localHost_)
                return;
            pageName = pageName_;
            told = std::exchange(localRefused_, true);
        }
        info.block(true);
        if (!told)
            LogPageLine(QStringLiteral("Web page \"%1\" may not reach the player's own pages: \"%2\" refused, and any more "
                                       "it asks for without a line each")
                            .arg(pageName, url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment)));
    }

    std::mutex lock_;
    LocalFileRule rule_;
    QString pageName_;
    QString localHost_;
    int refused_ = 0;
    bool localRefused_ = false;
};

// The memory a process holds in RAM now, in kilobytes; 0 when it cannot be read (it has ended).
qint64 ResidentKB(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    static const qint64 pageKB = ::sysconf(_SC_PAGESIZE) / 1024;
    return fields.size() > 1 ? fields[1].toLongLong() * pageKB : 0;
}

// The engine's process that runs a view's page, held from the moment the engine names it, so that
// ending it later can never reach another process that took its id once it had ended. The engine
// names the program's own process when it runs pages in it: that one is never held.
struct PageProcess {
    QWebEngineView* view = nullptr;
    platform::ProcessHandle handle;
    qint64 named = 0;  // the process the engine named last
    // What the process held when the memory watch ended it; 0 when the watch did not end it.
    qint64 endedHoldingKB = 0;

    // Holds the process the engine names for the view's page now, when that is another than the
    // one held.
    void Follow()
    {
        const qint64 pid = view && view->page() ? view->page()->renderProcessPid() : 0;
        if (pid == named)
            return;
        named = pid;
        if (pid > 0)
            endedHoldingKB = 0;
        handle = platform::ProcessHandle(pid > 0 && pid != qint64(::getpid()) ? pid : 0);
    }
    // The process has ended: nothing is held until the engine names another.
    void Ended()
    {
        named = view && view->page() ? view->page()->renderProcessPid() : 0;
        handle.Reset();
    }
};

// Watches the memory of the engine's processes that run the views' pages, a few times a second,
// and ends a process past kPageProcessMemoryMB. One watch for every view: a process may run the
// pages of several.
class ProcessMemoryWatch {
public:
    static ProcessMemoryWatch& Instance()
    {
        static auto* watch = new ProcessMemoryWatch;
        return *watch;
    }

    void Add(PageProcess* process)
    {
        processes_.append(process);
        if (!timer_) {
            timer_ = new QTimer(qApp);
            QObject::connect(timer_, &QTimer::timeout, [this] { Check(); });
        }
        if (!timer_->isActive())
            timer_->start(kCheckMs);
    }
    void Remove(PageProcess* process)
    {
        processes_.removeAll(process);
        if (processes_.isEmpty() && timer_)
            timer_->stop();
    }

private:
    // A page that allocates as fast as it can gains a few hundred megabytes between two looks.
    static constexpr int kCheckMs = 200;

    void Check()
    {
        QSet<qint64> seen;
        for (PageProcess* process : std::as_const(processes_))
            process->Follow();
        for (PageProcess* process : std::as_const(processes_)) {
            const qint64 pid = process->handle.Pid();
            if (pid <= 0 || seen.contains(pid))
                continue;
            seen.insert(pid);
            const qint64 kb = ResidentKB(pid);
            // Read by its id: counted only while the process held is still the one of that id.
            if (kb <= qint64(kPageProcessMemoryMB) * 1024 || !process->handle.Running())
                continue;
            for (PageProcess* sharing : std::as_const(processes_))
                if (sharing->handle.Pid() == pid)
                    sharing->endedHoldingKB = kb;
            process->handle.Signal(SIGKILL);
        }
    }

    QList<PageProcess*> processes_;
    QTimer* timer_ = nullptr;
};

QString TerminationText(QWebEnginePage::RenderProcessTerminationStatus status)
{
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        return QStringLiteral("ended");
    case QWebEnginePage::AbnormalTerminationStatus:
        return QStringLiteral("ended abnormally");
    case QWebEnginePage::CrashedTerminationStatus:
        return QStringLiteral("crashed");
    case QWebEnginePage::KilledTerminationStatus:
        return QStringLiteral("was killed");
    }
    return QStringLiteral("ended");
}

void AppendChromiumFlag(QByteArray& flags, const char* flag)
{
    if (!flags.contains(flag)) {
        if (!flags.isEmpty())
            flags += ' ';
        flags += flag;
    }
}

// One handler per scheme on the shared profile; requests are routed to their view by the URL's
// host, which each view makes its own.
class SchemeRouter : public QWebEngineUrlSchemeHandler {
public:
    QHash<QString, LocalSchemeHandler> byHost;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        const auto it = byHost.constFind(url.host());
        if (it == byHost.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // Asked by the host's own page, or by the program (a navigation it starts names no page).
        // A request that another page started is refused, whatever its way there.
        const QUrl initiator = job->initiator();
        if (!initiator.isEmpty() &&
            (initiator.scheme().compare(QLatin1String(kLocalScheme), Qt::CaseInsensitive) != 0 || initiator.host() != url.host())) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // The handler may run program code that frees the page; answer only a job that still exists.
        QPointer<QWebEngineUrlRequestJob> guard(job);
        LocalReply reply;
        try {
            const LocalSchemeHandler handler = it.value();
            reply = handler(url);
        } catch (...) {
            reply.found = false;
        }
        if (!guard)
            return;
        if (!reply.found) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(reply.data);
        buffer->open(QIODevice::ReadOnly);
        job->reply(reply.mimeType.isEmpty() ? QByteArrayLiteral("application/octet-stream") : reply.mimeType, buffer);
    }
};

SchemeRouter* Router()
{
    static SchemeRouter* router = [] {
        auto* r = new SchemeRouter;
        r->setParent(qApp);
        QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(kLocalScheme, r);
        return r;
    }();
    return router;
}

// A host of the local scheme that no page can guess: 128 random bits.
QString NewLocalHost()
{
    QString host = QStringLiteral("v");
    for (int i = 0; i < 4; ++i)
        host += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
    return host;
}

// Script dialogs stay silent on an unattended screen; console lines go to the debug log.
class SilentPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                  const QString& source) override
    {
        qCDebug(lcWebPage).noquote() << source << line << message;
    }
};

QString ChannelClientScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

void InitWebEngine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The engine's sandbox refuses to start as root (kiosk machines and containers often run so).
    // Said through the engine's own flag: the variable that says the same makes Qt announce it on
    // standard error at every start.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        AppendChromiumFlag(flags, "--no-sandbox");
    // Without a real screen there is no GPU to use: draw in software from the start instead of
    // after a failed GPU process.
    const QString platformName = QGuiApplication::platformName();
    if (platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal"))
        AppendChromiumFlag(flags, "--disable-gpu");
    AppendChromiumFlag(flags, "--autoplay-policy=no-user-gesture-required");
    // A page that allocates without end must not take the machine: its scripts' memory is bounded
    // in the engine's process that runs it, which ends there (the program's own memory limit does
    // not see the engine's processes). Flags given for the script engine are the operator's.
    if (!flags.contains("--js-flags"))
        AppendChromiumFlag(flags, QByteArray("--js-flags=--max-old-space-size=" + QByteArray::number(kPageScriptMemoryMB)).constData());
    // The engine's pages are drawn into the window by Qt Quick's software renderer: with a GL
    // renderer every window that shows a page for the first time sets GL up for itself, and a
    // page that comes on screen shows nothing for a second or two meanwhile (a new window a
    // page, as the player shows them). QT_QUICK_BACKEND chooses another renderer.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Standard error is the program's own: the engine's start-up notes and its complaints about a
    // missing GPU (WebGL blocklisted and the like) stay out of it, unless the flags given ask for
    // a log level of their own.
    if (!flags.contains("--log-level"))
        AppendChromiumFlag(flags, "--log-level=3");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // Qt's notes on the engine's set-up (GL type, surfaces, sharing) likewise; QT_LOGGING_RULES
    // still turns them on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // Schemes must be known before the engine starts.
    QWebEngineUrlScheme s(kLocalScheme);
    s.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    s.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
               QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(s);
}

void SetPageLog(PageLogHandler handler)
{
    const std::lock_guard guard(gPageLogLock);
    gPageLog = std::move(handler);
}

struct WebView::Impl {
    QWebEngineView* view = nullptr;
    // Every page of the view asks it before it reads a file; the page's name for the log.
    FileGuard* fileGuard = nullptr;
    QString pageName;
    QWebChannel* channel = nullptr;
    QString host;
    PageProcess process;
    bool routed = false;
    // The script watch: one call at a time goes to the page; one unanswered past the limit
    // means that a script holds the page's thread.
    QTimer* watch = nullptr;
    int watchLimitMs = 0;
    // The call in flight (0: none), shared with its answer, which may come while the view goes.
    std::shared_ptr<int> probe = std::make_shared<int>(0);
    QElapsedTimer probeAge;
    // A page held until drawn: the window, never on screen, that it draws in meanwhile, and the
    // watch for its first frame (the page's answer that it has run two animation frames, then
    // the view's picture, which lags a frame or two behind the page).
    std::unique_ptr<QWidget> stage;
    QTimer* frameWatch = nullptr;
    std::shared_ptr<int> framesRun = std::make_shared<int>(0);
    int frameSerial = 0;
    bool frameAsked = false;
    QElapsedTimer sinceFramesRun;
};

WebView::WebView(QWidget* parent) : QWidget(parent), d_(std::make_unique<Impl>())
{
    InitWebEngine();
    d_->host = NewLocalHost();
    d_->view = new QWebEngineView(this);
    d_->view->setContextMenuPolicy(Qt::NoContextMenu);
    d_->view->setGeometry(rect());
    d_->fileGuard = new FileGuard(this);
    d_->fileGuard->SetLocalHost(d_->host);
    d_->process.view = d_->view;
    MakePage();
    ProcessMemoryWatch::Instance().Add(&d_->process);
    connect(d_->view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        loaded_ = true;
        loadOk_ = ok;
        // A navigation may drop a call in flight: the page is alive, ask it again.
        *d_->probe = 0;
        if (d_->stage && !drawn_) {
            if (ok) {
                WatchFirstFrame();
            } else {
                drawn_ = true;
                emit drawn();
            }
        }
        emit loadFinished(ok);
    });
    connect(d_->view, &QWebEngineView::loadStarted, this, [this] {
        loaded_ = false;
        *d_->probe = 0;
    });
}

void WebView::HoldUntilDrawn()
{
    if (held_)
        return;
    held_ = true;
    d_->stage = std::make_unique<QWidget>();
    d_->stage->setAttribute(Qt::WA_DontShowOnScreen, true);
    d_->stage->resize(size().expandedTo(QSize(1, 1)));
    d_->view->setParent(d_->stage.get());
    d_->view->setGeometry(d_->stage->rect());
    d_->view->show();
    d_->stage->show();
}

void WebView::WatchFirstFrame()
{
    const int serial = ++d_->frameSerial;
    *d_->framesRun = 0;
    d_->frameAsked = false;
    // In a world of its own, so that nothing of the page's scripts is touched.
    d_->view->page()->runJavaScript(
        QStringLiteral("requestAnimationFrame(() => requestAnimationFrame(() => { window.__vlnFramesRun = %1; })); 0").arg(serial),
        QWebEngineScript::ApplicationWorld);
    if (!d_->frameWatch) {
        d_->frameWatch = new QTimer(this);
        connect(d_->frameWatch, &QTimer::timeout, this, &WebView::CheckFirstFrame);
    }
    d_->frameWatch->start(10);
}

void WebView::CheckFirstFrame()
{
    if (!d_->stage || drawn_ || scriptsStopped_) {
        d_->frameWatch->stop();
        return;
    }
    if (*d_->framesRun != d_->frameSerial) {
        if (!d_->frameAsked) {
            d_->frameAsked = true;
            // The answer may come once the view has gone: it writes to what it holds.
            d_->view->page()->runJavaScript(QStringLiteral("window.__vlnFramesRun || 0"), QWebEngineScript::ApplicationWorld,
                                            [framesRun = d_->framesRun, asked = QPointer<WebView>(this)](const QVariant& v) {
                                                *framesRun = v.toInt();
                                                if (asked) {
                                                    asked->d_->frameAsked = false;
                                                    if (*framesRun == asked->d_->frameSerial)
                                                        asked->d_->sinceFramesRun.start();
                                                }
                                            });
        }
        return;
    }
    // The page has drawn; its frame reaches the view a little later. A page that is all white
    // itself looks like the empty view: it is taken after a grace time.
    constexpr qint64 kWhitePageGraceMs = 250;
    QImage picture = d_->view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    bool allWhite = !picture.isNull();
    for (int y = 0; allWhite && y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF) {
                allWhite = false;
                break;
            }
    }
    if (picture.isNull() || (allWhite && d_->sinceFramesRun.elapsed() < kWhitePageGraceMs))
        return;
    d_->frameWatch->stop();
    drawn_ = true;
    drawnPicture_ = picture;
    emit drawn();
    if (isVisible())
        TakeInDrawnPage();
}

void WebView::TakeInDrawnPage()
{
    if (!d_->stage || !drawn_ || !loadOk_)
        return;
    d_->view->hide();
    d_->view->setParent(this);
    d_->view->setGeometry(rect());
    d_->view->show();
    d_->stage.reset();
}

void WebView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    TakeInDrawnPage();
}

void WebView::MakePage()
{
    // The view frees the page it had when that page is its child.
    auto* page = new SilentPage(d_->view);
    page->setUrlRequestInterceptor(d_->fileGuard);
    connect(page, &QWebEnginePage::renderProcessPidChanged, this, [this] { d_->process.Follow(); });
    connect(page, &QWebEnginePage::loadStarted, this, [this] { d_->process.Follow(); });
    // The engine's process that ran the page ended under it: past the bound on its scripts'
    // memory, or by a fault of its own. The page shows nothing more.
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                const qint64 heldKB = std::exchange(d_->process.endedHoldingKB, 0);
                d_->process.Ended();
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                // No script of the page runs any more: the watch has nothing left to stop, and
                // its unanswered call is no sign of a busy page.
                if (d_->watch)
                    d_->watch->stop();
                *d_->probe = 0;
                if (heldKB > 0)
                    LogPageLine(QStringLiteral("Web page \"%1\" stopped: the web engine's process that ran it held %2 MB, "
                                               "past the bound of %3 MB, and was ended")
                                    .arg(d_->pageName)
                                    .arg(heldKB / 1024)
                                    .arg(kPageProcessMemoryMB));
                else
                    LogPageLine(QStringLiteral("Web page \"%1\" stopped: the web engine's process that ran it %2 (exit code %3); "
                                               "a page's scripts may hold at most %4 MB")
                                    .arg(d_->pageName, TerminationText(status))
                                    .arg(exitCode)
                                    .arg(kPageScriptMemoryMB));
                loaded_ = true;
                loadOk_ = false;
                // A page held until drawn will not draw now: it is never taken in.
                if (d_->stage && !drawn_) {
                    drawn_ = true;
                    emit drawn();
                }
                emit pageEnded();
            });
    d_->view->setPage(page);
    QWebEngineSettings* s = d_->view->page()->settings();
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setDefaultTextEncoding(QStringLiteral("utf-8"));
}

WebView::~WebView()
{
    ProcessMemoryWatch::Instance().Remove(&d_->process);
    // The page held until drawn goes with its window.
    d_->stage.reset();
    if (d_->routed)
        Router()->byHost.remove(d_->host);
}

void WebView::SetLocalHandler(LocalSchemeHandler handler)
{
    Router()->byHost.insert(d_->host, std::move(handler));
    d_->routed = true;
}

QUrl WebView::LocalBase() const
{
    return QUrl(QStringLiteral("%1://%2/").arg(QLatin1String(kLocalScheme), d_->host));
}

void WebView::Publish(const QString& name, QObject* object)
{
    if (!d_->channel) {
        d_->channel = new QWebChannel(this);
        d_->view->page()->setWebChannel(d_->channel);
        AddStartScript(QStringLiteral("qwebchannel"), ChannelClientScript());
    }
    d_->channel->registerObject(name, object);
}

void WebView::AddStartScript(const QString& name, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    d_->view->page()->scripts().insert(script);
}

void WebView::SetBackgroundColour(const QColor& colour)
{
    d_->view->page()->setBackgroundColor(colour);
}

void WebView::Navigate(const QUrl& url)
{
    d_->pageName = url.toString();
    d_->fileGuard->SetPage(LocalFileRule(), d_->pageName);
    loaded_ = false;
    loadOk_ = false;
    d_->view->setUrl(url);
}

void WebView::NavigateFile(const QString& path, const QString& folder)
{
    const LocalFileRule rule(path, folder);
    d_->pageName = rule.PageFile();
    d_->fileGuard->SetPage(rule, d_->pageName);
    loaded_ = false;
    loadOk_ = false;
    d_->view->setUrl(QUrl::fromLocalFile(rule.PageFile()));
}

void WebView::NavigateFileOrAddress(const QString& fileOrAddress, const QString& folder)
{
    if (platform::IsAddressName(fileOrAddress))
        Navigate(QUrl(fileOrAddress.trimmed()));
    else
        NavigateFile(fileOrAddress, folder);
}

QUrl WebView::Url() const
{
    return d_->view->url();
}

void WebView::RunScript(const QString& script, std::function<void(const QVariant&)> done)
{
    if (done)
        d_->view->page()->runJavaScript(script, QWebEngineScript::MainWorld, std::move(done));
    else
        d_->view->page()->runJavaScript(script, QWebEngineScript::MainWorld);
}

void WebView::WatchScripts(int limitMs)
{
    d_->watchLimitMs = std::max(0, limitMs);
    *d_->probe = 0;
    if (d_->watchLimitMs == 0 || scriptsStopped_) {
        if (d_->watch)
            d_->watch->stop();
        return;
    }
    if (!d_->watch) {
        d_->watch = new QTimer(this);
        connect(d_->watch, &QTimer::timeout, this, &WebView::ProbeScripts);
    }
    d_->watch->start(std::clamp(d_->watchLimitMs / 4, 50, 1000));
    ProbeScripts();
}

void WebView::ProbeScripts()
{
    if (*d_->probe != 0) {
        if (d_->probeAge.elapsed() > d_->watchLimitMs)
            StopScripts();
        return;
    }
    static int serial = 0;
    const int probe = ++serial;
    *d_->probe = probe;
    d_->probeAge.start();
    // In a world of its own, so that nothing of the page's scripts is touched.
    d_->view->page()->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                                    [inFlight = d_->probe, probe](const QVariant&) {
                                        if (*inFlight == probe)
                                            *inFlight = 0;
                                    });
}

void WebView::StopScripts()
{
    scriptsStopped_ = true;
    d_->watch->stop();
    *d_->probe = 0;
    // A script that never ends cannot be asked to end, and the engine keeps the process that runs
    // it even once its page is gone: the view takes an empty page in the same colour, and the
    // engine's process of the old one is ended. Any other page in that process was held by the
    // same script. The engine reports the program's own process when it runs pages in it: that
    // one is never ended.
    d_->process.Follow();
    platform::ProcessHandle process = std::move(d_->process.handle);
    d_->process.Ended();
    const QColor background = d_->view->page()->backgroundColor();
    if (d_->channel)
        d_->view->page()->setWebChannel(nullptr);
    MakePage();
    d_->view->page()->setBackgroundColor(background);
    process.Signal(SIGKILL);
    loaded_ = false;
    loadOk_ = false;
    emit scriptsStopped(d_->watchLimitMs);
}

QImage WebView::Grab()
{
    if (width() < 1 || height() < 1)
        return {};
    // The engine's drawing is read back only from a shown view whose page has loaded: before
    // that (and while a page replaces it) the view has no frame of its own to give, and asking
    // its scene for one then has brought the program down on a loaded machine. The empty view
    // is white, as the engine shows it.
    if (!loaded_ || !isVisible()) {
        QImage blank(size(), QImage::Format_RGB32);
        blank.fill(Qt::white);
        return blank;
    }
    QImage picture = d_->view->grab().toImage();
    if (picture.isNull()) {
        picture = QImage(size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
    }
    return picture;
}

void WebView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (d_->stage)
        d_->stage->resize(event->size().expandedTo(QSize(1, 1)));
    d_->view->setGeometry(QRect(QPoint(0, 0), event->size()));
}

}  // namespace vln::web
