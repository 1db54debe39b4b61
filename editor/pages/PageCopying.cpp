/*
 * Copies pages within a project or in from another one, giving each new page an ID that is free in
 * the target. Both commands turn a loaded page into a new record, settle its ID through
 * UniqueCopyPageId, save it and only then hand it to the page list. The import also gathers the
 * media its saved pages need, and MediaWorthCopying narrows that to what the user is asked about.
 * Duplicating adds each copy to the list at once, while the import holds its pages back until the
 * media question is settled.
 */
#include "editor/pages/PageCopying.h"

#include "core/controls/dialogs/PleaseWaitForm.h"
#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/library/project/ProjectSel.h"
#include "editor/library/media/PageThumbnails.h"
#include "editor/library/pagelist/ChoosePageScript.h"
#include "editor/library/pagelist/VorlanePageListing.h"
#include "editor/library/project/ProjectAnalysis.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/LockedFiles.h"
#include "platform/files/Paths.h"
#include "text/DatetimeCalc.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QWidget>

namespace {

const QString kSyncEnding = QStringLiteral(".sync");
const QString kMediaPrefix = QStringLiteral("media\\");

// Only the part from the last dot on is compared, so "a.b.sync" counts, while "notsync" has no dot
// and does not.
bool IsSyncPageId(const QString& pageId)
{
    const int dot = pageId.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && pageId.mid(dot).compare(kSyncEnding, Qt::CaseInsensitive) == 0;
}

// Restores the cursor however a command ends.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore; a copied
    // object would restore once too often.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

QString UniqueCopyPageId(const tVorlaneProductList& pages, const QString& pageId, int* number)
{
    return UniqueCopyPageId([&pages](const QString& candidate) { return pages.IndexOfPageId(candidate) >= 0; }, pageId,
                            number);
}

// Tries n = 1, 2, ... until taken says no, so it returns only if taken refuses some candidate. The
// ending is cut off by length and put back in lower case: "Wall.SYNC" becomes "Wall Copy(1).sync".
QString UniqueCopyPageId(const std::function<bool(const QString& candidate)>& taken, const QString& pageId, int* number)
{
    const bool sync = IsSyncPageId(pageId);
    const QString base = sync ? pageId.chopped(kSyncEnding.size()) : pageId;
    const QString suffix = sync ? kSyncEnding : QString();
    for (int n = 1;; ++n) {
        const QString candidate = base + QStringLiteral(" Copy(") + QString::number(n) + QLatin1Char(')') + suffix;
        if (!taken(candidate)) {
            if (number)
                *number = n;
            return candidate;
        }
    }
}

// With "Welcome Copy(1)" and number 2, the marker is at 8 and its bracket at 14; "Welcome "
// remains, and the result "Welcome  Copy(2)" has two spaces.
QString CopyTitle(const QString& title, int number)
{
    QString result = title;
    const int marker = result.toUpper().indexOf(QStringLiteral("COPY("));
    if (marker >= 0) {
        // Without a closing bracket, everything from the marker on is dropped.
        const int close = result.indexOf(QLatin1Char(')'), marker);
        result = result.left(marker) + (close >= 0 ? result.mid(close + 1) : QString());
    }
    return result + QStringLiteral(" Copy(") + QString::number(number) + QLatin1Char(')');
}

std::vector<TMediaCopy> MediaWorthCopying(const TMediaFileList& list, const QString& targetMediaFolder)
{
    std::vector<TMediaCopy> files;
    const QString targetRoot = platform::StoredFolderPath(targetMediaFolder);
    if (targetRoot.isEmpty())
        return files;
    for (int i = 0; i < list.Count(); ++i) {
        const TMediaFileInformation& entry = list.GetItem(i);
        // The comparison is case-sensitive and expects a backslash, so "Media\" or "media/" does
        // not match.
        if (!entry.RelativeName.startsWith(kMediaPrefix))
            continue;
        if (QFileInfo(entry.RelativeName).suffix().toUpper() == QStringLiteral("VLN"))
            continue;
        // Resolved below the target media folder: a name that climbs out of it is never copied.
        const QString target = platform::ResolveUnder(targetRoot, entry.RelativeName.mid(kMediaPrefix.size()));
        if (target.isEmpty() || QFileInfo::exists(platform::NativePath(target)))
            continue;
        const QString source = platform::NativePath(entry.FullPath);
        // Refuses folders as well as files that are gone.
        if (!QFileInfo(source).isFile())
            continue;
        files.push_back({source, target});
    }
    return files;
}

int CopyMediaFiles(const std::vector<TMediaCopy>& files)
{
    int copied = 0;
    for (const TMediaCopy& file : files) {
        QDir().mkpath(QFileInfo(file.Target).path());
        // The target is checked again at copy time: an earlier entry with the same target, or
        // something else, may have created it since the list was made.
        if (!QFileInfo::exists(file.Target) && platform::CopyFileOver(file.Source, file.Target))
            ++copied;
    }
    return copied;
}

void TPageCopier::Trail(const QString& text) const
{
    if (context_.User)
        context_.User->AddTrail(QStringLiteral("PAGES"), text);
}

void TPageCopier::CopySelectedPages()
{
    TVorlanePageList* list = context_.List;
    // The selection is gathered before any copying, because AddPage changes the list inside the
    // loop below.
    std::vector<tVorlaneProduct*> chosen;
    for (int i = 0; i < list->SelectedCount(); ++i)
        chosen.push_back(list->SelectedPageAt(i));
    WaitCursor wait;
    for (tVorlaneProduct* source : chosen) {
        source->Load(source->id);
        Trail(QStringLiteral("Page with ID \"") + source->pageId + QStringLiteral("\" copied"));
        std::unique_ptr<tVorlaneProduct> copy = context_.Session->TakeOver(source->CopyTo());
        // Without a cleared ID and the new mark, saving would aim at the source's own record.
        copy->id = 0;
        copy->isNew = true;
        int n = 1;
        // Earlier copies of this run are already in the list, so their IDs count as taken. The
        // number found goes into the title as well, which keeps the two in step.
        copy->pageId = UniqueCopyPageId(*list->Pages(), source->pageId, &n);
        copy->title = CopyTitle(source->title, n);
        if (!copy->Save(true, true)) {
            // The wait cursor comes off for the message and goes back on afterwards, so the
            // destructor of wait still has one to restore.
            QApplication::restoreOverrideCursor();
            platform::MessageBox(context_.Owner, QStringLiteral("Error copying page into database"), QStringLiteral("Error"),
                                 platform::MB_OK | platform::MB_ICONWARNING);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            continue;
        }
        if (tThumbnailManager* thumbnails = list->Thumbnails()) {
            const QString from = thumbnails->ThumbnailFileName(source->pageId);
            const QString to = thumbnails->ThumbnailFileName(copy->pageId);
            // A thumbnail already there under the new name is kept; it only gets the copy's edit
            // date below.
            if (QFileInfo::exists(from) && !QFileInfo::exists(to))
                platform::CopyFileOver(from, to);
            if (QFileInfo::exists(to))
                SetFileDateTime(to, copy->editdate);
        }
        list->AddPage(std::move(copy));
    }
}

std::unique_ptr<tVorlaneProject> TPageCopier::ChooseProjectWithSelector(tVorlaneSession* session, QWidget* owner)
{
    TProjectSelector selector(owner);
    selector.setWindowTitle(QStringLiteral("Select project to copy from"));
    return selector.Execute(session);
}

bool TPageCopier::ChoosePagesWithPicker(tVorlaneProject& source, QStringList& pageIds, QWidget* owner)
{
    TPageScriptPick picker(owner);
    picker.setWindowTitle(QStringLiteral("Select pages to copy"));
    // On cancel pageIds is left as it was, and the import ends before anything is saved.
    if (!picker.Execute(QString(), false, nullptr, true, source.id))
        return false;
    pageIds = picker.Names;
    return true;
}

// Runs in a fixed order: choose project and pages, save the pages, offer the media, then make
// thumbnails and fill the list. Pages are already stored when the media question appears, so
// answering No only leaves out the files.
void TPageCopier::ImportPages(const ProjectChooser& chooseProject, const PageChooser& choosePages)
{
    tVorlaneSession* session = context_.Session;
    std::unique_ptr<tVorlaneProject> source = chooseProject(session, context_.Owner);
    if (!source)
        return;
    QStringList pageIds;
    if (!choosePages(*source, pageIds, context_.Owner))
        return;
    TVorlanePageList* list = context_.List;
    TfrmPleaseWait* wait = context_.PleaseWait;
    std::vector<std::unique_ptr<tVorlaneProduct>> added;
    // The imported pages join the list only at the end: the IDs they were given count as taken
    // from the moment they are saved.
    QSet<QString> given;
    const auto taken = [list, &given](const QString& candidate) {
        // The IDs in given are case-folded, to match the list's lookup, which ignores case too.
        return list->Pages()->IndexOfPageId(candidate) >= 0 || given.contains(candidate.toCaseFolded());
    };
    TMediaFileList media;
    {
        // The block ends the wait cursor before the media question. Inside it, hostPanel is
        // declared before analysis and so is destroyed after it.
        WaitCursor cursor;
        QWidget hostPanel;  // hidden: the analysis may load plug-ins onto it
        TProjectAnalysis analysis(session, &hostPanel, source->id);
        if (wait) {
            wait->SetMessage(QStringLiteral("Importing Pages, Please Wait"));
            wait->SetProgress(0, int(pageIds.size()));
            wait->show();
        }
        for (const QString& pageId : pageIds) {
            auto page = session->TakeOver(new tVorlaneProduct(session));
            // Both projects may have a page of this ID, so the page belongs to the source while it
            // is loaded and moves to the target only afterwards.
            page->project = source->id;
            if (page->LoadByBarcode(pageId)) {
                page->project = context_.Project->id;
                page->id = 0;
                page->isNew = true;
                // A free ID is kept unchanged; only a clash gets the numbered suffix.
                if (taken(page->pageId))
                    page->pageId = UniqueCopyPageId(taken, page->pageId);
                if (page->Save(true, true)) {
                    given.insert(page->pageId.toCaseFolded());
                    Trail(QStringLiteral("Page with ID \"") + page->pageId + QStringLiteral("\" copied from another project"));
                    // Has to come before the move below, which leaves page null. Pages that fail
                    // to load or save get here neither, so they ask for no media, but they still
                    // count as a progress step.
                    analysis.AddPageFiles(*page, media);
                    added.push_back(std::move(page));
                }
            }
            if (wait)
                wait->StepProgress(1);
        }
        if (wait)
            wait->CloseDialog();
    }
    const std::vector<TMediaCopy> files = MediaWorthCopying(media, ProjectFolderPath(context_.Project->media));
    if (!files.empty() &&
        platform::MessageBox(context_.Owner,
                             QStringLiteral("There are ") + QString::number(files.size()) +
                                 QStringLiteral(" file(s) required by the pages you have copied\r\n"
                                                "that could not be found in this project.\r\n\r\n"
                                                "Would you like to copy these files to this project?"),
                             QStringLiteral("Missing Media"), platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
        CopyMediaFiles(files);
    if (wait) {
        wait->SetMessage(QStringLiteral("Updating thumbnails... Please wait..."));
        wait->SetProgress(0, int(added.size()));
        wait->show();
    }
    for (auto& page : added) {
        // Media has been copied by now, so the thumbnail can show it. It is made before the page
        // is moved into the list.
        if (list->Thumbnails())
            list->Thumbnails()->MakePageThumbnail(*page);
        list->AddPage(std::move(page));
        if (wait)
            wait->StepProgress(1);
        // Handles waiting events between pages, so the windows can repaint during a long run.
        QApplication::processEvents();
    }
    if (wait)
        wait->CloseDialog();
}
