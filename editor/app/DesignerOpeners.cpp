#include "editor/app/DesignerOpeners.h"

#include "editor/designer/ProductEditor.h"
#include "editor/designer/dialogs/changemediaform.h"
#include "editor/library/launcher/PagePreview.h"

bool RunPageDesigner(const TPageDesignerRequest& request)
{
    if (!request.Page)
        return false;
    // A window of its own: the caller hides itself once the designer shows, which would hide a
    // designer it owned too.
    TProductEditor designer;
    designer.MediaCache = request.MediaCache;
    designer.Project = request.Project;
    designer.Page = request.Page;
    designer.Session = request.Session;
    designer.BarcodeReader = request.BarcodeReader;
    designer.FeedClient = request.Feeds;
    designer.CallerWindow = request.CallerWindow;
    designer.ProjectKey = QString::number(request.ProjectKey);
    designer.SaveChanges = request.Save;
    return designer.ShowModal() == TProductEditor::kModalOk;
}

bool RunChangeMedia(tVorlaneProduct& page, tVorlaneSession* session, const QString& mediaFolder, tTargetingMasks& masks,
                    QWidget* owner)
{
    TfrmChangeMedia dialog(owner);
    dialog.Previewer = [](int pageId, const QString& folder) { ShowPagePreview(pageId, folder, false, true); };
    dialog.Masks = masks;
    // A page just made from a layout is aimed at its screens here too.
    if (!dialog.Execute(&page, session, true, mediaFolder))
        return false;
    masks = dialog.Masks;
    return true;
}

void InstallPageEditorOpeners()
{
    SetPageDesignerOpener(&RunPageDesigner);
    SetChangeMediaOpener(&RunChangeMedia);
}
