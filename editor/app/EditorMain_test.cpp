// The editor's set-up: the program ends when the user ends it, not when the last window shown
// happens to close. The page list and the designer run as windows of their own while the start
// screen is hidden; closing one of them left no window shown, and the toolkit ended the program.
// The web engine's refusals go to the editor's log, and its pages reach not the database server's
// port.
#include "editor/app/EditorMain.h"

#include "core/controls/flashweb/FlashWebControls.h"
#include "core/controls/items/ImageHelpers.h"
#include "core/net/sqlObjects.h"
#include "editor/library/preview/EditorLog.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/servers/HttpServer.h"
#include "testsupport/env/WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ArdentorSetUp, ClosingTheOnlyWindowShownLeavesTheEditorRunning)
{
    SetUpArdentor();
    // A dialog without a parent, as the page list is, shown and closed while nothing else shows.
    QDialog pageList;
    bool stillRunning = false;
    QTimer::singleShot(0, &pageList, [&] { pageList.show(); });
    QTimer::singleShot(100, &pageList, [&] { pageList.close(); });
    QTimer::singleShot(1500, &pageList, [&] {
        stillRunning = true;
        QCoreApplication::exit(7);
    });
    EXPECT_EQ(QApplication::exec(), 7);
    EXPECT_TRUE(stillRunning) << "the program ended when the dialog closed";
}

namespace {

// The editor's log as it stands.
QString EditorLogText()
{
    QFile log(EditorLogFile());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// A page of the media folder, as the editor's preview shows it: the item's browser in a small
// panel, shown though not on the screen.
struct tPreviewedPage {
    tPreviewedPage(const QString& media, const QString& name, const QByteArray& html) : file(media + name)
    {
        QFile page(file);
        if (page.open(QIODevice::WriteOnly))
            page.write(html);
        page.close();
        panel.setAttribute(Qt::WA_DontShowOnScreen);
        panel.resize(100, 100);
        panel.show();
        CreateItemWebView(&panel, file, media, QSize(100, 100), tCropRecord{}, 0);
    }
    QString file;
    QWidget panel;
};

}  // namespace

// A web page previewed in the editor reads the files of its media folder only, as the player's
// do, and the editor's log names the page and the file refused.
TEST(ArdentorSetUp, APreviewedWebPageReadsNoFileOutsideTheMediaFolderAndTheLogSaysSo)
{
    SetUpArdentor();
    const QString home = testsupport::MakeTempFolder(QStringLiteral("preview"));
    const QString media = home + QStringLiteral("/media/");
    ASSERT_TRUE(QDir().mkpath(media));
    const QString secret = home + QStringLiteral("/secret.txt");
    QFile(secret).open(QIODevice::WriteOnly);
    const tPreviewedPage page(media, QStringLiteral("peek.html"),
                              "<html><body><script>var x = new XMLHttpRequest(); x.open('GET', '" +
                                  QUrl::fromLocalFile(secret).toEncoded() +
                                  "', false); try { x.send(); } catch (e) {}</script></body></html>");
    const QString refused =
        QStringLiteral("Web page \"%1\" may read only files under \"%2\": \"%3\" refused").arg(page.file, media, secret);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return EditorLogText().contains(refused); }, 60000)) << EditorLogText().toStdString();
}

// A web page previewed in the editor loads what it names on the web, but reaches not the database
// server's port on this machine: the request is refused before it leaves, and the editor's log
// names the page and the port.
TEST(ArdentorSetUp, APreviewedWebPageReachesTheWebButNotTheDatabaseServersPort)
{
    SetUpArdentor();
    testsupport::HttpServer database;
    testsupport::HttpServer web;
    const quint16 standardPort = tSQLSession::DefaultPort();
    tSQLSession::SetDefaultPort(database.Port());
    QByteArray html;
    for (const testsupport::HttpServer* server : {&database, &web})
        html += "<img src='" + server->Url("/picture").toUtf8() + "'><script>fetch('" + server->Url("/fetch").toUtf8() +
                "', {mode: 'no-cors'}).catch(function () {});</script>";
    const tPreviewedPage page(testsupport::MakeTempFolder(QStringLiteral("previewports")) + u'/', QStringLiteral("knock.html"), html);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return web.Requests("/picture") > 0 && web.Requests("/fetch") > 0; }, 60000));
    const QString refused = QStringLiteral("Web page \"%1\" may not reach port %2 of this machine, which the programs use "
                                           "themselves: \"%3\" refused")
                                .arg(page.file)
                                .arg(database.Port());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return EditorLogText().contains(refused.arg(database.Url("/fetch"))); }, 30000))
        << EditorLogText().toStdString();
    EXPECT_TRUE(EditorLogText().contains(refused.arg(database.Url("/picture")))) << EditorLogText().toStdString();
    EXPECT_EQ(database.Requests("/picture") + database.Requests("/fetch"), 0);
    tSQLSession::SetDefaultPort(standardPort);
}
