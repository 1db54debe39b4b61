#include "platform/web/OwnPorts.h"
#include "platform/web/WebSnapshot.h"
#include "platform/web/WebView.h"

#include "testsupport/env/ProcessTable.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/servers/HttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPalette>
#include <QThread>
#include <QWidget>
#include <QtEndian>

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <map>
#include <memory>

namespace {

QString WriteWebPageFixture(const QString& folder, const QString& name, const QByteArray& html)
{
    const QString path = folder + u'/' + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(html);
    return path;
}

// Two halves, red and blue, and content taller than the page (no scroll bar may show).
const QByteArray kTwoHalvesPage =
    "<html><body style='margin:0'>"
    "<div style='position:absolute;left:0;top:0;width:50%;height:100%;background:#ff0000'></div>"
    "<div style='position:absolute;left:50%;top:0;width:50%;height:100%;background:#0000ff'></div>"
    "<div style='height:5000px'></div></body></html>";

// A small view, shown though not on the screen.
void ShowOffScreen(vln::web::WebView& view)
{
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(120, 80);
    view.show();
}

// The page's title once it holds mark, as the pages below report what their scripts found; what
// it is when a minute has passed without it.
QString TitleOnceItHolds(vln::web::WebView& view, QChar mark)
{
    QString title;
    testsupport::WaitUntil(
        [&] {
            bool answered = false;
            view.RunScript(QStringLiteral("document.title"), [&](const QVariant& v) {
                title = v.toString();
                answered = true;
            });
            testsupport::WaitUntil([&] { return answered; }, 5000);
            return title.contains(mark);
        },
        60000);
    return title;
}

bool NearColour(QRgb pixel, QColor want)
{
    return std::abs(qRed(pixel) - want.red()) < 16 && std::abs(qGreen(pixel) - want.green()) < 16 &&
           std::abs(qBlue(pixel) - want.blue()) < 16;
}

TEST(WebSnapshotTest, DrawsALocalPageAtTheAskedSize)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("web"));
    const QString page = WriteWebPageFixture(folder, QStringLiteral("halves.html"), kTwoHalvesPage);
    const QImage picture = vln::web::SnapshotPage(page, QSize(200, 100), 60000);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(200, 100));
    EXPECT_TRUE(NearColour(picture.pixel(20, 50), Qt::red)) << std::hex << picture.pixel(20, 50);
    EXPECT_TRUE(NearColour(picture.pixel(180, 50), Qt::blue)) << std::hex << picture.pixel(180, 50);
    // No scroll bar at the right edge although the page is taller than the view.
    EXPECT_TRUE(NearColour(picture.pixel(198, 50), Qt::blue)) << std::hex << picture.pixel(198, 50);
}

TEST(WebSnapshotTest, MissingFileOrEmptySizeGivesNoPicture)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("web"));
    EXPECT_TRUE(vln::web::SnapshotPage(folder + QStringLiteral("/none.html"), QSize(100, 100), 5000).isNull());
    const QString page = WriteWebPageFixture(folder, QStringLiteral("p.html"), kTwoHalvesPage);
    EXPECT_TRUE(vln::web::SnapshotPage(page, QSize(0, 100), 5000).isNull());
}

TEST(WebViewTest, LocalSchemeAnswersTheViewsOwnRequests)
{
    vln::web::WebView view;
    ShowOffScreen(view);
    QStringList asked;
    view.SetLocalHandler([&](const QUrl& url) {
        asked << url.path();
        vln::web::LocalReply r;
        if (url.path() == QLatin1String("/page.html")) {
            r.found = true;
            r.mimeType = "text/html";
            r.data = "<html><body style='margin:0;background:#00ff00'><script>"
                     "var x = new XMLHttpRequest(); x.open('GET', 'answer?q=1', false); x.send();"
                     "window.answer = x.responseText;</script></body></html>";
        } else if (url.path() == QLatin1String("/answer")) {
            r.found = true;
            r.mimeType = "text/plain";
            r.data = "forty-two " + url.query().toUtf8();
        }
        return r;
    });
    view.Navigate(view.LocalBase().resolved(QUrl(QStringLiteral("page.html"))));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.IsLoaded(); }, 60000));
    EXPECT_TRUE(view.LoadOk());
    QVariant answer;
    bool done = false;
    view.RunScript(QStringLiteral("window.answer"), [&](const QVariant& v) {
        answer = v;
        done = true;
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return done; }, 10000));
    EXPECT_EQ(answer.toString(), QStringLiteral("forty-two q=1"));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("/page.html"), QStringLiteral("/answer")}));
}

// Another page, on a view of its own, names the first view's local addresses (here told it; the
// host is random) and the guessable ones by every way a page has: an image, a script, a frame,
// XMLHttpRequest and fetch(). None reaches the first view's handler, and the page's log holds one
// line for them all. The first view's page still reaches its own.
TEST(WebViewTest, LocalSchemeAnswersNoOtherPage)
{
    vln::web::WebView owner;
    ShowOffScreen(owner);
    QStringList asked;
    owner.SetLocalHandler([&](const QUrl& url) {
        asked << url.path();
        vln::web::LocalReply r;
        r.found = true;
        r.mimeType = url.path() == QLatin1String("/page.html") ? "text/html" : "text/plain";
        r.data = url.path() == QLatin1String("/page.html")
                     ? "<html><body><script>var x = new XMLHttpRequest(); x.open('GET', 'call?own', false); x.send();"
                       "document.title = 'own:' + x.responseText;</script></body></html>"
                     : QByteArray("answered");
        return r;
    });
    owner.Navigate(owner.LocalBase().resolved(QUrl(QStringLiteral("page.html"))));
    ASSERT_EQ(TitleOnceItHolds(owner, u':'), QStringLiteral("own:answered"));
    ASSERT_EQ(asked, (QStringList{QStringLiteral("/page.html"), QStringLiteral("/call")}));

    QStringList logged;
    vln::web::SetPageLog([&](const QString& line) { logged << line; });
    QByteArray bases = "'" + owner.LocalBase().toString().toUtf8() + "'";
    for (int i = 1; i <= 20; ++i)
        bases += ", 'vlnlocal://v" + QByteArray::number(i) + "/'";
    const QByteArray script =
        "var bases = [" + bases + "]; var pending = 0;"
        "function settle() { if (--pending === 0) document.title = 'done:' + bases.length; }"
        "bases.forEach(function (b) {"
        "  var u = b + 'call?' + encodeURIComponent('<invoke name=\"QUIT\"></invoke>');"
        "  try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send(); } catch (e) {}"
        "  pending += 2;"
        "  var i = new Image(); i.onload = i.onerror = settle; i.src = u + '&img';"
        "  var s = document.createElement('script'); s.onload = s.onerror = settle; s.src = u + '&script';"
        "  document.body.appendChild(s);"
        "  var f = document.createElement('iframe'); f.src = u + '&frame'; document.body.appendChild(f);"
        "  fetch(u + '&fetch').catch(function () {});"
        "});";
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("webpeer"));
    const QString local =
        WriteWebPageFixture(folder, QStringLiteral("peer.html"), "<html><body><script>" + script + "</script></body></html>");
    testsupport::HttpServer server;
    server.Serve("/peer.html", "<html><body><script>" + script + "</script></body></html>", "text/html");
    const struct {
        QString name;
        std::function<void(vln::web::WebView&)> open;
    } peers[] = {
        {local, [&](vln::web::WebView& v) { v.NavigateFile(local); }},
        {server.Url("/peer.html"), [&](vln::web::WebView& v) { v.Navigate(QUrl(server.Url("/peer.html"))); }},
    };
    for (const auto& peer : peers) {
        logged.clear();
        vln::web::WebView other;
        ShowOffScreen(other);
        peer.open(other);
        EXPECT_EQ(TitleOnceItHolds(other, u':'), QStringLiteral("done:21")) << peer.name.toStdString();
        // Frames ask once the script has ended.
        testsupport::WaitUntil([] { return false; }, 1000);
        EXPECT_EQ(asked.size(), 2) << asked.join(u' ').toStdString();
        // The engine keeps a page of the web from the local scheme itself: what it lets through
        // is told once.
        ASSERT_LE(logged.size(), 1) << logged.join(u'\n').toStdString();
        if (peer.name == local) {
            ASSERT_EQ(logged.size(), 1) << peer.name.toStdString();
        }
        for (const QString& line : logged)
            EXPECT_TRUE(line.startsWith(QStringLiteral("Web page \"%1\" may not reach the player's own pages: \"vlnlocal://")
                                            .arg(peer.name)))
                << line.toStdString();
    }
    vln::web::SetPageLog(nullptr);
}

// The engine's page processes that this test program started, with the processor time each has
// used so far (in clock ticks); a process that has ended (or is a zombie) is left out. The engine
// forks its page processes from a zygote process that it starts: they are this program's
// grandchildren (their command line is still the zygote's).
std::map<qint64, qint64> RendererTimes()
{
    const auto table = testsupport::ReadProcessTable();
    std::map<qint64, qint64> out;
    for (const auto& [pid, process] : table)
        if (!process.ended && table.count(process.parent) && table.at(process.parent).parent == ::getpid())
            out[pid] = process.ticks;
    return out;
}

// A script that never ends holds the page's thread: the watch stops it after its limit (the
// engine's process that ran it ends, the view answers scripts on a new page), and says so once.
// A page that is busy now and then, but never for the limit, is left alone.
TEST(WebViewTest, AScriptThatNeverEndsIsStoppedAfterTheLimitAndABusyPageIsNot)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("web"));
    const QString endless = WriteWebPageFixture(folder, QStringLiteral("endless.html"),
                                                "<html><body style='background:#ff00ff'><script>while (true) {}</script></body></html>");
    const QString busy = WriteWebPageFixture(
        folder, QStringLiteral("busy.html"),
        "<html><body><script>setInterval(function () { var t = Date.now(); while (Date.now() - t < 300) {} }, 400);"
        "</script></body></html>");
    // A shown view of the page, its scripts watched, and the limits of the stops it reported.
    struct tWatchedView {
        tWatchedView(const QString& page, int limitMs)
        {
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.resize(120, 80);
            view.show();
            QObject::connect(&view, &vln::web::WebView::scriptsStopped, [this](int limit) { stops << limit; });
            view.NavigateFile(page);
            view.WatchScripts(limitMs);
        }
        vln::web::WebView view;
        QList<int> stops;
    };
    {
        tWatchedView watched(busy, 3000);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return watched.view.IsLoaded(); }, 60000));
        testsupport::WaitUntil([] { return false; }, 8000);
        EXPECT_TRUE(watched.stops.isEmpty()) << "a page that lets the engine breathe goes on";
        EXPECT_FALSE(watched.view.ScriptsStopped());
    }
    QElapsedTimer clock;
    clock.start();
    tWatchedView watched(endless, 1500);
    vln::web::WebView& view = watched.view;
    const QList<int>& stops = watched.stops;
    // The process that runs the endless script is the one whose processor time grows the most,
    // twice running: on a loaded machine (a sanitizer build) another page's process starting up
    // can grow the most for a moment.
    qint64 spinning = 0;
    qint64 candidate = 0;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            const auto before = RendererTimes();
            QThread::msleep(300);
            qint64 most = 0;
            qint64 top = 0;
            for (const auto& [pid, ticks] : RendererTimes())
                if (before.count(pid) && ticks - before.at(pid) > most) {
                    most = ticks - before.at(pid);
                    top = pid;
                }
            if (top != 0 && top == candidate)
                spinning = top;
            candidate = top;
            return spinning != 0 || !stops.isEmpty();
        },
        60000));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !stops.isEmpty(); }, 60000));
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_EQ(stops, QList<int>{1500});
    EXPECT_TRUE(view.ScriptsStopped());
    if (spinning != 0) {
        EXPECT_TRUE(testsupport::WaitUntil([&] { return RendererTimes().count(spinning) == 0; }, 30000))
            << "the engine's process of the stopped page still runs: " << spinning;
    }
    // The view works again: a page loads and answers.
    view.NavigateFile(WriteWebPageFixture(folder, QStringLiteral("calm.html"), "<html><body>calm</body></html>"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.IsLoaded(); }, 60000));
    QVariant answer;
    view.RunScript(QStringLiteral("6 * 7"), [&](const QVariant& v) { answer = v; });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return answer.isValid(); }, 30000));
    EXPECT_EQ(answer.toInt(), 42);
    EXPECT_EQ(stops.size(), 1);
}

// A grab at any moment of a view's life is a picture of its size and never a crash: white (the
// empty view) before its page has loaded and once hidden, the page itself in between.
// A page held until drawn draws while the window it stands in is not shown yet, and that window
// shows the page in the view's place once shown; until the page has drawn, what lies under the
// view shows there, never the engine's empty white.
TEST(WebViewTest, APageHeldUntilDrawnDrawsBeforeItsWindowIsShown)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("web"));
    const QString page = WriteWebPageFixture(folder, QStringLiteral("halves.html"), kTwoHalvesPage);
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(200, 100);
    window.setAutoFillBackground(true);
    QPalette black = window.palette();
    black.setColor(QPalette::Window, Qt::black);
    window.setPalette(black);
    auto* view = new vln::web::WebView(&window);
    view->setGeometry(20, 10, 120, 80);
    view->HoldUntilDrawn();
    EXPECT_TRUE(view->HeldUntilDrawn());
    view->NavigateFile(page);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view->Drawn(); }, 60000));
    const QImage drawn = view->DrawnPicture();
    ASSERT_EQ(drawn.size(), QSize(120, 80));
    EXPECT_TRUE(NearColour(drawn.pixel(10, 40), Qt::red)) << std::hex << drawn.pixel(10, 40);
    EXPECT_TRUE(NearColour(drawn.pixel(110, 40), Qt::blue)) << std::hex << drawn.pixel(110, 40);
    window.show();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return NearColour(window.grab().toImage().pixel(30, 50), Qt::red); }, 10000))
        << std::hex << window.grab().toImage().pixel(30, 50);

    // Shown before its page has drawn, the view lets the window's own colour through.
    view->hide();
    auto* late = new vln::web::WebView(&window);
    late->setGeometry(20, 10, 120, 80);
    late->HoldUntilDrawn();
    late->show();
    late->raise();
    late->NavigateFile(page);
    EXPECT_EQ(window.grab().toImage().pixel(150, 50) & 0xFFFFFF, 0u);
    EXPECT_EQ(window.grab().toImage().pixel(100, 50) & 0xFFFFFF, 0u) << "the late page's place before it has drawn";
    ASSERT_TRUE(testsupport::WaitUntil([&] { return late->Drawn(); }, 60000));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return NearColour(window.grab().toImage().pixel(130, 50), Qt::blue); }, 10000))
        << std::hex << window.grab().toImage().pixel(130, 50);
}

TEST(WebViewTest, AGrabBeforeThePageIsReadyIsBlankNotACrash)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("web"));
    const QString page = WriteWebPageFixture(folder, QStringLiteral("halves.html"), kTwoHalvesPage);
    const QRgb white = qRgb(255, 255, 255);
    auto view = std::make_unique<vln::web::WebView>();
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(120, 80);
    QImage picture = view->Grab();
    ASSERT_EQ(picture.size(), QSize(120, 80));
    EXPECT_EQ(picture.pixel(10, 10), white);
    view->show();
    EXPECT_EQ(view->Grab().pixel(10, 10), white) << "shown, nothing loaded";
    view->NavigateFile(page);
    int grabs = 0;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            ++grabs;
            picture = view->Grab();
            EXPECT_EQ(picture.size(), QSize(120, 80));
            return view->IsLoaded();
        },
        60000));
    EXPECT_GT(grabs, 1);
    // Loaded, the page's own colours come.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return NearColour(view->Grab().pixel(10, 40), Qt::red); }, 30000))
        << std::hex << view->Grab().pixel(10, 40);
    view->resize(0, 0);
    EXPECT_TRUE(view->Grab().isNull());
    view->resize(120, 80);
    view->close();
    picture = view->Grab();
    ASSERT_EQ(picture.size(), QSize(120, 80)) << "closed";
    EXPECT_EQ(picture.pixel(10, 10), white);
}

// A local page reads its media folder's files by XMLHttpRequest and fetch(); the program folder's
// files, by name (also as a frame), by ".." or through a link, are refused, and each refusal of a
// file outside is a log line naming the page and the file.
TEST(WebViewTest, ALocalPageReadsItsFolderButNoFileOutsideIt)
{
    const QString home = testsupport::MakeTempFolder(QStringLiteral("webfiles"));
    const QString media = home + QStringLiteral("/media");
    QDir().mkpath(media);
    WriteWebPageFixture(home, QStringLiteral("secret.txt"), "SECRET");
    WriteWebPageFixture(media, QStringLiteral("inside.txt"), "INSIDE");
    QFile::link(home + QStringLiteral("/secret.txt"), media + QStringLiteral("/link.txt"));
    const QString page = WriteWebPageFixture(
        media, QStringLiteral("reader.html"),
        "<html><body><script>"
        "function get(u) { try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send();"
        "  return x.responseText.trim() || 'empty'; } catch (e) { return 'refused'; } }"
        "var r = [get('inside.txt'), get('../secret.txt'), get('" + QUrl::fromLocalFile(home).toString().toUtf8() +
            "/secret.txt'), get('link.txt')];"
        "var f = document.createElement('iframe'); f.src = '" + QUrl::fromLocalFile(home).toString().toUtf8() +
            "/framed.txt'; document.body.appendChild(f);"
        "fetch('inside.txt').then(a => a.text()).catch(() => 'refused').then(t => { r.push(t.trim());"
        "  return fetch('../secret.txt').then(a => a.text()).catch(() => 'refused'); })"
        ".then(t => { r.push(t.trim()); document.title = r.join(','); });"
        "</script></body></html>");
    QStringList logged;
    vln::web::SetPageLog([&](const QString& line) { logged << line; });
    vln::web::WebView view;
    ShowOffScreen(view);
    view.NavigateFile(page, media + u'/');
    const QString title = TitleOnceItHolds(view, u',');
    ASSERT_TRUE(title.contains(u',')) << title.toStdString();
    const QString framed = QStringLiteral("\"%1/framed.txt\" refused").arg(home);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return logged.join(u'\n').contains(framed); }, 10000)) << logged.join(u'\n').toStdString();
    vln::web::SetPageLog(nullptr);
    EXPECT_EQ(title, QStringLiteral("INSIDE,refused,refused,refused,INSIDE,refused"));
    const QString refusedLines = logged.join(u'\n');
    EXPECT_TRUE(refusedLines.contains(QStringLiteral("Web page \"%1\" may read only files under \"%2/\": \"%3/secret.txt\" refused")
                                          .arg(page, media, home)))
        << refusedLines.toStdString();
    EXPECT_TRUE(refusedLines.contains(QStringLiteral("\"%1/link.txt\" refused").arg(media))) << refusedLines.toStdString();
    EXPECT_FALSE(refusedLines.contains(QStringLiteral("inside.txt"))) << refusedLines.toStdString();
}

// A page named by a web address reaches no local file, whatever name it gives.
TEST(WebViewTest, APageNamedByAnAddressReadsNoLocalFile)
{
    const QString home = testsupport::MakeTempFolder(QStringLiteral("webaddress"));
    WriteWebPageFixture(home, QStringLiteral("secret.txt"), "SECRET");
    const QByteArray secret = QUrl::fromLocalFile(home + QStringLiteral("/secret.txt")).toString().toUtf8();
    testsupport::HttpServer server;
    server.Serve("/page.html",
                 "<html><body><script>var r = 'read';"
                 "try { var x = new XMLHttpRequest(); x.open('GET', '" + secret + "', false); x.send();"
                 "  if (x.responseText.indexOf('SECRET') < 0) r = 'refused'; } catch (e) { r = 'refused'; }"
                 "fetch('" + secret + "').then(a => a.text()).catch(() => '').then(t => {"
                 "  document.title = r + ',' + (t.indexOf('SECRET') < 0 ? 'refused' : 'read'); });"
                 "</script></body></html>",
                 "text/html");
    vln::web::WebView view;
    ShowOffScreen(view);
    view.NavigateFileOrAddress(server.Url("/page.html"), home);
    const QString title = TitleOnceItHolds(view, u',');
    ASSERT_TRUE(title.contains(u',')) << title.toStdString();
    EXPECT_EQ(title, QStringLiteral("refused,refused"));
}

// A page that allocates without end is stopped at a bound: script objects at the bound on the
// scripts' memory (the engine's process ends there), buffers outside the scripts' heap at the
// bound on the process (the view's watch ends it). Either way the view says so once, the log
// names the page, and the script watch takes the end for no busy script. Should a bound not hold, the test ends the process itself long before it takes the
// machine.
TEST(WebViewTest, APageThatAllocatesWithoutEndIsStoppedAtAMemoryBound)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("webmem"));
    const struct {
        const char* name;
        const char* allocation;
        const char* logged;
    } cases[] = {
        {"objects.html", "new Array(100000).fill(Math.random())", "a page's scripts may hold at most 512 MB"},
        {"buffers.html", "new Float64Array(1000000).fill(Math.random())", "past the bound of 1024 MB, and was ended"},
    };
    // The page's scripts are watched too, with a limit that a page busy allocating never reaches.
    constexpr int kWatchMs = 5000;
    for (const auto& c : cases) {
        const QString page = WriteWebPageFixture(
            folder, QString::fromLatin1(c.name),
            QByteArray("<html><body style='background:#00ff00'><script>var kept = [];"
                       "function grow() { for (var i = 0; i < 20; ++i) kept.push(") +
                c.allocation + "); setTimeout(grow, 0); } grow();</script></body></html>");
        QStringList logged;
        vln::web::SetPageLog([&](const QString& line) { logged << line; });
        vln::web::WebView view;
        ShowOffScreen(view);
        int ended = 0;
        QObject::connect(&view, &vln::web::WebView::pageEnded, [&] { ++ended; });
        QList<int> stops;
        QObject::connect(&view, &vln::web::WebView::scriptsStopped, [&](int limit) { stops << limit; });
        view.NavigateFile(page);
        view.WatchScripts(kWatchMs);
        constexpr qint64 kRunawayKB = 3LL * 1024 * 1024;
        qint64 mostKB = 0;
        bool runaway = false;
        const bool stopped = testsupport::WaitUntil(
            [&] {
                const auto table = testsupport::ReadProcessTable();
                for (const auto& [pid, times] : RendererTimes()) {
                    const auto it = table.find(pid);
                    if (it == table.end())
                        continue;
                    mostKB = std::max(mostKB, it->second.residentKB);
                    if (it->second.residentKB > kRunawayKB) {
                        runaway = true;
                        ::kill(pid_t(pid), SIGKILL);
                    }
                }
                return ended > 0;
            },
            120000, 20);
        // Its scripts ended with their process: the watch has no script left to stop.
        if (stopped)
            testsupport::WaitUntil([] { return false; }, 2 * kWatchMs);
        vln::web::SetPageLog(nullptr);
        ASSERT_TRUE(stopped) << c.name << ": most memory held " << mostKB << " kB";
        EXPECT_TRUE(stops.isEmpty()) << c.name << ": the script watch stopped a page whose process had ended";
        EXPECT_FALSE(runaway) << c.name << ": the page's process passed " << kRunawayKB << " kB";
        EXPECT_EQ(ended, 1) << c.name;
        const QString lines = logged.join(u'\n');
        EXPECT_TRUE(lines.contains(QStringLiteral("Web page \"%1\" stopped: the web engine's process that ran it").arg(page)) &&
                    lines.contains(QLatin1String(c.logged)))
            << lines.toStdString();
    }
}

// A fifth of a second of silence, 8-bit mono at 8000 Hz, as a WAV file.
QByteArray ShortWav()
{
    const QByteArray samples(1600, char(0x80));
    auto le32 = [](quint32 v) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(v, bytes.data());
        return bytes;
    };
    auto le16 = [](quint16 v) {
        QByteArray bytes(2, '\0');
        qToLittleEndian(v, bytes.data());
        return bytes;
    };
    return "RIFF" + le32(36 + quint32(samples.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(8000) +
           le16(1) + le16(8) + "data" + le32(quint32(samples.size())) + samples;
}

// A local page loads what it names on the web as a web server's page does: a picture, a script,
// a style sheet, a frame and a sound of another origin. Its scripts read another origin's text
// only where that origin allows it, and still read their own folder's files, by XMLHttpRequest
// and fetch().
TEST(WebViewTest, ALocalPageLoadsWhatItNamesOnTheWebAsABrowserDoes)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("webreach"));
    WriteWebPageFixture(folder, QStringLiteral("own.txt"), "OWN");
    testsupport::HttpServer web;
    web.Serve("/red.png", testsupport::PngOfColour(Qt::red, QSize(64, 64)), "image/png");
    web.Serve("/script.js", "window.remoteScript = 'ran';", "text/javascript");
    web.Serve("/style.css", "body { border-top: 7px solid rgb(1, 2, 3); }", "text/css");
    web.Serve("/frame.html", "<html><body>frame</body></html>", "text/html");
    web.Serve("/tone.wav", ShortWav(), "audio/wav");
    testsupport::HttpServer::Response shared;
    shared.body = "SHARED";
    shared.contentType = "text/plain";
    shared.headers = {{"Access-Control-Allow-Origin", "*"}};
    web.Serve("/shared.txt", shared);
    web.Serve("/private.txt", "PRIVATE", "text/plain");
    const QByteArray w = web.Url("").toUtf8();
    const QString page = WriteWebPageFixture(
        folder, QStringLiteral("reach.html"),
        "<html><head><link rel='stylesheet' href='" + w + "/style.css'></head>"
        "<body style='margin:0'><img id='pic' src='" + w + "/red.png' "
        "style='position:absolute;left:0;top:0;width:100%;height:100%'>"
        "<script src='" + w + "/script.js'></script>"
        "<script>"
        "function get(u) { try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send();"
        "  return x.responseText.trim() || 'empty'; } catch (e) { return 'refused'; } }"
        "function read(u) { return fetch(u).then(function (a) { return a.text(); })"
        "  .then(function (t) { return t.trim(); }, function () { return 'refused'; }); }"
        "var r = {};"
        "var frame = new Promise(function (done) { var f = document.createElement('iframe');"
        "  f.onload = function () { done('loaded'); }; f.src = '" + w + "/frame.html'; document.body.appendChild(f); });"
        "var sound = new Promise(function (done) { var a = new Audio();"
        "  a.oncanplaythrough = function () { done('ok'); }; a.onerror = function () { done('failed'); };"
        "  a.src = '" + w + "/tone.wav'; a.load(); });"
        "var loaded = new Promise(function (done) { window.addEventListener('load', done); });"
        "r.xhrShared = get('" + w + "/shared.txt'); r.xhrPrivate = get('" + w + "/private.txt'); r.own = get('own.txt');"
        "Promise.all([loaded, frame, sound, read('" + w + "/shared.txt'), read('" + w + "/private.txt'), read('own.txt')])"
        ".then(function (v) {"
        "  document.title = ['picture=' + document.getElementById('pic').naturalWidth, 'script=' + window.remoteScript,"
        "    'style=' + getComputedStyle(document.body).borderTopWidth, 'frame=' + v[1], 'sound=' + v[2],"
        "    'xhrShared=' + r.xhrShared, 'xhrPrivate=' + r.xhrPrivate, 'fetchShared=' + v[3], 'fetchPrivate=' + v[4],"
        "    'own=' + r.own, 'ownFetch=' + v[5]].join(';') + ';'; });"
        "</script></body></html>");
    vln::web::WebView view;
    ShowOffScreen(view);
    view.NavigateFile(page, folder);
    const QString title = TitleOnceItHolds(view, u';');
    EXPECT_EQ(title, QStringLiteral("picture=64;script=ran;style=7px;frame=loaded;sound=ok;xhrShared=SHARED;"
                                    "xhrPrivate=refused;fetchShared=SHARED;fetchPrivate=refused;own=OWN;ownFetch=OWN;"))
        << title.toStdString();
    // The remote picture is what the page shows.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return NearColour(view.Grab().pixel(60, 60), Qt::red); }, 10000))
        << std::hex << view.Grab().pixel(60, 60);
    for (const char* path : {"/red.png", "/script.js", "/style.css", "/frame.html", "/tone.wav"})
        EXPECT_GE(web.Requests(path), 1) << path;
}

// A page, local or of the web, reaches none of the programs' own ports on this machine by any way
// a page has (a picture, a script, a frame, XMLHttpRequest, fetch(), a beacon, a WebSocket, an
// event stream, a worker's requests), by any name of this machine, and starts no service worker
// (which would run on apart from it) and no shared worker. The same requests reach any other port;
// the log names the page and the port.
TEST(WebViewTest, NoPageReachesTheProgramsOwnPorts)
{
    testsupport::HttpServer own;
    testsupport::HttpServer web;
    vln::web::SetOwnPorts([port = own.Port()] { return QList<quint16>{port}; });
    const QByteArray ownPort = QByteArray::number(own.Port());
    const QByteArray script =
        "function knock(host, tag) { var b = 'http://' + host + '/' + tag;"
        "  new Image().src = b + '/picture';"
        "  var s = document.createElement('script'); s.src = b + '/script'; document.body.appendChild(s);"
        "  var f = document.createElement('iframe'); f.src = b + '/frame'; document.body.appendChild(f);"
        "  try { var x = new XMLHttpRequest(); x.open('GET', b + '/xhr'); x.send(); } catch (e) {}"
        "  fetch(b + '/fetch', {mode: 'no-cors'}).catch(function () {});"
        "  navigator.sendBeacon(b + '/beacon', 'x');"
        "  try { new WebSocket('ws://' + host + '/' + tag + '/socket'); } catch (e) {}"
        "  try { new EventSource(b + '/events'); } catch (e) {}"
        "  var w = 'fetch(\"' + b + '/worker\", {mode: \"no-cors\"}).catch(function () {});"
        "    try { new WebSocket(\"ws://' + host + '/' + tag + '/workersocket\"); } catch (e) {}';"
        "  new Worker(URL.createObjectURL(new Blob([w], {type: 'text/javascript'})));"
        "}"
        "var sw = navigator.serviceWorker ? navigator.serviceWorker.register('/sw.js').then(function () { return 'started'; },"
        "  function () { return 'refused'; }) : Promise.resolve('none');"
        "sw.then(function (v) {"
        "  knock('127.0.0.1:" + ownPort + "', 'own'); knock('localhost:" + ownPort + "', 'named');"
        "  knock('2130706433:" + ownPort + "', 'number');"
        "  knock('127.0.0.1:" + QByteArray::number(web.Port()) + "', 'web');"
        "  setTimeout(function () {"
        "  document.title = 'service=' + v + ';shared=' + typeof SharedWorker + ';'; }, 1000); });";
    web.Serve("/knock.html", "<html><body><script>" + script + "</script></body></html>", "text/html");
    web.Serve("/sw.js", "self.onfetch = function () {};", "text/javascript");
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("webports"));
    const QString local = WriteWebPageFixture(folder, QStringLiteral("knock.html"),
                                              "<html><body><script>" + script + "</script></body></html>");
    const QStringList ways{"picture", "script", "frame", "xhr", "fetch", "beacon", "socket", "events", "worker", "workersocket"};
    const struct {
        QString name;
        std::function<void(vln::web::WebView&)> open;
        bool askedForService;
    } pages[] = {
        // The engine refuses a local page a service worker itself.
        {local, [&](vln::web::WebView& v) { v.NavigateFile(local); }, false},
        // A page of this machine's web server is a secure page, which may ask for one.
        {web.Url("/knock.html"), [&](vln::web::WebView& v) { v.Navigate(QUrl(web.Url("/knock.html"))); }, true},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name.toStdString());
        QStringList logged;
        vln::web::SetPageLog([&](const QString& line) { logged << line; });
        vln::web::WebView view;
        ShowOffScreen(view);
        page.open(view);
        const QString title = TitleOnceItHolds(view, u';');
        EXPECT_EQ(title, QStringLiteral("service=refused;shared=undefined;")) << title.toStdString();
        // Every way reaches the web's port: the ways were taken.
        const bool allTaken = testsupport::WaitUntil(
            [&] { return std::all_of(ways.begin(), ways.end(), [&](const QString& way) {
                         return web.Requests(("/web/" + way).toUtf8()) > 0; }); },
            30000);
        for (const QString& way : ways) {
            EXPECT_GT(web.Requests(("/web/" + way).toUtf8()), 0) << way.toStdString();
            for (const char* tag : {"/own/", "/named/", "/number/"})
                EXPECT_EQ(own.Requests(tag + way.toUtf8()), 0) << tag << way.toStdString();
        }
        EXPECT_TRUE(allTaken);
        EXPECT_EQ(web.Requests("/sw.js"), 0);
        vln::web::SetPageLog(nullptr);
        const QString lines = logged.join(u'\n');
        EXPECT_TRUE(lines.contains(QStringLiteral("Web page \"%1\" may not reach port %2 of this machine, which the programs "
                                                  "use themselves: \"http://127.0.0.1:%2/own/")
                                       .arg(page.name)
                                       .arg(own.Port())))
            << lines.toStdString();
        EXPECT_EQ(lines.contains(QStringLiteral("Web page \"%1\" may not start a service worker: \"%2\" refused")
                                     .arg(page.name, web.Url("/sw.js"))),
                  page.askedForService)
            << lines.toStdString();
        EXPECT_LE(logged.size(), 21) << lines.toStdString();
    }
    vln::web::SetOwnPorts({});
}

}  // namespace
