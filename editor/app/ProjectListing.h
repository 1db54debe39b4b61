#pragma once
// The start screen's rules about projects: which are listed, under which name and icon, which
// may be deleted, which commands a user may run, and what a new project starts with.
#include <QString>

#include <cstdint>

class tVorlaneProject;

// A name that starts with "@NIMBLEGLANCE " (any letter case) marks a project of the kiosk
// product line: it is shown without that prefix and with the second project icon.
bool HasProjectPrefix(const QString& name);
QString StripProjectPrefix(const QString& name);

// The two projects that ship for the system's own use; listed only with "SHOWHIDDEN".
bool IsHiddenProjectGuid(const QString& guid);

// Why a project may not be deleted ("" when it may): the shipped sample and the default project.
QString DeleteRefusal(const tVorlaneProject& project);

// Which start screen commands are enabled, and the caption of the pages command.
struct tMenuButtonRules {
    bool edit = false, del = false, pages = false, scripts = false, preview = false;
    bool logOut = false, settings = false, add = false;
    QString pagesCaption;
};
tMenuButtonRules MenuButtonRules(quint16 rights, qint32 userId, bool selected, bool scriptEditorExists);

// Fills a new, unsaved project with the start values: folders named after a new guid under the
// program folder, the standard pictures and sound of "gfx", and the times.
void InitialiseNewProject(tVorlaneProject& project, const QString& programFolder, const class QDateTime& now);
