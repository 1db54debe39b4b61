#pragma once
// The page-only mode: the script editor hands one page to the editor, which checks the user,
// opens the page designer on that page alone, saves the page, its thumbnail and a trail line when
// the designer closes with OK, and ends.
#include "scripteditor/preview/PageEditorExit.h"

#include <QStringList>

// arguments: the program's command line, the program first ("EDITPAGE", project id, page id,
// user name, password; the password's place stays empty and the password comes from the
// environment variable VORLANE_PASSWORD).
int RunPageOnlyMode(const QStringList& arguments);
