#pragma once
// The "Shape" page of the Media panel: the figure of a shape item, its rotation, outline,
// background, fill and shadow, and the one size that belongs to the figure (hexagon edge, rounded
// corner, line thickness or sunburst style).
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class TAngleEdit;
class TColourButton;
class TCtrlPanel;
class TMediaPanel;
class tDisplayItem;

class TShapePage : public QWidget {
public:
    TShapePage(TCtrlPanel& panel, TMediaPanel& media);

    void Fill(tDisplayItem& item);
    // Shows the figure's own size slider (with its range, title and end captions) or hides it.
    void ShowShapeExtras();

    QComboBox* cboShapeStyle;
    TAngleEdit* ShapeRotate;
    QCheckBox* cboOutlineShape;
    QSlider* tbShapeOutline;
    TColourButton* btnoutlineColor;
    QCheckBox* cboShapeBG;
    TColourButton* btnBgShapeCol;
    TColourButton* btnBgShapeCol2;
    TAngleEdit* BGDir;
    QCheckBox* cboFillColor;
    TColourButton* btnFillCol;
    TColourButton* btnFillCol2;
    TAngleEdit* FillDir;
    QCheckBox* btnShadowShape;
    QSlider* tbShadowDistance;
    TAngleEdit* ShapeShadowAngle;
    TColourButton* btnShadowCol;
    QWidget* pnlShapeExtras;
    QLabel* lblExtratitle;
    QSlider* tbShapeExtra;
    QLabel* lblM;
    QLabel* lblN;
    // The extras group's busy flag while it is set up.
    int ExtrasTag = 0;

private:
    void cboShapeStyleChange();
    void cboShapeBGClick();
    void tbShapeExtraChange();

    TCtrlPanel& panel_;
    TMediaPanel& media_;
};
