#include "editor/app/PageOnlyMode.h"

#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "editor/app/DesignerOpeners.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/PageThumbnails.h"
#include "editor/library/select/EditingContext.h"
#include "editor/pages/StoredPageCheck.h"
#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QScopeGuard>

namespace {

bool ParseId(const QString& text, int& id)
{
    bool ok = false;
    id = text.trimmed().toInt(&ok);
    return ok;
}

}  // namespace

int PageOnlyExitCode(tPageOnlyResult result)
{
    return result == tPageOnlyResult::Refused ? kPageOnlyRefused : kPageOnlyDone;
}

tPageOnlyResult RunPageOnlyMode(const QStringList& arguments)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Vorlane Page Editor"));
    // A command line without a page ends here, before any server is asked for anything.
    int projectId = 0, pageRow = 0;
    if (!ParseId(arguments.value(2), projectId) || !ParseId(arguments.value(3), pageRow))
        return tPageOnlyResult::NotSaved;
    LoadEditorSettings();
    const tEditorSettings& settings = EditorSettings();
    quint16 port = tSQLSession::DefaultPort();
    const QString host = SplitServerAddress(settings.server, &port);
    tSQLSession::SetDefaultPort(port);
    tVorlaneSession main(host, settings.user, settings.pass, QString(), true);
    tVorlaneSession logins(host, settings.user, settings.pass, QStringLiteral("vorlanelogins"), true);

    const QString userName = arguments.value(4);
    // The password never travels on the command line.
    const QString password = qEnvironmentVariable("VORLANE_PASSWORD");
    tUserSettings user(logins.GetSQLSession());
    const bool found = !userName.isEmpty() && user.LoadByName(userName);
    int users = 0;
    if (!user.CountUsers(users))
        return tPageOnlyResult::NotSaved;  // an unreadable user table never lets anyone in
    if (users > 0) {
        // No box here: the script editor that started this mode tells its user.
        if (!found || !user.CheckPassword(password))
            return tPageOnlyResult::Refused;
        if (!(user.Rights & UserRights::PageEdit)) {
            platform::MessageBox(nullptr, QStringLiteral("Your account does not have access rights to edit pages..."),
                                 QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
            return tPageOnlyResult::NotSaved;
        }
    }

    tVorlaneProject project(&main);
    tVorlaneProduct page(&main);
    if (!project.Load(projectId) || !page.Load(pageRow))
        return tPageOnlyResult::NotSaved;
    if (page.project != project.id) {
        platform::MessageBox(nullptr, QStringLiteral("The page does not belong to the project it was opened with."),
                             QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
        return tPageOnlyResult::NotSaved;
    }
    SetEditingProject(project);

    // The thumbnail maker needs a hidden window of its own.
    QWidget hidden;
    hidden.setGeometry(-100, -100, 2, 2);
    std::unique_ptr<tThumbnailManager> thumbnails = CreatePageThumbnailManager(&hidden, project, false, 96, 96);
    TPageDesignerRequest request;
    request.MediaCache = thumbnails->MediaCache();
    request.Project = &project;
    request.Page = &page;
    request.Session = &main;
    request.ProjectKey = project.id;
    // The designer's feed items and external sources ask the project's feed helper through it.
    tRSSInterface feeds;
    if (tRSSInterface::StartHelper(ProjectFolderPath(project.helpers)))
        feeds.UseHelper();
    request.Feeds = &feeds;
    // The page is saved while the designer is still open: a save that fails keeps it open with
    // the changes, to try again or cancel, as the script editor keeps its form.
    request.Save = [&, opened = page.editdate](QWidget* designer) {
        if (!MayOverwriteStoredPage(page, opened, designer))
            return false;
        if (!page.Save(true, true)) {
            platform::MessageBox(designer, QStringLiteral("Error updating database"), QStringLiteral("Error"),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            return false;
        }
        // One trail line for the page saved, however many tries it took.
        user.AddTrail(QStringLiteral("PAGES"), QStringLiteral("Page with ID \"") + page.pageId +
                                                   QStringLiteral("\" updated (page editor via script editor)"));
        return true;
    };
    const bool ok = RunPageDesigner(request);
    // The helper does not outlive the mode and go on fetching its feeds with nobody to read them,
    // saved or not; but another editor or a player on the desktop may use the same helper, which
    // then stays for them.
    const auto quitHelper = qScopeGuard([&feeds] { feeds.QuitHelper(); });
    if (!ok)
        return tPageOnlyResult::NotSaved;
    thumbnails->MakePageThumbnail(page);
    return tPageOnlyResult::Saved;
}
