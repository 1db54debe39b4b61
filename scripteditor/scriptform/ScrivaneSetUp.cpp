/*
 * Starts the editor's log and its handling of stop signals, then links the script selector to the
 * script edit form.
 */
#include "scripteditor/scriptform/ScrivaneSetUp.h"

#include "core/controls/dialogs/VistaAltFixUnit.h"
#include "editor/library/preview/EditorLog.h"
#include "scripteditor/ScriptSelector.h"
#include "scripteditor/scriptform/ScriptEdit.h"

void SetUpScrivane()
{
    StartEditorLog(QStringLiteral("Scrivane"));
    QuitEditorOnStopSignal();
    SetScriptEditFormOpener([](TScriptSelector& form, const QString& path, QString& description) {
        // Built at each opening, from the selector that asks, so the form gets its present project
        // and login.
        const tScriptEditContext context{form.Durations(), form.Project(), form.Pages(), form.User(), form.LoginPassword()};
        return EditScript(context, path, description, nullptr, true, &form);
    });
    InstallVistaAltFix();
}
