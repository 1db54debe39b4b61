/*
 * Runs modal dialogs one after another, builds pages from the answers, saves each page and then
 * moves it into the caller's page list. Both entry points take their session from that list, so a
 * null list ends them before a dialog opens. A page belongs to a local unique_ptr until
 * SaveAndList takes it, so a cancel on the way simply drops it. When the layout path reports
 * kPagesFromMedia it has made nothing, and it is up to the caller to go on with
 * MakePagesFromMedia.
 */
#include "scripteditor/newpages/NewPageMaker.h"

#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/records/VorlaneTemplate.h"
#include "core/model/base/vorlanedb.h"
#include "editor/designer/dialogs/changemediaform.h"
#include "editor/library/select/MediaSelector.h"
#include "editor/pages/layouts/LaySel.h"
#include "scripteditor/newpages/NewPageSel.h"
#include "editor/library/launcher/PagePreview.h"

#include <QFileInfo>
#include <QPushButton>

#include <memory>

namespace {

// A page of the project's size on the session, not yet saved; the caller owns it.
std::unique_ptr<tVorlaneProduct> NewProjectPage(tVorlaneSession* session, const tVorlaneProject& project,
                                                const QString& title)
{
    auto page = session->TakeOver(new tVorlaneProduct(session));
    page->width = project.productwidth;
    page->height = project.productheight;
    page->title = title;
    page->project = project.id;
    return page;
}

// Saves the page with a new edit date and, when that worked, hands it to the page list.
bool SaveAndList(std::unique_ptr<tVorlaneProduct> page, tVorlaneProductList& pages)
{
    // Saving comes first, so a page that could not be stored never reaches the list; it is
    // destroyed when this function returns.
    if (!page->Save(true, true))
        return false;
    pages.Add(std::move(page));
    return true;
}

// The file's name without folder and extension; the path may use either separator.
QString BareName(const QString& relativePath)
{
    // "sub\c.jpg" becomes "sub/c.jpg" and gives "c". Only the last extension goes, so "a.b.jpg"
    // gives "a.b".
    QString name = relativePath;
    name.replace(u'\\', u'/');
    return QFileInfo(name).completeBaseName();
}

}  // namespace

int MakePageFromLayout(tVorlaneProject* project, tVorlaneProductList* pages, QString& pageId)
{
    // Cleared before the first check, so every early return leaves an empty ID.
    pageId.clear();
    tVorlaneSession* session = pages ? pages->Session() : nullptr;
    if (!project || !session || !session->GetSQLSession())
        return kNothingMade;
    {
        // Only the count matters here, so the block frees the layouts before the selector opens.
        const auto layouts = session->TakeOver(session->GetTemplateList());
        if (layouts->Count() == 0)
            return kPagesFromMedia;
    }

    int layoutId = 0;
    {
        TLaySel selector;
        selector.setWindowTitle(QStringLiteral("Select a template to start from"));
        selector.btnOK->setText(QStringLiteral("&Use"));
        selector.btnCancel->setText(QStringLiteral("&From Media"));
        selector.PageWidth = project->productwidth;
        selector.PageHeight = project->productheight;
        const int chosen = selector.Execute(session, project->id, false);
        // The Cancel button carries the "From Media" caption, so it is told apart from the other
        // ways of closing the selector, which make nothing.
        if (chosen == TLaySel::ResultCancelButton)
            return kPagesFromMedia;
        if (chosen != TLaySel::ResultChosen)
            return kNothingMade;
        layoutId = selector.LayoutId;
    }

    tVorlaneTemplate* loaded = session->LoadTemplate(layoutId);
    if (!loaded)
        return kNothingMade;
    const auto layout = session->TakeOver(loaded);
    auto page = NewProjectPage(session, *project, QString());
    layout->ApplyToProduct(*page);
    // Set after the layout was applied, so these values stand whatever ApplyToProduct wrote to the
    // page.
    page->title = QStringLiteral("Unnamed Page");
    page->project = project->id;
    page->pageId = pages->MakeUniquePageId(page->title);

    TfrmChangeMedia dialog;
    dialog.Previewer = [](int pageRowId, const QString& mediaFolder) {
        ShowPagePreview(pageRowId, mediaFolder, false, true);
    };
    // The masks travel beside the page: handed to the dialog here and copied back only after it
    // was confirmed.
    dialog.Masks = page->masks;
    if (!dialog.Execute(page.get(), session, false, ProjectFolderPath(project->media)))
        return kNothingMade;
    page->masks = dialog.Masks;
    // The dialog lets the user give the page another page ID: the script must name the one saved.
    const QString madeId = page->pageId;
    if (!SaveAndList(std::move(page), *pages))
        return kNothingMade;
    // Assigned only once the save worked, so a failure leaves pageId empty.
    pageId = madeId;
    return kPageMade;
}

bool MakePagesFromMedia(tVorlaneProject* project, tVorlaneProductList* pages, QStringList& pageIds)
{
    pageIds.clear();
    tVorlaneSession* session = pages ? pages->Session() : nullptr;
    if (!project || !session)
        return false;

    QStringList files;
    {
        TMediaSelector selector;
        if (!selector.ExecuteInFolder(ProjectFolderPath(project->media),
                                      QStringLiteral("Select media to make a page from..."), true, false,
                                      TfrmChangeMedia::MediaRowExtensions()))
            return false;
        files = selector.SelectedFiles;
    }
    if (files.isEmpty())
        return false;

    // Several files share one set of choices, asked for once before any page is made.
    const bool several = files.size() > 1;
    int sharedTime = 0;
    int sharedTransition = 0;
    tTargetingMasks sharedMasks;
    sharedMasks.fill(-1);
    if (several) {
        QString unusedName;
        TNewPageSel dialog;
        if (!dialog.Execute(project->guid, unusedName, sharedTime, sharedTransition, sharedMasks, true))
            return false;
    }

    for (const QString& file : files) {
        // Asked for anew for each file, when the pages made before it are already in the list.
        const QString pageId = pages->MakeUniquePageId(file);
        auto page = NewProjectPage(session, *project, BareName(file));
        if (several) {
            page->time = sharedTime;
            page->transin = sharedTransition;
            page->masks = sharedMasks;
            // Pages made together keep the relative path as title, such as "sub\c.jpg"; a single
            // page starts with the bare name "c", which its dialog can change.
            page->title = file;
        } else {
            TNewPageSel dialog;
            // The dialog writes straight into the page's own fields; a cancel drops the page
            // before anything is saved.
            if (!dialog.Execute(project->guid, page->title, page->time, page->transin, page->masks, false))
                return false;
        }
        auto item = std::make_unique<tDisplayItem>();
        item->SetItemType(itMedia);
        item->SetMediaFileName(file);
        item->x = 0;
        item->y = 0;
        // The item starts at 0,0 and takes the page's size, for example 800 x 600, so the media
        // fills the page.
        item->w = page->width;
        item->h = page->height;
        page->AddItem(std::move(item));
        page->pageId = pageId;
        // IDs of pages saved earlier in the loop stay in pageIds although the result is false.
        if (!SaveAndList(std::move(page), *pages))
            return false;
        pageIds << pageId;
    }
    return true;
}
