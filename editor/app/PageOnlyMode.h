#pragma once
// The page-only mode: the script editor hands one page to the editor, which checks the user,
// opens the page designer on that page alone, saves the page, its thumbnail and a trail line when
// the designer closes with OK, and ends.
#include "editor/library/launcher/PageEditorExit.h"

#include <QStringList>

// How the mode ended. Saved or not, the process ends with exit code 0: the script editor, which
// starts the mode and waits for it, reads the page back from the database. A refused log-in ends
// with its own code, so that the script editor can tell its user why no page was opened.
enum class tPageOnlyResult { Saved, NotSaved, Refused };
int PageOnlyExitCode(tPageOnlyResult result);

// arguments: the program's command line, the program first ("EDITPAGE", project id, page id,
// user name, password; the password's place stays empty and the password comes from the
// environment variable VORLANE_PASSWORD).
// The project's feed helper is started for the designer (or the one that runs is used), and told
// when the designer closes that this program is done with it: it ends unless another program
// still uses it.
tPageOnlyResult RunPageOnlyMode(const QStringList& arguments);
