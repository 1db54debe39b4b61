// The tool panel's content panels, in the order the layout restores them. Each line names the class
// that builds one panel.
#include "editor/designer/toolpanel/ContentPanel.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/PagePanel.h"

void TCtrlPanel::CreateContentPanels()
{
    pnlPage = new TPagePanel(*this);
    pnlMediaPos = new tContentPanel(*this, QStringLiteral("Item"));
    pnlMedia = new tContentPanel(*this, QStringLiteral("Media"));
    pnlLayers = new tContentPanel(*this, QStringLiteral("Layers"));
    pnlLayouts = new tContentPanel(*this, QStringLiteral("Layouts"));
    pnlCropping = new tContentPanel(*this, QStringLiteral("Cropping"));
}
