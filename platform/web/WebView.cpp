#include "platform/web/WebView.h"

#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"
#include "platform/process/ProcessHandle.h"
#include "platform/web/LocalFileRule.h"
#include "platform/web/OwnPorts.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QLoggingCategory>
#include <QMimeDatabase>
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

// What each page was refused, told in the program's log: the first kToldRefusals lines of a page
// by name, then one line that more were refused, so that a page that asks in a loop cannot fill
// the log.
class RefusalLog {
public:
    static constexpr int kToldRefusals = 20;

    static RefusalLog& Instance()
    {
        static auto* log = new RefusalLog;
        return *log;
    }

    // The page starts afresh (shown again, or another page in its view).
    void Reset(const QString& pageName)
    {
        const std::lock_guard guard(lock_);
        counts_.remove(pageName);
    }

    void Tell(const QString& pageName, const QString& line)
    {
        int refused = 0;
        {
            const std::lock_guard guard(lock_);
            // Pages of a long run come and go: their counts go with them now and then.
            if (counts_.size() > 1000)
                counts_.clear();
            refused = ++counts_[pageName];
        }
        if (refused <= kToldRefusals)
            LogPageLine(line);
        else if (refused == kToldRefusals + 1)
            LogPageLine(QStringLiteral("Web page \"%1\": more requests refused, not logged one by one").arg(pageName));
    }

private:
    std::mutex lock_;
    QHash<QString, int> counts_;
};

// The name of the page a request comes from, for the log, by the address of the page on top: a
// local page's file by its view's host; any other page by its address.
std::mutex gPageNamesLock;
QHash<QString, QString> gPageNamesByHost;

QString PageNameOf(const QUrl& topUrl)
{
    {
        const std::lock_guard guard(gPageNamesLock);
        const auto it = gPageNamesByHost.constFind(topUrl.host());
        if (!topUrl.host().isEmpty() && it != gPageNamesByHost.constEnd())
            return it.value();
    }
    return topUrl.toString(QUrl::RemovePassword);
}

// Refuses every page's requests (its frames', its workers', any the engine makes for it) for the
// programs' own ports on this machine (OwnPorts), and service workers, which would run on outside
// any page and its rules. Installed on the profile: the engine asks it for requests of no page too.
class PortGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const bool worker = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker;
        if (!worker && !ReachesOwnPort(url))
            return;
        info.block(true);
        const QString pageName = PageNameOf(info.firstPartyUrl());
        const QString name = url.toString(QUrl::RemovePassword);
        RefusalLog::Instance().Tell(
            pageName, worker ? QStringLiteral("Web page \"%1\" may not start a service worker: \"%2\" refused").arg(pageName, name)
                             : QStringLiteral("Web page \"%1\" may not reach port %2 of this machine, which the programs use "
                                              "themselves: \"%3\" refused")
                                   .arg(pageName)
                                   .arg(WebPortOf(url))
                                   .arg(name));
    }
};

// Refuses a page's requests for files outside its folder (LocalFileRule), for the program's own
// resources, and for other views' local addresses, and says so in the log.
class FileGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void SetPage(const LocalFileRule& rule, const QString& pageName)
    {
        const std::lock_guard guard(lock_);
        rule_ = rule;
        pageName_ = pageName;
        localRefused_ = false;
        RefusalLog::Instance().Reset(pageName);
    }
    // The hosts of the local schemes that are the view's own.
    void SetHosts(const QString& localHost, const QString& pageHost)
    {
        const std::lock_guard guard(lock_);
        localHost_ = localHost;
        pageHost_ = pageHost;
    }
    LocalFileRule Rule()
    {
        const std::lock_guard guard(lock_);
        return rule_;
    }
    QString PageName()
    {
        const std::lock_guard guard(lock_);
        return pageName_;
    }

    // A file the page asked for that the rule refuses, by any way: logged.
    void TellRefused(const LocalFileRule& rule, const QString& pageName, const QString& name)
    {
        RefusalLog::Instance().Tell(
            pageName, rule.Folder().isEmpty()
                          ? QStringLiteral("Web page \"%1\" may read no local file: \"%2\" refused").arg(pageName, name)
                          : QStringLiteral("Web page \"%1\" may read only files under \"%2\": \"%3\" refused")
                                .arg(pageName, rule.Folder(), name));
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String(kLocalScheme) || scheme == QLatin1String(kPageScheme)) {
            RefuseOtherLocalHost(info);
            return;
        }
        if (scheme == QLatin1String("qrc")) {
            info.block(true);
            const QString pageName = PageName();
            RefusalLog::Instance().Tell(pageName, QStringLiteral("Web page \"%1\" may not read the program's own files: \"%2\" refused")
                                                      .arg(pageName, url.toString()));
            return;
        }
        if (scheme != QLatin1String("file"))
            return;
        const LocalFileRule rule = Rule();
        if (rule.Allows(url))
            return;
        info.block(true);
        TellRefused(rule, PageName(), LocalFileRule::FileName(url));
    }

private:
    // The local schemes answer each view's own page only: a page reaches its own view's hosts,
    // and another view's (a Flash movie's calls to the player, another page's files) never. The
    // first refusal of each page is logged.
    void RefuseOtherLocalHost(QWebEngineUrlRequestInfo& info)
    {
        const QUrl url = info.requestUrl();
        const bool pageScheme = url.scheme().compare(QLatin1String(kPageScheme), Qt::CaseInsensitive) == 0;
        QString pageName;
        bool told = true;
        {
            const std::lock_guard guard(lock_);
            const QString& own = pageScheme ? pageHost_ : localHost_;
            if (!own.isEmpty() && url.host() == own)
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
    QString pageHost_;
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

// One handler for the local schemes on the shared profile; requests are routed to their view by
// the URL's scheme and host, which each view makes its own.
using JobHandler = std::function<void(QWebEngineUrlRequestJob* job)>;

class SchemeRouter : public QWebEngineUrlSchemeHandler {
public:
    static QString Key(const QString& scheme, const QString& host) { return scheme.toLower() + u':' + host; }

    QHash<QString, JobHandler> byKey;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        const auto it = byKey.constFind(Key(url.scheme(), url.host()));
        if (it == byKey.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // Asked by the host's own page, or by the program (a navigation it starts names no page).
        // A request that another page started is refused, whatever its way there.
        const QUrl initiator = job->initiator();
        if (!initiator.isEmpty() &&
            (initiator.scheme().compare(url.scheme(), Qt::CaseInsensitive) != 0 || initiator.host() != url.host())) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // The handler may run program code that frees the page, and the job with it.
        QPointer<QWebEngineUrlRequestJob> guard(job);
        try {
            const JobHandler handler = it.value();
            handler(job);
        } catch (...) {
            if (guard)
                job->fail(QWebEngineUrlRequestJob::RequestFailed);
        }
    }
};

SchemeRouter* Router()
{
    static SchemeRouter* router = [] {
        auto* r = new SchemeRouter;
        r->setParent(qApp);
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        profile->installUrlSchemeHandler(kLocalScheme, r);
        profile->installUrlSchemeHandler(kPageScheme, r);
        profile->setUrlRequestInterceptor(new PortGuard(r));
        return r;
    }();
    return router;
}

// Answers a job with bytes the program made.
void ReplyWith(QWebEngineUrlRequestJob* job, const LocalReply& reply)
{
    if (!reply.found) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(reply.data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(reply.mimeType.isEmpty() ? QByteArrayLiteral("application/octet-stream") : reply.mimeType, buffer);
}

// Answers a local page's request for a file of its folder, read as it goes (a video is not
// read whole first). A file the folder's rule refuses (a link out of it) is logged as the guard
// logs one asked for by name.
void ReplyWithPageFile(QWebEngineUrlRequestJob* job, FileGuard* fileGuard)
{
    const LocalFileRule rule = fileGuard->Rule();
    const QString file = rule.FileAtUrlPath(job->requestUrl().path(QUrl::FullyDecoded));
    if (file.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (!rule.Allows(QUrl::fromLocalFile(file))) {
        fileGuard->TellRefused(rule, fileGuard->PageName(), file);
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    auto* device = new QFile(job);
    if (!platform::OpenRegularFile(file, *device)) {
        delete device;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // By the name first, as the engine takes a file's kind; by its first bytes when the name says
    // nothing.
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFileNameAndData(file, device);
    device->seek(0);
    job->reply(type.name().toUtf8(), device);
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

// The engine's fetch() reaches no scheme of the program's: a local page's fetch() of its own
// files goes by XMLHttpRequest, which does, and answers as fetch() answers. Requests of any other
// origin are the engine's own.
const char kPageFetchScript[] = R"(
(function () {
  if (location.protocol !== 'vlnpage:' || typeof window.fetch !== 'function') return;
  var engineFetch = window.fetch;
  function aborted() { return new DOMException('The user aborted a request.', 'AbortError'); }
  window.fetch = function (input, init) {
    var request;
    try { request = new Request(input, init); } catch (e) { return engineFetch.apply(this, arguments); }
    var target = new URL(request.url);
    if (target.protocol !== location.protocol || target.host !== location.host) return engineFetch.apply(this, arguments);
    var body = request.method === 'GET' || request.method === 'HEAD' ? Promise.resolve(null) : request.arrayBuffer();
    return body.then(function (data) {
      return new Promise(function (resolve, reject) {
        var x = new XMLHttpRequest();
        x.open(request.method, request.url);
        x.responseType = 'arraybuffer';
        request.headers.forEach(function (value, name) { try { x.setRequestHeader(name, value); } catch (e) {} });
        if (request.signal) {
          if (request.signal.aborted) { reject(aborted()); return; }
          request.signal.addEventListener('abort', function () { x.abort(); reject(aborted()); });
        }
        x.onload = function () {
          var headers = new Headers();
          x.getAllResponseHeaders().trim().split(/[\r\n]+/).forEach(function (line) {
            var colon = line.indexOf(':');
            if (colon > 0) headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
          });
          var status = x.status || 200;
          var empty = request.method === 'HEAD' || status === 204 || status === 304;
          var response = new Response(empty ? null : x.response, {status: status, statusText: x.statusText, headers: headers});
          try { Object.defineProperty(response, 'url', {value: x.responseURL || request.url}); } catch (e) {}
          resolve(response);
        };
        x.onerror = x.ontimeout = function () { reject(new TypeError('Failed to fetch')); };
        x.send(data);
      });
    });
  };
})();
)";

// A script that the engine runs in each document of the page (and of its frames, with subFrames).
void InsertScript(QWebEnginePage* page, const QString& name, const QString& source,
                  QWebEngineScript::InjectionPoint point, quint32 world, bool subFrames)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    script.setWorldId(world);
    script.setRunsOnSubFrames(subFrames);
    page->scripts().insert(script);
}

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
    // A shared worker runs apart from every page: the engine asks no guard for its connections,
    // so that it could reach any port of this machine. Pages have no shared workers.
    const QByteArray disabled = "--disable-blink-features=";
    if (const qsizetype at = flags.indexOf(disabled); at >= 0) {
        if (!flags.contains("SharedWorker"))
            flags.insert(at + disabled.size(), "SharedWorker,");
    } else {
        AppendChromiumFlag(flags, "--disable-blink-features=SharedWorker");
    }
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
    // Local pages are pages of an origin of their own, as pages of a web server are: the engine
    // loads what they name on the web, and their scripts read across origins under the web's
    // rules. Secure, as a local file is, so that they may use what secure pages may; allowed to
    // name local files, which their view's guard answers by the folder's rule.
    QWebEngineUrlScheme page(kPageScheme);
    page.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    page.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(page);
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
    // The host of the view's local pages.
    QString pageHost;
    PageProcess process;
    bool routed = false;
    bool pageRouted = false;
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
    // How far the page has drawn (kNotDrawn, kDocumentDrawn, kLoadDrawn), as it last answered;
    // the serial of the load watched, so that an answer about an earlier one is dropped.
    int framesRun = 0;
    int frameSerial = 0;
    bool frameAsked = false;
    QElapsedTimer sinceFramesRun;
};

namespace {

// How far a held page has drawn: its document (once parsed) has run two animation frames, or the
// page with everything it loads (pictures, frames) has.
constexpr int kNotDrawn = 0;
constexpr int kDocumentDrawn = 1;
constexpr int kLoadDrawn = 2;

// A held page whose document has drawn waits this long more for the rest of its load (its
// pictures, mostly) before it comes in without it: a page of many frames, or of a slow server's
// pictures, keeps no page change waiting for the whole of its load.
constexpr qint64 kLoadAfterDocumentMs = 500;

// Marks the document drawn in the world of the program's scripts, where no page script sees it.
const char kDocumentDrawnScript[] =
    "requestAnimationFrame(() => requestAnimationFrame(() => { window.__vlnDrawn = Math.max(window.__vlnDrawn || 0, 1); }));";

}  // namespace

WebView::WebView(QWidget* parent) : QWidget(parent), d_(std::make_unique<Impl>())
{
    InitWebEngine();
    // The profile's handlers and its guard are in place before the first page loads.
    Router();
    d_->host = NewLocalHost();
    d_->pageHost = NewLocalHost();
    d_->view = new QWebEngineView(this);
    d_->view->setContextMenuPolicy(Qt::NoContextMenu);
    d_->view->setGeometry(rect());
    d_->fileGuard = new FileGuard(this);
    d_->fileGuard->SetHosts(d_->host, d_->pageHost);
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
                // In a world of its own, so that nothing of the page's scripts is touched.
                d_->view->page()->runJavaScript(
                    QStringLiteral("requestAnimationFrame(() => requestAnimationFrame(() => { window.__vlnDrawn = %1; })); 0").arg(kLoadDrawn),
                    QWebEngineScript::ApplicationWorld);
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
        // A held page is watched from the start of its load: it may draw long before the load ends.
        if (d_->stage && !drawn_) {
            ++d_->frameSerial;
            d_->framesRun = kNotDrawn;
            d_->frameAsked = false;
            WatchFirstFrame();
        }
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
    InsertScript(d_->view->page(), QStringLiteral("vlndocumentdrawn"), QString::fromLatin1(kDocumentDrawnScript),
                 QWebEngineScript::DocumentReady, QWebEngineScript::ApplicationWorld, false);
}

void WebView::WatchFirstFrame()
{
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
    if (!d_->frameAsked) {
        d_->frameAsked = true;
        // The answer may come once the view has gone. The empty document before the page's own
        // has drawn nothing of it.
        d_->view->page()->runJavaScript(
            QStringLiteral("location.href === 'about:blank' ? 0 : (window.__vlnDrawn || 0)"), QWebEngineScript::ApplicationWorld,
            [serial = d_->frameSerial, asked = QPointer<WebView>(this)](const QVariant& v) {
                if (!asked || serial != asked->d_->frameSerial)
                    return;
                Impl& d = *asked->d_;
                d.frameAsked = false;
                const int before = d.framesRun;
                d.framesRun = std::max(before, v.toInt());
                if (before == kNotDrawn && d.framesRun != kNotDrawn)
                    d.sinceFramesRun.start();
            });
    }
    const bool documentLongDrawn = d_->framesRun == kDocumentDrawn && d_->sinceFramesRun.elapsed() >= kLoadAfterDocumentMs;
    if (d_->framesRun != kLoadDrawn && !documentLongDrawn)
        return;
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
    // A page that failed to load is never taken in; one drawn while it still loads is.
    if (!d_->stage || !drawn_ || (loaded_ && !loadOk_))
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
    InsertScript(page, QStringLiteral("vlnpagefetch"), QString::fromLatin1(kPageFetchScript), QWebEngineScript::DocumentCreation,
                 QWebEngineScript::MainWorld, true);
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
        Router()->byKey.remove(SchemeRouter::Key(QLatin1String(kLocalScheme), d_->host));
    if (d_->pageRouted) {
        Router()->byKey.remove(SchemeRouter::Key(QLatin1String(kPageScheme), d_->pageHost));
        const std::lock_guard guard(gPageNamesLock);
        gPageNamesByHost.remove(d_->pageHost);
    }
}

void WebView::SetLocalHandler(LocalSchemeHandler handler)
{
    Router()->byKey.insert(SchemeRouter::Key(QLatin1String(kLocalScheme), d_->host),
                           [handler = std::move(handler)](QWebEngineUrlRequestJob* job) {
                               // The handler may run program code that frees the page, and the job with it.
                               QPointer<QWebEngineUrlRequestJob> alive(job);
                               LocalReply reply;
                               try {
                                   reply = handler(job->requestUrl());
                               } catch (...) {
                                   reply.found = false;
                               }
                               if (alive)
                                   ReplyWith(job, reply);
                           });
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
    InsertScript(d_->view->page(), name, source, QWebEngineScript::DocumentCreation, QWebEngineScript::MainWorld, false);
}

void WebView::SetBackgroundColour(const QColor& colour)
{
    d_->view->page()->setBackgroundColor(colour);
}

void WebView::Navigate(const QUrl& url)
{
    d_->pageName = url.toString(QUrl::RemovePassword);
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
    // A web archive (a page with everything it shows in one file) opens only as a local file.
    const QString suffix = QFileInfo(rule.PageFile()).suffix().toLower();
    if (suffix == QLatin1String("mht") || suffix == QLatin1String("mhtml") || rule.PageUrlPath().isEmpty()) {
        d_->view->setUrl(QUrl::fromLocalFile(rule.PageFile()));
        return;
    }
    if (!d_->pageRouted) {
        FileGuard* fileGuard = d_->fileGuard;
        Router()->byKey.insert(SchemeRouter::Key(QLatin1String(kPageScheme), d_->pageHost),
                               [fileGuard](QWebEngineUrlRequestJob* job) { ReplyWithPageFile(job, fileGuard); });
        d_->pageRouted = true;
    }
    {
        const std::lock_guard guard(gPageNamesLock);
        gPageNamesByHost.insert(d_->pageHost, d_->pageName);
    }
    QUrl url;
    url.setScheme(QLatin1String(kPageScheme));
    url.setHost(d_->pageHost);
    url.setPath(rule.PageUrlPath(), QUrl::DecodedMode);
    d_->view->setUrl(url);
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
