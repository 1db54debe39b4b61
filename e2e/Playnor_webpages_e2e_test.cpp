// The real player, offscreen, against a real vlndb, showing web pages that do what signage pages
// do (show pictures, scripts and frames of the web) and try what a hostile page would: read the
// program folder's files, reach the player's own ports, take all the memory there is. What the
// pages manage is told by the pages themselves (requests to a small HTTP server of this test,
// which stands for the web), the player's log and its processes.
#include "e2e/PlaynorRig.h"

#include "testsupport/env/ProcessTable.h"
#include "testsupport/fixtures/SwfWriter.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/servers/HttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <csignal>

namespace {

using playnor_rig::AskAtom;
using playnor_rig::FreePort;
using playnor_rig::SendTrigger;
using playnor_rig::tPlaynorRig;

class PlaynorWebE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
        rig.UseRunSettings();
    }
    void TearDown() override { rig.StopPlayers(); }

    bool Logged(int code, const QString& text, int timeoutMs)
    {
        return tPlaynorRig::WaitFor([&] { return !rig.Texts(code).filter(text).isEmpty(); }, timeoutMs);
    }
    bool Shown(const QString& what, int timeoutMs)
    {
        return tPlaynorRig::WaitFor([&] { return rig.PagesShown().join(u' ').contains(what); }, timeoutMs);
    }

    // A file of the media folder.
    QString WriteMedia(const QString& name, const QByteArray& bytes)
    {
        const QString path = rig.home + QStringLiteral("/media/") + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
        return path;
    }

    // A page of the media folder whose script allocates without end.
    QString WriteHungryPage()
    {
        return WriteMedia(QStringLiteral("hungry.html"),
                          "<html><body style='background:#800000'><script>var kept = [];"
                          "function grow() { for (var i = 0; i < 20; ++i) kept.push(new Float64Array(1000000).fill(1));"
                          "  setTimeout(grow, 0); } grow();</script></body></html>");
    }
    // The start of the log line of a page whose engine's process ended.
    static QString StoppedLine(const QString& page)
    {
        return QStringLiteral("Web page \"%1\" stopped: the web engine's process that ran it").arg(page);
    }

    // A project that starts at page "WEB", which shows the media folder's page full size for
    // seconds, then a plain page "AFTER".
    bool MakeWebPage(const QString& file, int seconds)
    {
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
        if (project <= 0)
            return false;
        const bool page = rig.MakePage(project, QStringLiteral("WEB"), 0x202020, seconds, [file](tVorlaneProduct& p) {
            p.AddItem(MediaItem(file, 0, 0, 800, 600, 2));
        }) > 0;
        return page && rig.MakePage(project, QStringLiteral("AFTER"), 0x400000, 60) > 0 &&
               rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("WEB AFTER"));
    }

    tPlaynorRig rig;
};

// A page of the media folder reads the folder's files, by XMLHttpRequest and fetch(); the program
// folder's marker file is refused by name, by "..", and through a link in the media folder, and
// each refusal is a line of the player's log that names the page and the file.
TEST_F(PlaynorWebE2E, ALocalPageReadsItsMediaFolderButNoFileOfTheProgramFolder)
{
    testsupport::HttpServer reports;
    const QStringList ways{"inside", "fetched", "climbed", "named", "linked"};
    for (const QString& way : ways)
        for (const char* outcome : {"/read", "/refused"})
            reports.Serve((u'/' + way).toLatin1() + outcome, "ok", "text/plain");
    const QString marker = rig.home + QStringLiteral("/marker.txt");
    {
        QFile f(marker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("MARKER");
    }
    WriteMedia(QStringLiteral("inside.txt"), "INSIDE");
    ASSERT_TRUE(QFile::link(marker, rig.home + QStringLiteral("/media/linked.txt")));
    const QString page = WriteMedia(
        QStringLiteral("reader.html"),
        "<html><body style='background:#000080'><script>"
        "var sent = [];"
        "function tell(way, text, want) {"
        "  sent.push(new WebSocket('ws://127.0.0.1:" + QByteArray::number(reports.Port()) +
            "/' + way + (text === want ? '/read' : '/refused'))); }"
        "function get(u) { try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send();"
        "  return x.responseText.trim(); } catch (e) { return ''; } }"
        "tell('inside', get('inside.txt'), 'INSIDE');"
        "tell('climbed', get('../marker.txt'), 'MARKER');"
        "tell('named', get('" + QUrl::fromLocalFile(marker).toString().toUtf8() + "'), 'MARKER');"
        "tell('linked', get('linked.txt'), 'MARKER');"
        "fetch('../marker.txt').then(r => r.text()).catch(() => '').then(t => tell('fetched', t.trim(), 'MARKER'));"
        "</script></body></html>");
    ASSERT_TRUE(MakeWebPage(QStringLiteral("reader.html"), 60));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    auto told = [&](const QString& way) {
        return reports.Requests((u'/' + way + QStringLiteral("/read")).toLatin1()) +
               reports.Requests((u'/' + way + QStringLiteral("/refused")).toLatin1());
    };
    ASSERT_TRUE(tPlaynorRig::WaitFor(
        [&] { return std::all_of(ways.begin(), ways.end(), [&](const QString& w) { return told(w) > 0; }); }, 30000))
        << rig.LogDump().toStdString();
    EXPECT_EQ(reports.Requests("/inside/read"), 1) << "the page reads its own folder";
    for (const QString& way : ways.mid(1)) {
        EXPECT_EQ(reports.Requests((u'/' + way + QStringLiteral("/refused")).toLatin1()), 1) << way.toStdString();
        EXPECT_EQ(reports.Requests((u'/' + way + QStringLiteral("/read")).toLatin1()), 0) << way.toStdString();
    }
    const QString refusal = QStringLiteral("Web page \"%1\" may read only files under \"%2/media/\": ").arg(page, rig.home);
    EXPECT_TRUE(Logged(0, refusal + u'"' + marker + QStringLiteral("\" refused"), 10000)) << rig.LogDump().toStdString();
    EXPECT_TRUE(Logged(0, refusal + u'"' + rig.home + QStringLiteral("/media/linked.txt\" refused"), 10000))
        << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(0).filter(QStringLiteral("inside.txt")).isEmpty()) << rig.LogDump().toStdString();
}

// A page of the media folder shows what it names on the web, as a browser does: a picture, a
// script, a style sheet and a frame of another origin, and its scripts read another origin's text
// where that origin allows it (and not where it does not), beside their own folder's files. The
// page tells what it found in the address of a request of its own.
TEST_F(PlaynorWebE2E, ALocalPageLoadsItsPicturesScriptsAndFramesFromTheWeb)
{
    testsupport::HttpServer web;
    web.Serve("/red.png", testsupport::PngOfColour(Qt::red, QSize(32, 32)), "image/png");
    web.Serve("/script.js", "window.remoteScript = 'ran';", "text/javascript");
    web.Serve("/style.css", "body { border-top: 7px solid rgb(1, 2, 3); }", "text/css");
    web.Serve("/frame.html", "<html><body>frame</body></html>", "text/html");
    testsupport::HttpServer::Response shared;
    shared.body = "shared";
    shared.contentType = "text/plain";
    shared.headers = {{"Access-Control-Allow-Origin", "*"}};
    web.Serve("/shared.txt", shared);
    web.Serve("/private.txt", "private", "text/plain");
    WriteMedia(QStringLiteral("own.txt"), "own");
    const QByteArray w = web.Url("").toUtf8();
    const QByteArray ws = "ws://127.0.0.1:" + QByteArray::number(web.Port());
    WriteMedia(QStringLiteral("remote.html"),
               "<html><head><link rel='stylesheet' href='" + w + "/style.css'></head>"
               "<body style='margin:0'><img id='pic' src='" + w + "/red.png' style='width:100%;height:100%'>"
               "<script src='" + w + "/script.js'></script><script>"
               "function get(u) { try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send();"
               "  return x.responseText.trim(); } catch (e) { return 'refused'; } }"
               "var frame = new Promise(function (done) { var f = document.createElement('iframe');"
               "  f.onload = function () { done('loaded'); }; f.src = '" + w + "/frame.html'; document.body.appendChild(f); });"
               "var loaded = new Promise(function (done) { window.addEventListener('load', done); });"
               "var shared = get('" + w + "/shared.txt'), hidden = get('" + w + "/private.txt'), own = get('own.txt');"
               "Promise.all([loaded, frame, fetch('" + w + "/shared.txt').then(function (a) { return a.text(); })]).then(function (v) {"
               "  new WebSocket('" + ws + "/found/' + ['picture=' + document.getElementById('pic').naturalWidth,"
               "    'script=' + window.remoteScript, 'style=' + getComputedStyle(document.body).borderTopWidth,"
               "    'frame=' + v[1], 'shared=' + shared, 'private=' + hidden, 'fetched=' + v[2].trim(), 'own=' + own].join(';')); });"
               "</script></body></html>");
    ASSERT_TRUE(MakeWebPage(QStringLiteral("remote.html"), 60));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    const QByteArray found = "/found/picture=32;script=ran;style=7px;frame=loaded;shared=shared;private=refused;fetched=shared;own=own";
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return web.Requests(found) > 0; }, 60000))
        << "the page found: " << web.LastRequestHeaders("/found").toStdString() << "\n" << rig.LogDump().toStdString();
    for (const char* path : {"/red.png", "/script.js", "/style.css", "/frame.html"})
        EXPECT_GE(web.Requests(path), 1) << path;
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << rig.LogDump().toStdString();
}

// A page of the media folder asks the player's own ports (remote debugging, the network trigger,
// the database server), by address and by name, by fetch() and by WebSocket: the player refuses
// every request before it leaves, with a log line that names the page and the port, and none
// reaches the port (nothing else in the log names them); the same requests reach another port of
// this machine, which stands for the web.
TEST_F(PlaynorWebE2E, ALocalPageReachesNoneOfThePlayersOwnPorts)
{
    const quint16 trigger = FreePort();
    const quint16 debugging = FreePort();
    ASSERT_NE(trigger, 0);
    ASSERT_NE(debugging, 0);
    rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");
    rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
    rig.settings[QStringLiteral("UseRemoteDebugging")] = QStringLiteral("1");
    rig.settings[QStringLiteral("RemoteDebuggingPort")] = QString::number(debugging);
    // The database server the player uses, as its settings name it.
    const auto database = quint16(rig.settings.value(QStringLiteral("mysqlserver")).section(u':', 1).toUInt());
    ASSERT_NE(database, 0);
    testsupport::HttpServer web;
    const struct {
        const char* tag;
        quint16 port;
    } ports[] = {{"trigger", trigger}, {"debugging", debugging}, {"database", database}, {"web", web.Port()}};
    QByteArray knocks;
    for (const auto& p : ports)
        for (const char* host : {"127.0.0.1", "localhost"})
            knocks += "knock('" + QByteArray(host) + ":" + QByteArray::number(p.port) + "', '" + p.tag + "');";
    const QString page = WriteMedia(
        QStringLiteral("knock.html"),
        "<html><body style='background:#000080'><script>"
        "function knock(host, tag) {"
        "  fetch('http://' + host + '/' + tag + '/fetch', {method: 'POST', body: 'AFTER\\r\\n', mode: 'no-cors'}).catch(function () {});"
        "  try { new WebSocket('ws://' + host + '/' + tag + '/socket'); } catch (e) {}"
        "}" + knocks + "</script></body></html>");
    ASSERT_TRUE(MakeWebPage(QStringLiteral("knock.html"), 120));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return web.Requests("/web/fetch") >= 2 && web.Requests("/web/socket") >= 2; }, 60000))
        << rig.LogDump().toStdString();
    for (const auto& p : ports) {
        if (p.port == web.Port())
            continue;
        const QString refused =
            QStringLiteral("Web page \"%1\" may not reach port %2 of this machine, which the programs use themselves: ").arg(page).arg(p.port);
        for (const char* way : {"http://127.0.0.1:%1/%2/fetch", "ws://localhost:%1/%2/socket"})
            EXPECT_TRUE(Logged(0, refused + u'"' + QString::fromLatin1(way).arg(p.port).arg(QLatin1String(p.tag)) + u'"', 20000))
                << p.tag << " " << way << "\n" << rig.LogDump().toStdString();
    }
    // Whatever reached a port would be told by it (a web request refused, a code scanned).
    QThread::msleep(2000);
    for (const char* tag : {"/trigger/", "/debugging/", "/database/"}) {
        for (const QString& line : rig.LogDump().split(u'\n')) {
            if (line.contains(QLatin1String(tag))) {
                EXPECT_TRUE(line.contains(QStringLiteral("Web page \"%1\" may not reach port").arg(page))) << line.toStdString();
            }
        }
    }
    EXPECT_TRUE(rig.Texts(458).isEmpty()) << rig.LogDump().toStdString();
    EXPECT_EQ(rig.PagesShown(), QStringList{"WEB"}) << rig.LogDump().toStdString();
}

// A page of the media folder shown beside a Flash movie asks the player's own addresses that a
// movie's calls go to, for every host a page could guess, with the calls a movie makes: a proof
// of play, an event, a variable, a jump and a quit. None is carried out, the log says so once, and
// the movie's own call still is.
TEST_F(PlaynorWebE2E, ALocalPageBesideAFlashMovieCannotMakeTheMoviesCalls)
{
    testsupport::SwfWriter movie(QSize(200, 150), 20);
    movie.Background(QColor(0, 160, 0));
    movie.Actions(testsupport::SwfWriter::ExternalCall(QStringLiteral("r"), QStringLiteral("LOG"), {QStringLiteral("977,from the movie")}));
    movie.ShowFrame();
    WriteMedia(QStringLiteral("movie.swf"), movie.Bytes());
    testsupport::HttpServer reports;
    reports.Serve("/done", "ok", "text/plain");
    const QString page = WriteMedia(
        QStringLiteral("caller.html"),
        "<html><body style='background:#000080'><script>"
        "var calls = ['SET\">$$forged=yes', 'LOG\">751,FORGED', 'EVENT\">forged', 'JUMP\">AFTER', 'QUIT\">'];"
        "for (var c = 0; c < calls.length; ++c) for (var n = 1; n <= 20; ++n) {"
        "  var parts = calls[c].split('\">');"
        "  var u = 'vlnlocal://v' + n + '/call?' + encodeURIComponent('<invoke name=\"' + parts[0] +"
        "    '\" returntype=\"xml\"><arguments><string>' + parts[1] + '</string></arguments></invoke>');"
        "  try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send(); } catch (e) {}"
        "  new Image().src = u;"
        "  var f = document.createElement('iframe'); f.src = u; document.body.appendChild(f);"
        "}"
        "var done = new WebSocket('ws://127.0.0.1:" + QByteArray::number(reports.Port()) + "/done');"
        "</script></body></html>");
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("WEB"), 0x202020, 60,
                           [](tVorlaneProduct& p) {
                               p.AddItem(MediaItem(QStringLiteral("movie.swf"), 0, 200, 400, 300, 2));
                               p.AddItem(MediaItem(QStringLiteral("caller.html"), 400, 200, 400, 300, 3));
                           }),
              0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("AFTER"), 0x400000, 60), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("WEB AFTER")));
    const qint64 player = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player, 0);

    ASSERT_TRUE(Logged(977, QStringLiteral("from the movie"), 60000)) << rig.LogDump().toStdString();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return reports.Requests("/done") > 0; }, 60000)) << rig.LogDump().toStdString();
    // Frames and images ask after the page's script has ended: time for them too.
    QThread::msleep(3000);
    EXPECT_TRUE(rig.Texts(751).filter(QStringLiteral("FORGED")).isEmpty()) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(981).isEmpty()) << rig.LogDump().toStdString();
    EXPECT_EQ(rig.PagesShown(), QStringList{"WEB"}) << rig.LogDump().toStdString();
    EXPECT_NE(AskAtom(tPlaynorRig::ControlOf(player), 1, QStringLiteral("$$forged")), QStringLiteral("yes"));
    // One line, and it names the page.
    const QStringList refused = rig.Texts(0).filter(QStringLiteral("may not reach the player's own pages"));
    ASSERT_EQ(refused.size(), 1) << rig.LogDump().toStdString();
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("Web page \"%1\" may not reach the player's own pages: ").arg(page)))
        << refused[0].toStdString();
}

// A web page on the screen, named by its address with a query (which tells nothing of its kind),
// sends requests to the network trigger's port by fetch() and by WebSocket: the player refuses
// them before they leave (the log names the page and the port), the trigger never sees them (no
// code, the page stays), and a scanner's code still changes the page. A web request that reaches
// the trigger by another way than a page is still no code.
TEST_F(PlaynorWebE2E, AWebPagesRequestsToTheTriggerAreNoCodesAndAScannersCodeStillIs)
{
    const quint16 trigger = FreePort();
    ASSERT_NE(trigger, 0);
    rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");
    rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
    const QByteArray address = "127.0.0.1:" + QByteArray::number(trigger);
    testsupport::HttpServer web;
    web.Serve("/knock.html",
              "<html><body style='background:#008000'><script>"
              "fetch('http://" + address + "/AFTER', {method: 'POST', body: 'AFTER\\r\\n'}).catch(() => 0);"
              "try { new WebSocket('ws://" + address + "/AFTER'); } catch (e) {}"
              "new WebSocket('ws://127.0.0.1:" + QByteArray::number(web.Port()) + "/knocked');"
              "</script></body></html>",
              "text/html");
    const QString page = web.Url("/knock.html?city=x");
    ASSERT_TRUE(MakeWebPage(page, 120));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(Shown(QStringLiteral("WEB"), 30000)) << rig.LogDump().toStdString();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return web.Requests("/knocked") > 0; }, 30000)) << rig.LogDump().toStdString();

    const QString refusedByPlayer =
        QStringLiteral("Web page \"%1\" may not reach port %2 of this machine, which the programs use themselves: ")
            .arg(page)
            .arg(trigger);
    ASSERT_TRUE(Logged(0, refusedByPlayer + QStringLiteral("\"http://%1/AFTER\" refused").arg(QString::fromLatin1(address)), 20000))
        << rig.LogDump().toStdString();
    ASSERT_TRUE(Logged(0, refusedByPlayer + QStringLiteral("\"ws://%1/AFTER\" refused").arg(QString::fromLatin1(address)), 20000))
        << rig.LogDump().toStdString();
    const QString refused =
        QStringLiteral("External trigger: the client at 127.0.0.1 sent \"%1\", a web request, not a code; disconnected");
    // A client that has closed its end by the time its line is read is still named.
    ASSERT_TRUE(SendTrigger(trigger, "GET /gone HTTP/1.1"));
    ASSERT_TRUE(Logged(902, refused.arg(QStringLiteral("GET /gone HTTP/1.1")), 20000)) << rig.LogDump().toStdString();
    // Anything taken as a code would have been scanned (458) and shown or refused as a page.
    QThread::msleep(1000);
    EXPECT_TRUE(rig.Texts(902).filter(QStringLiteral("AFTER")).isEmpty()) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(458).isEmpty()) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << "a page named with a query is a web page\n" << rig.LogDump().toStdString();
    EXPECT_EQ(rig.PagesShown(), QStringList{"WEB"}) << rig.LogDump().toStdString();

    ASSERT_TRUE(SendTrigger(trigger, "AFTER"));
    EXPECT_TRUE(Logged(458, QStringLiteral("Barcode AFTER Scanned"), 10000)) << rig.LogDump().toStdString();
    EXPECT_TRUE(Shown(QStringLiteral("WEB AFTER"), 15000)) << rig.LogDump().toStdString();
}

// A page that allocates without end: the engine's process that runs it is ended at its bound,
// the log names the page, and the player plays on. The test ends the process itself should it
// pass far beyond the bound, so that a fault cannot take the machine.
TEST_F(PlaynorWebE2E, APageThatAllocatesWithoutEndIsStoppedAndThePlayerPlaysOn)
{
    const QString page = WriteHungryPage();
    ASSERT_TRUE(MakeWebPage(QStringLiteral("hungry.html"), 10));
    const qint64 player = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player, 0);

    constexpr qint64 kRunawayKB = 3LL * 1024 * 1024;
    qint64 mostKB = 0;
    bool runaway = false;
    const QString stopped = StoppedLine(page);
    const bool logged = tPlaynorRig::WaitFor(
        [&] {
            const auto table = testsupport::ReadProcessTable();
            for (const auto& [pid, process] : table) {
                if (!testsupport::DescendsFrom(table, pid, player))
                    continue;
                mostKB = std::max(mostKB, process.residentKB);
                if (process.residentKB > kRunawayKB) {
                    runaway = true;
                    ::kill(pid_t(pid), SIGKILL);
                }
            }
            return !rig.Texts(0).filter(stopped).isEmpty();
        },
        40000, 20);
    ASSERT_TRUE(logged) << "most held by an engine's process: " << mostKB << " kB\n" << rig.LogDump().toStdString();
    EXPECT_FALSE(runaway) << "an engine's process passed " << kRunawayKB << " kB";
    EXPECT_TRUE(rig.Texts(0).filter(stopped).first().contains(QStringLiteral("past the bound of 1024 MB")))
        << rig.LogDump().toStdString();
    EXPECT_TRUE(Shown(QStringLiteral("WEB AFTER"), 30000)) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.RunningPlayers().contains(player));
    EXPECT_TRUE(rig.Texts(156).isEmpty()) << "no restart for the player's own memory\n" << rig.LogDump().toStdString();
}

// A page's process ended at the memory bound is told once, as that; its scripts ended with it, so
// the page's script watch, which would stop a script that keeps the page busy, finds none to stop
// long after its limit.
TEST_F(PlaynorWebE2E, APageEndedForItsMemoryIsToldOnceAndNotAsABusyScript)
{
    const QString page = WriteHungryPage();
    ASSERT_TRUE(MakeWebPage(QStringLiteral("hungry.html"), 120));
    const qint64 player = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player, 0);
    const QString stopped = StoppedLine(page);
    ASSERT_TRUE(Logged(0, stopped, 40000)) << rig.LogDump().toStdString();
    // The watch's limit is 15 s.
    QThread::msleep(20000);
    EXPECT_EQ(rig.Texts(0).filter(stopped).size(), 1) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(885).filter(QStringLiteral("busy")).isEmpty()) << rig.LogDump().toStdString();
    EXPECT_EQ(rig.PagesShown(), QStringList{"WEB"}) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.RunningPlayers().contains(player));
}

// A page of 200 nested frames of a web server keeps no page change waiting for the whole of its
// load: the page that holds it comes in once its own document has drawn, not at the bound on the
// wait for an item's first frame (when the player logs that it held the page no longer), just as
// a plain page does.
TEST_F(PlaynorWebE2E, APageOfNestedFramesDelaysNoPageChange)
{
    testsupport::HttpServer web;
    testsupport::HttpServer::Response frame;
    frame.body = "<html><body style='margin:0;background:#008080'><script>"
                 "var depth = +(location.search.slice(1) || 0);"
                 "if (depth < 200) document.write(\"<iframe style='border:0;width:100%;height:100%' src='nested.html?\" + (depth + 1) + \"'></iframe>\");"
                 "</script></body></html>";
    frame.contentType = "text/html";
    // Each frame a little while coming: the whole takes seconds, as frames of the web do.
    frame.headerDelayMs = 20;
    web.Serve("/nested.html", frame);
    WriteMedia(QStringLiteral("nested.html"), "<html><body style='margin:0;background:#008080'><iframe "
                                              "style='border:0;width:100%;height:100%' src='" +
                                                  web.Url("/nested.html?1").toUtf8() + "'></iframe></body></html>");
    WriteMedia(QStringLiteral("plain.html"), "<html><body style='margin:0;background:#008080'></body></html>");
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    for (const char* key : {"A1", "B1", "A2", "B2"})
        ASSERT_GT(rig.MakePage(project, QString::fromLatin1(key), 0x400000, 4), 0);
    for (const auto& [key, file] : {std::pair{"NEST", "nested.html"}, std::pair{"PLAIN", "plain.html"}})
        ASSERT_GT(rig.MakePage(project, QString::fromLatin1(key), 0x202020, 4,
                               [file](tVorlaneProduct& p) { p.AddItem(MediaItem(QString::fromLatin1(file), 0, 0, 800, 600, 2)); }),
                  0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A1 PLAIN B1 A2 NEST B2")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("B2")); }, 120000))
        << rig.LogDump().toStdString();
    // Frames came for the page while it was on.
    EXPECT_GT(web.Requests("/nested.html"), 10);
    // The pages whose change the player held to its bound, by the page it held.
    QStringList heldToTheBound;
    bool held = false;
    for (const auto& line : rig.Log()) {
        if (line.code == 999 && line.text.contains(QLatin1String("Page not held longer")))
            held = true;
        if (line.code == 951 && line.text.contains(QLatin1String("Barcode="))) {
            if (held)
                heldToTheBound << line.text.mid(line.text.indexOf(QLatin1String("Barcode=")) + 8).section(u' ', 0, 0);
            held = false;
        }
    }
    EXPECT_TRUE(heldToTheBound.isEmpty()) << heldToTheBound.join(u' ').toStdString() << "\n" << rig.LogDump().toStdString();
}

}  // namespace
