/*
 * Turns a plug-in's text request into a call on the editor and hands the result back as a plug-in
 * variable. ForwardPluginCommand filters the command word, HandlePluginRequest splits the request
 * and picks a routine, and that routine fills answer only when it succeeds. The routines read the
 * shared editing context (current folders, project id, designer handle), so it has to be set
 * before a request arrives.
 */
#include "editor/library/select/PluginRequests.h"

#include "core/plugins/VorlaneMediaType.h"
#include "editor/library/pagelist/ChoosePageScript.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/win/MessageBus.h"

#include <QApplication>

namespace {

QString RequestsWithSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

}  // namespace

bool RequestRSSConfig(const QString& argument, QString& answer)
{
    if (PageDesignerHandle == 0)
        return false;
    // SendMessage returns only after the window has handled the message, so result is the
    // designer's own reply. The comparison is exact: "1" sends 1, while "1 " or an empty argument
    // sends 0.
    const win::LRESULT result = win::SendMessage(PageDesignerHandle, kShowFeedHelperMessage,
                                                 argument == QLatin1String("1") ? 1 : 0, 0);
    if (result != 1)
        return false;
    answer = QStringLiteral("1");
    return true;
}

bool RequestMultiMedia(const QString& argument, QString& answer)
{
    // Only the first bar separates: "Pick pictures|.jpg|.png" gives the caption "Pick pictures"
    // and the extensions ".jpg|.png". Without a bar, the whole argument is the extension list.
    const int bar = argument.indexOf(u'|');
    const QString caption = bar < 0 ? QString() : argument.left(bar);
    const QString extensions = bar < 0 ? argument : argument.mid(bar + 1);
    TMediaSelector selector(QApplication::activeWindow());
    if (!selector.ExecuteInFolder(CurrentMediaFolder, caption, true, false, extensions))
        return false;
    answer = selector.SelectedFiles.join(u'|');
    return true;
}

bool RequestScriptFile(QString& answer)
{
    TPageScriptPick picker;
    if (!picker.Execute(CurrentScriptsFolder, true, nullptr, false, CurrentProjectId))
        return false;
    answer = picker.Name;
    return true;
}

bool RequestPageId(QString& answer)
{
    TPageScriptPick picker;
    if (!picker.Execute(QString(), false, nullptr, false, CurrentProjectId))
        return false;
    answer = picker.Name;
    return true;
}

void HandlePluginRequest(QObject* component, const QString& request)
{
    if (!component)
        return;
    QString variable, command, argument;
    const int equals = request.indexOf(u'=');
    if (equals < 0) {
        // This branch does no upper-casing and no parenthesis parsing, so only a bare command in
        // capitals can match below.
        command = request;
    } else {
        variable = request.left(equals);
        command = request.mid(equals + 1).toUpper();
        argument = request.mid(equals + 1);
        // For "r=InvokeRSSConfig(1 )", command becomes "INVOKERSSCONFIG" and argument goes from "1
        // )" to "1 ".
        const int open = command.indexOf(u'(');
        if (open < 0) {
            argument.clear();
        } else {
            command.truncate(open);
            // Trimmed before the closing parenthesis goes, so a blank before it stays.
            argument = argument.mid(open + 1).trimmed();
            argument.chop(1);
        }
    }
    bool ok = false;
    QString answer;
    if (command == QLatin1String("INVOKERSSCONFIG"))
        ok = RequestRSSConfig(argument, answer);
    else if (command == QLatin1String("GETMULTIMEDIA"))
        ok = RequestMultiMedia(argument, answer);
    else if (command == QLatin1String("GETSCRIPTFILE"))
        ok = RequestScriptFile(answer);
    else if (command == QLatin1String("GETPAGEID"))
        ok = RequestPageId(answer);
    else if (command == QLatin1String("GETHELPERFOLDER")) {
        answer = RequestsWithSlash(CurrentHelpersFolder);
        ok = true;
    } else if (command == QLatin1String("GETSCRIPTFOLDER")) {
        answer = RequestsWithSlash(CurrentScriptsFolder);
        ok = true;
    }
    if (!ok)
        return;
    if (auto* item = dynamic_cast<tVorlaneMediaFile*>(component))
        item->SetVariable(variable, answer);
}

bool ForwardPluginCommand(QObject* component, const QString& command, const QString& value)
{
    // The upper-cased copy serves only the comparison; value is passed on with its case intact,
    // which keeps the variable name as sent.
    const QString upper = command.toUpper();
    if (upper != QLatin1String("GET") && upper != QLatin1String("CALL"))
        return false;
    // The outcome is not reported here: true is returned even if the request fails or is
    // cancelled.
    HandlePluginRequest(component, value);
    return true;
}
