#pragma once
// The tool panel's "Cropping" panel: how many pixels are cut from each edge of the focused item's
// media, whether the cut applies to its mask picture too, and the crop editor.
#include "editor/designer/toolpanel/ContentPanel.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

class TCroppingPanel : public tContentPanel {
public:
    explicit TCroppingPanel(TCtrlPanel& panel);

    void FillFromItem(tDisplayItem& item) override;
    void ShowSelectionState(int state, int count) override;

    // Whether cropping applies to an item: pictures, video, Flash, QuickTime, web pages, GIF and FLV.
    static bool CroppingAvailable(const tDisplayItem& item);
    // The picture the crop editor shows for an item: a GIF itself, else the media's snapshot; empty
    // when there is none.
    QString CropPicture(const tDisplayItem& item) const;
    void btnCropEditorClick();
    // With one item selected: the notice "Cropping not available for selection" covers the panel
    // unless the item can be cropped.
    void ShowSupport(const tDisplayItem* item);

    QSpinBox* spnCropLeft = nullptr;
    QSpinBox* spnCropRight = nullptr;
    QSpinBox* spnCropTop = nullptr;
    QSpinBox* spnCropBottom = nullptr;
    QCheckBox* cboCropMask = nullptr;
    QPushButton* btnCropEditor = nullptr;

private:
    // Writes the spin's edge; at once (leaving the spin, Enter) or after the delayed update.
    void StoreEdge(QSpinBox* spin, bool now);
};
