#pragma once
// The demo project: its media, its rows in the database (project, pages, items), its start-up
// script and the player's settings file that points at it.
#include <QString>
#include <QStringList>

namespace demo {

// The project's name; a run replaces the project of this name.
inline constexpr const char* kDemoProjectName = "Vorlane Demo";
// The start-up script's file name in the project's scripts folder.
inline constexpr const char* kDemoScriptName = "demo.vls";

struct DemoSettings {
    // Where "vorlane.ini" and the project's folder "demo" go: the player's program folder, as the
    // project row names its folders relative to it.
    QString programFolder;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 3307;
    QString user = QStringLiteral("root");
    QString password;
    // Where the feed helper downloads the demo feed (the file DemoProject::feedFile, served by the
    // demo on 127.0.0.1), and the feed helper program that is placed in the project's helpers
    // folder. Without an address the feed list and the helper are left as they are.
    QString feedUrl;
    QString feedHelper;
};

struct DemoProject {
    int projectId = 0;
    QString mediaFolder;    // absolute, each with a trailing "/"
    QString scriptsFolder;
    QString scriptFile;
    QString feedFile;   // the feed's document, to be served at DemoSettings::feedUrl
    QStringList pageKeys;
};

// The server as the player's settings name it: "host" on the standard port, else "host:port".
QString ServerText(const QString& host, quint16 port);

// Makes (or remakes) the whole demo. False with the reason; what was made up to then stays.
bool MakeDemoProject(const DemoSettings& settings, DemoProject& made, QString& error);

}  // namespace demo
