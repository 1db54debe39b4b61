#pragma once
// A local web page in a widget: the one place that knows the browser engine, so that no other
// folder includes its headers. Pages are shown the way signage needs them: no context menu, no
// scroll bars, no error pages, and images, video and sound allowed without a click. No page, of
// any view, reaches the programs' own ports on this machine (OwnPorts).
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

namespace vln::web {

// Prepares the engine's process-wide options (sandbox, GPU, the bound on a page's script memory)
// once, before the first page exists.
void InitWebEngine();

// A page that allocates without end is stopped instead of taking the machine (the program's own
// memory limit does not count the engine's processes): the scripts of a page may hold at most
// kPageScriptMemoryMB, which the engine keeps itself, and an engine's process that runs pages
// at most kPageProcessMemoryMB in all (buffers of pictures and sound outside the scripts' heap
// included), which the views watch; a process past it is ended.
inline constexpr int kPageScriptMemoryMB = 512;
inline constexpr int kPageProcessMemoryMB = 1024;

// The program's log for what a page was refused or stopped for (a file outside its folder, the
// memory bound); standard error while none is set. Lines come on the GUI thread.
using PageLogHandler = std::function<void(const QString& line)>;
void SetPageLog(PageLogHandler handler);

// The local scheme ("vlnlocal://<view's host>/...") answered by the program. Pages reach it by
// navigation, script and image sources and XMLHttpRequest (the engine's fetch() does not reach
// such schemes). Each view's host is random, and only the view's own page reaches it: a request
// of another page (or started by one) is refused, and logged once for that page.
inline constexpr char kLocalScheme[] = "vlnlocal";
// The scheme of local pages ("vlnpage://<view's host>/<the page's path under its folder>"): each
// page is an origin of its own, as a web server's page is, whose files its view answers by the
// folder's rule (LocalFileRule). Only the view's own page reaches its host.
inline constexpr char kPageScheme[] = "vlnpage";
struct LocalReply {
    QByteArray data;
    QByteArray mimeType;
    bool found = false;
};
using LocalSchemeHandler = std::function<LocalReply(const QUrl& url)>;

class WebView : public QWidget {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    // Answers the local scheme's requests for this view's host.
    void SetLocalHandler(LocalSchemeHandler handler);
    // The base of this view's local URLs: "vlnlocal://<host>/".
    QUrl LocalBase() const;
    // Objects reachable from the page's script as channel objects ("qt.webChannelTransport";
    // the page gets the channel's client script before its own scripts run).
    void Publish(const QString& name, QObject* object);
    // A script run in every page before its own scripts.
    void AddStartScript(const QString& name, const QString& source);

    // The colour the view shows where the page has not drawn (yet): the engine's is white.
    void SetBackgroundColour(const QColor& colour);

    // Keeps the page out of sight until it has drawn. The engine draws nothing in a window that
    // is not shown, and shows its empty white until the page's first frame: so the page draws in
    // a window of its own that never comes on screen, and the view takes it in only once it is
    // drawn. Until then the view shows whatever lies beneath it. A page that fails to load is
    // never taken in. Call before the first navigation.
    void HoldUntilDrawn();
    bool HeldUntilDrawn() const { return held_; }
    // The page held until drawn has drawn (or failed to load): it shows as soon as the view does.
    bool Drawn() const { return drawn_; }
    // The page's first frame as drawn, at the view's size; null until then, and for a page that
    // failed to load.
    QImage DrawnPicture() const { return drawnPicture_; }

    // A page named by an address (or the program's own local scheme): it reads no local file.
    void Navigate(const QUrl& url);
    // A local page played from folder: it reads files under folder when it lies there itself, else
    // under its own folder, and no other local file (LocalFileRule); each name refused is logged.
    // It is served from the page scheme, so that it loads what it names on the web as a browser
    // loads a web server's page, and its scripts read across origins under the web's rules. A web
    // archive (".mht") opens as a local file and reads nothing from the web.
    void NavigateFile(const QString& path, const QString& folder = {});
    // A page that data names, after the stored-name rule (platform::ResolveMediaName): an address
    // as it stands, a path as a local file played from folder.
    void NavigateFileOrAddress(const QString& fileOrAddress, const QString& folder = {});
    QUrl Url() const;
    bool IsLoaded() const { return loaded_; }
    bool LoadOk() const { return loadOk_; }

    // Runs a script in the page; the callback (optional) receives its result on this thread.
    void RunScript(const QString& script, std::function<void(const QVariant&)> done = {});

    // Watches the page's scripts from now on: when the page answers no call for longer than
    // limitMs (a script that never ends holds the engine's page thread), the page is dropped,
    // which stops its script, and scriptsStopped() is emitted; the view stays empty then.
    // 0 ends the watch.
    void WatchScripts(int limitMs);
    // The page's scripts were stopped by the watch.
    bool ScriptsStopped() const { return scriptsStopped_; }

    // What the page shows now, at the view's size; white (the empty view) while the view is
    // hidden or its page has not loaded, null when the view has no area.
    QImage Grab();

signals:
    void loadFinished(bool ok);
    // The page held until drawn has drawn (or failed to load).
    void drawn();
    // A script of the page kept it busy past the watch's limit and has been stopped.
    void scriptsStopped(int limitMs);
    // The engine's process that ran the page ended under it (past the bound on its scripts'
    // memory, or by a fault); logged with the page's name. The view shows nothing more of it.
    void pageEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void MakePage();
    void WatchFirstFrame();
    void CheckFirstFrame();
    void TakeInDrawnPage();
    void ProbeScripts();
    void StopScripts();

    struct Impl;
    std::unique_ptr<Impl> d_;
    bool loaded_ = false;
    bool loadOk_ = false;
    bool scriptsStopped_ = false;
    bool held_ = false;
    bool drawn_ = false;
    QImage drawnPicture_;
};

}  // namespace vln::web
