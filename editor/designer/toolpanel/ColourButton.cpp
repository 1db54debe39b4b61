/*
 * Draws a button whose face shows its current colour and lets the user change it from a drop-down
 * grid or a dialog. Both ways end in PickColour, which sets the colour, writes the custom colours
 * back and then calls OnChange. The custom colours live in the editor settings, so both ways
 * reload the button's copy, userColours_, before PickColour runs.
 */
#include "editor/designer/toolpanel/ColourButton.h"

#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/library/EditorSettings.h"
#include "platform/SystemColors.h"

#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

namespace {

constexpr int kMaxCustomColours = 16;

quint32 ColourToValue(const QColor& c)
{
    return quint32(platform::RGB(c.red(), c.green(), c.blue()));
}

QColor ValueToColour(quint32 v)
{
    // The mask drops anything above the three colour bytes, so a stray high byte cannot reach the
    // conversion.
    return platform::ToQColor(platform::TColor(v & 0xFFFFFF));
}

QToolButton* ColourSwatch(QWidget* parent, const QColor& colour)
{
    auto* swatch = new QToolButton(parent);
    swatch->setFixedSize(18, 18);
    swatch->setAutoRaise(true);
    QPixmap face(14, 14);
    face.fill(colour);
    // The outline is one pixel larger than the given size, so 13 covers all 14 pixels. The
    // temporary painter ends with this statement, before the icon copies the pixmap.
    QPainter(&face).drawRect(0, 0, 13, 13);
    swatch->setIcon(face);
    swatch->setToolTip(colour.name().toUpper());
    return swatch;
}

}  // namespace

QList<quint32> SharedCustomColours()
{
    QList<quint32> colours;
    for (const QString& line : EditorSettings().customcols) {
        const int eq = line.indexOf(u'=');
        bool ok = false;
        const quint32 value = line.mid(eq + 1).trimmed().toUInt(&ok, 16);
        // A line without "=" gives eq -1 and one starting with "=" gives 0; both are dropped, as
        // is bad or oversized hex. Later colours move up, so the letter in a key does not fix a
        // position.
        if (eq > 0 && ok && value <= 0xFFFFFF)
            colours << value;
    }
    return colours.mid(0, kMaxCustomColours);
}

void SetSharedCustomColours(const QList<quint32>& colours)
{
    QStringList lines;
    // Sixteen entries use the letters A to P. Pure red, 0x0000FF, first in the list becomes
    // "ColorA=0000FF".
    for (int i = 0; i < std::min<int>(int(colours.size()), kMaxCustomColours); ++i)
        lines << QStringLiteral("Color") + QChar(u'A' + i) + u'=' +
                     QStringLiteral("%1").arg(colours[i] & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
    EditorSettings().customcols = lines;
}

TColourButton::TColourButton(TCtrlPanel& panel, QWidget* parent) : QToolButton(parent), panel_(panel)
{
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(36, 14));
    auto* menu = new QMenu(this);
    setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this] { OpenDropDown(); });
    connect(this, &QToolButton::clicked, this, [this] { panel_.RunGuarded("colour dialog", [this] { FaceClick(); }); });
    Repaint();
}

quint32 TColourButton::ColourValue() const
{
    return ColourToValue(colour_);
}

void TColourButton::SetColour(const QColor& colour)
{
    colour_ = colour;
    Repaint();
}

void TColourButton::Repaint()
{
    QPixmap face(iconSize());
    face.fill(colour_);
    QPainter p(&face);
    p.setPen(QColor(90, 90, 90));
    p.drawRect(face.rect().adjusted(0, 0, -1, -1));
    setIcon(face);
}

void TColourButton::OpenDropDown()
{
    userColours_ = SharedCustomColours();
    QMenu* dropDown = menu();
    // Clearing deletes the previous widget action and with it the old grid, so swatches do not
    // pile up.
    dropDown->clear();
    auto* grid = new QWidget(dropDown);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    static const QList<quint32> standard{0x000000, 0x808080, 0x800000, 0x808000, 0x008000, 0x008080, 0x000080, 0x800080,
                                         0xFFFFFF, 0xC0C0C0, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF};
    QList<quint32> all;
    // The table is written with red in the high byte: 0x800000 becomes 0x000080 here, matching the
    // shared values.
    for (quint32 rgb : standard)
        all << ColourToValue(QColor::fromRgb(rgb));
    all << userColours_;
    for (int i = 0; i < all.size(); ++i) {
        const QColor colour = ValueToColour(all[i]);
        QToolButton* swatch = ColourSwatch(grid, colour);
        // The shared colours start a row of their own.
        const int row = i < standard.size() ? i / 8 : 2 + (i - int(standard.size())) / 8;
        const int column = i < standard.size() ? i % 8 : (i - int(standard.size())) % 8;
        layout->addWidget(swatch, row, column);
        connect(swatch, &QToolButton::clicked, this, [this, colour, dropDown] {
            // A click on a widget inside the menu does not close it by itself.
            dropDown->close();
            panel_.RunGuarded("colour pick", [this, colour] { PickColour(colour); });
        });
    }
    auto* action = new QWidgetAction(dropDown);
    action->setDefaultWidget(grid);
    dropDown->addAction(action);
}

void TColourButton::PickColour(const QColor& colour)
{
    SetColour(colour);
    // The button's user colours go back into the shared list with every change.
    if (!userColours_.isEmpty())
        SetSharedCustomColours(userColours_);
    if (OnChange)
        OnChange();
}

void TColourButton::FaceClick()
{
    QColor chosen = colour_;
    if (!panel_.ExecuteColourDialog(chosen))
        return;
    // Reloaded after the dialog; otherwise PickColour would write back the copy from an earlier
    // drop-down.
    userColours_ = SharedCustomColours();
    PickColour(chosen);
}
