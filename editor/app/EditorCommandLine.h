#pragma once
// What the editor's command line asks for.
#include <QString>
#include <QStringList>

struct tEditorCommandLine {
    bool proxyConfig = false;  // "PROXYCONFIG" in any letter case: the proxy dialog before anything else
    bool pageOnly = false;     // "EDITPAGE" exactly, with a project id and a page id at least
    bool showHidden = false;   // "SHOWHIDDEN" exactly: the start screen lists the hidden projects too
    QString projectId;         // page-only mode's arguments as given
    QString pageId;
    QString userName;
};

// arguments: the program's command line, the program first.
tEditorCommandLine ParseEditorCommandLine(const QStringList& arguments);
