#include "editor/pages/PageDesignerLink.h"

namespace {

PageDesignerOpener& DesignerOpener()
{
    static PageDesignerOpener opener;
    return opener;
}

ChangeMediaOpener& MediaOpener()
{
    static ChangeMediaOpener opener;
    return opener;
}

}  // namespace

void SetPageDesignerOpener(PageDesignerOpener opener)
{
    DesignerOpener() = std::move(opener);
}

bool OpenPageDesigner(const TPageDesignerRequest& request)
{
    return DesignerOpener() && DesignerOpener()(request);
}

void SetChangeMediaOpener(ChangeMediaOpener opener)
{
    MediaOpener() = std::move(opener);
}

bool OpenChangeMedia(tVorlaneProduct& page, tVorlaneSession* session, const QString& mediaFolder, QWidget* owner)
{
    if (!MediaOpener())
        return true;
    // The dialog works on its own copy of the targeting masks, which come back only when it is
    // confirmed.
    tTargetingMasks masks = page.masks;
    if (!MediaOpener()(page, session, mediaFolder, masks, owner))
        return false;
    page.masks = masks;
    return true;
}
