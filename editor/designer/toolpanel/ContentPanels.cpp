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
#include <QMenu>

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
    // The jump target's context menu is the Layers list's ("Move Up", "Move Down", "Delete").
    QMenu* layersMenu = static_cast<TLayersPanel*>(pnlLayers)->PopupMenu1;
    items->OnClickText->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(items->OnClickText, &QWidget::customContextMenuRequested, layersMenu,
            [field = items->OnClickText, layersMenu](const QPoint& at) { layersMenu->popup(field->mapToGlobal(at)); });
}
