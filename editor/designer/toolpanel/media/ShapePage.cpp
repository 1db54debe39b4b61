#include "editor/designer/toolpanel/media/ShapePage.h"

#include "core/model/items/DisplayItem.h"
#include "editor/designer/controls/AngleEdit.h"
#include "editor/designer/controls/ColourButton.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/media/MediaPanel.h"
#include "editor/designer/toolpanel/media/TextPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <algorithm>

namespace {

struct tShapeExtra {
    int figure;
    int low, high;
    int32_t tShapeSettings::*field;
    const char* title;
    const char* left;
    const char* right;
    int ticks;
};

// The figures with a size of their own, and the slider each gets.
constexpr tShapeExtra kShapeExtras[] = {
    {tShapeSettings::Octagon, 3, 300, &tShapeSettings::cornerCut, "Hex Edge Size", "   Small", "Big   ", 10},
    {tShapeSettings::RoundedRectangle, 3, 300, &tShapeSettings::cornerRadius, "Rounded Edge Size", "   Small", "Big   ", 10},
    {tShapeSettings::Line, 3, 300, &tShapeSettings::lineWidth, "Line Thickness", "   Thin", "Thick   ", 10},
    {tShapeSettings::Star, 1, 8, &tShapeSettings::starVariant, "Sunburst Style", "", "", 1},
};

const tShapeExtra* ExtraOf(int figure)
{
    for (const tShapeExtra& e : kShapeExtras)
        if (e.figure == figure)
            return &e;
    return nullptr;
}

TAngleEdit* Dial(QWidget* parent, const QString& caption)
{
    auto* d = new TAngleEdit(parent);
    d->SetCaption(caption);
    d->setFixedSize(150, 56);
    return d;
}

QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> parts)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : parts) {
        w->setParent(row);
        h->addWidget(w, qobject_cast<QSlider*>(w) ? 1 : 0);
    }
    return row;
}

}  // namespace

TShapePage::TShapePage(TCtrlPanel& panel, TMediaPanel& media) : QWidget(nullptr), panel_(panel), media_(media)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(3);
    int row = 0;
    cboShapeStyle = new QComboBox(this);
    cboShapeStyle->addItems({QStringLiteral("Rectangle"), QStringLiteral("Eq. Triangle"), QStringLiteral("Rt. Triangle"),
                             QStringLiteral("Hexagon"), QStringLiteral("Round Rectangle"), QStringLiteral("Ellipse"),
                             QStringLiteral("Line"), QStringLiteral("Sunburst")});
    grid->addWidget(cboShapeStyle, row, 0, 1, 2);
    ShapeRotate = Dial(this, QStringLiteral("Rotate  "));
    grid->addWidget(ShapeRotate, row++, 2, 1, 2, Qt::AlignRight);

    pnlShapeExtras = new QWidget(this);
    auto* eg = new QGridLayout(pnlShapeExtras);
    eg->setContentsMargins(0, 0, 0, 0);
    lblExtratitle = new QLabel(pnlShapeExtras);
    tbShapeExtra = new QSlider(Qt::Horizontal);
    tbShapeExtra->setTickPosition(QSlider::TicksBelow);
    lblM = new QLabel;
    lblN = new QLabel;
    eg->addWidget(lblExtratitle, 0, 0);
    eg->addWidget(Row(pnlShapeExtras, {lblM, tbShapeExtra, lblN}), 1, 0);
    grid->addWidget(pnlShapeExtras, row++, 0, 1, 4);

    cboOutlineShape = new QCheckBox(QStringLiteral("Outline"), this);
    tbShapeOutline = new QSlider(Qt::Horizontal);
    tbShapeOutline->setRange(1, 40);
    btnoutlineColor = new TColourButton(this);
    grid->addWidget(cboOutlineShape, row, 0);
    grid->addWidget(Row(this, {new QLabel(QStringLiteral("   Thin")), tbShapeOutline, new QLabel(QStringLiteral("Thick   "))}), row, 1, 1, 2);
    grid->addWidget(btnoutlineColor, row++, 3);

    cboShapeBG = new QCheckBox(QStringLiteral("Background"), this);
    btnBgShapeCol = new TColourButton(this);
    btnBgShapeCol2 = new TColourButton(this);
    BGDir = Dial(this, QStringLiteral("Fill Direction  "));
    grid->addWidget(cboShapeBG, row, 0);
    grid->addWidget(Row(this, {btnBgShapeCol, btnBgShapeCol2}), row, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(BGDir, ++row, 1, 1, 3, Qt::AlignRight);
    ++row;
    cboFillColor = new QCheckBox(QStringLiteral("Fill"), this);
    btnFillCol = new TColourButton(this);
    btnFillCol2 = new TColourButton(this);
    FillDir = Dial(this, QStringLiteral("Fill Direction  "));
    grid->addWidget(cboFillColor, row, 0);
    grid->addWidget(Row(this, {btnFillCol, btnFillCol2}), row, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(FillDir, ++row, 1, 1, 3, Qt::AlignRight);
    ++row;
    btnShadowShape = new QCheckBox(QStringLiteral("Shadow"), this);
    tbShadowDistance = new QSlider(Qt::Horizontal);
    tbShadowDistance->setRange(1, 100);
    tbShadowDistance->setTickInterval(4);
    tbShadowDistance->setTickPosition(QSlider::TicksBelow);
    btnShadowCol = new TColourButton(this);
    ShapeShadowAngle = Dial(this, QStringLiteral("Angle  "));
    grid->addWidget(btnShadowShape, row, 0);
    grid->addWidget(Row(this, {new QLabel(QStringLiteral("   Near")), tbShadowDistance, new QLabel(QStringLiteral("Far   "))}), row, 1, 1, 2);
    grid->addWidget(btnShadowCol, row++, 3);
    grid->addWidget(ShapeShadowAngle, row++, 1, 1, 3, Qt::AlignRight);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    connect(cboShapeStyle, &QComboBox::currentIndexChanged, this, [this] { cboShapeStyleChange(); });
    for (QSlider* s : {tbShapeOutline, tbShadowDistance})
        connect(s, &QSlider::valueChanged, this, [this] { cboShapeBGClick(); });
    for (QCheckBox* c : {cboOutlineShape, cboShapeBG, cboFillColor, btnShadowShape})
        connect(c, &QCheckBox::clicked, this, [this] { cboShapeBGClick(); });
    for (TAngleEdit* d : {ShapeRotate, BGDir, FillDir, ShapeShadowAngle})
        d->OnChange = [this](TAngleEdit&) { cboShapeBGClick(); };
    for (TColourButton* b : {btnoutlineColor, btnBgShapeCol, btnBgShapeCol2, btnFillCol, btnFillCol2, btnShadowCol}) {
        panel_.JoinColourButton(b);
        b->OnColourChange = [this](TColourButton& sender) {
            panel_.KeepUserColours(sender);
            cboShapeBGClick();
        };
    }
    connect(tbShapeExtra, &QSlider::valueChanged, this, [this] { tbShapeExtraChange(); });
}

void TShapePage::Fill(tDisplayItem& item)
{
    media_.ShowEditorPage(this);
    tShapeSettings s;
    item.GetShape(s);
    if (s.kind <= tShapeSettings::Star)
        cboShapeStyle->setCurrentIndex(s.kind);
    ShapeRotate->SetAngle(s.rotation);
    cboOutlineShape->setChecked(s.borderOn);
    tbShapeOutline->setValue(s.borderWidth);
    btnoutlineColor->SetColour(s.borderColour);
    cboShapeBG->setChecked(s.backgroundOn);
    btnBgShapeCol->SetColour(s.backgroundColour1);
    btnBgShapeCol2->SetColour(s.backgroundColour2);
    BGDir->SetAngle(s.backgroundAngle);
    cboFillColor->setChecked(s.fillOn);
    btnFillCol->SetColour(s.fillColour1);
    btnFillCol2->SetColour(s.fillColour2);
    FillDir->SetAngle(s.fillAngle);
    btnShadowShape->setChecked(s.shadowOn);
    tbShadowDistance->setValue(s.shadowDistance);
    ShapeShadowAngle->SetAngle(s.shadowAngle);
    btnShadowCol->SetColour(s.shadowColour);
    cboFillColor->setEnabled(cboShapeBG->isChecked());
    ShowShapeExtras();
    media_.TextPage->btnUsebig->setEnabled(false);
}

void TShapePage::ShowShapeExtras()
{
    tDisplayItem* item = panel_.FocusedDisplayItem();
    if (!item)
        return;
    tShapeSettings s;
    item->GetShape(s);
    ExtrasTag = 1;
    const tShapeExtra* extra = ExtraOf(cboShapeStyle->currentIndex());
    pnlShapeExtras->setVisible(extra != nullptr);
    if (extra) {
        tbShapeExtra->setRange(extra->low, extra->high);
        tbShapeExtra->setValue(s.*(extra->field));
        lblExtratitle->setText(QString::fromLatin1(extra->title));
        lblM->setText(QString::fromLatin1(extra->left));
        lblN->setText(QString::fromLatin1(extra->right));
        tbShapeExtra->setTickInterval(extra->ticks);
    }
    ExtrasTag = 0;
}

void TShapePage::cboShapeStyleChange()
{
    tDisplayItem* item = media_.ItemForChange(true);
    if (!item)
        return;
    tShapeSettings s;
    item->GetShape(s);
    s.kind = uint8_t(std::max(0, cboShapeStyle->currentIndex()));
    item->SetShape(s);
    ShowShapeExtras();
    panel_.EditPageChange();
    media_.RepaintAtOnce();
}

void TShapePage::cboShapeBGClick()
{
    cboFillColor->setEnabled(cboShapeBG->isChecked());
    tDisplayItem* item = media_.ItemForChange(false);
    if (!item)
        return;
    tShapeSettings s;
    item->GetShape(s);
    const tShapeSettings stored = s;
    s.rotation = ShapeRotate->Angle();
    s.backgroundOn = cboShapeBG->isChecked();
    s.backgroundColour1 = btnBgShapeCol->Colour();
    s.backgroundColour2 = btnBgShapeCol2->Colour();
    s.backgroundAngle = BGDir->Angle();
    s.borderOn = cboOutlineShape->isChecked();
    s.borderWidth = tbShapeOutline->value();
    s.borderColour = btnoutlineColor->Colour();
    s.fillOn = cboFillColor->isChecked();
    s.fillColour1 = btnFillCol->Colour();
    s.fillColour2 = btnFillCol2->Colour();
    s.fillAngle = FillDir->Angle();
    s.shadowOn = btnShadowShape->isChecked();
    s.shadowDistance = tbShadowDistance->value();
    s.shadowAngle = ShapeShadowAngle->Angle();
    s.shadowColour = btnShadowCol->Colour();
    // The dials also report the angles the panel set while filling: those change nothing.
    if (s == stored)
        return;
    panel_.TakeUndoSnapshot();
    if (!(item = panel_.FocusedDisplayItem()))
        return;
    item->SetShape(s);
    media_.RepaintAtOnce();
}

void TShapePage::tbShapeExtraChange()
{
    if (ExtrasTag == 1)
        return;
    tDisplayItem* item = media_.ItemForChange(true);
    if (!item)
        return;
    tShapeSettings s;
    item->GetShape(s);
    if (const tShapeExtra* extra = ExtraOf(s.kind))
        s.*(extra->field) = tbShapeExtra->value();
    item->SetShape(s);
    media_.RepaintAtOnce();
}
