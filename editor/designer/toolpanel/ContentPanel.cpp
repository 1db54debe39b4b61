#include "editor/designer/toolpanel/ContentPanel.h"

#include "editor/designer/toolpanel/CtrlPanel.h"

tContentPanel::tContentPanel(TCtrlPanel& panel, const QString& caption)
    : QWidget(nullptr), Caption(caption), panel_(panel)
{
    setObjectName(caption);
}
