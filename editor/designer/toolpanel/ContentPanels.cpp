// The tool panel's content panels, in the order the layout restores them. Each line names the class
// that builds one panel.
#include "editor/designer/toolpanel/ContentPanel.h"
#include "editor/designer/toolpanel/panels/CroppingPanel.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/panels/ItemPanel.h"
#include "editor/designer/toolpanel/panels/LayersPanel.h"
#include "editor/designer/toolpanel/panels/LayoutsPanel.h"
#include "editor/designer/toolpanel/media/MediaPanel.h"
#include "editor/designer/toolpanel/panels/PagePanel.h"

#include <QLineEdit>

void TCtrlPanel::CreateContentPanels()
{
    pnlPage = new TPagePanel(*this);
    pnlMediaPos = new TItemPanel(*this);
    pnlMedia = new TMediaPanel(*this);
    pnlLayers = new TLayersPanel(*this);
    pnlLayouts = new TLayoutsPanel(*this);
    pnlCropping = new TCroppingPanel(*this);
    // A scan goes into the Page ID, or into the focused item's jump target while that has the focus.
    auto* items = static_cast<TItemPanel*>(pnlMediaPos);
    static_cast<TPagePanel*>(pnlPage)->TakeScansWhileFocused(items->OnClickText, [items] { return items->JumpTargetTakesScans(); });
}
