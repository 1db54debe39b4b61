// The tool panel's content panels, in the order the layout restores them. Each line names the class
// that builds one panel.
#include "editor/designer/toolpanel/ContentPanel.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/MediaPanel.h"

void TCtrlPanel::CreateContentPanels()
{
    pnlPage = new tContentPanel(*this, QStringLiteral("Page"));
    pnlMediaPos = new tContentPanel(*this, QStringLiteral("Item"));
    pnlMedia = new TMediaPanel(*this);
    pnlLayers = new tContentPanel(*this, QStringLiteral("Layers"));
    pnlLayouts = new tContentPanel(*this, QStringLiteral("Layouts"));
    pnlCropping = new tContentPanel(*this, QStringLiteral("Cropping"));
}
