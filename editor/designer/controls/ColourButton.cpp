/*
 * Shows the current colour as an icon on a tool button and lets the user change it from a
 * drop-down grid or the modal colour dialog. Both routes first ask the owner to fill UserColours
 * and parse those lines into colour values. A choice from either ends in PickColour, which sets
 * the colour, redraws the icon, reports a change and then hands UserColours back to the owner.
 * Cancelling the dialog leaves both the colour and the list as they were.
 */
#include "editor/designer/controls/ColourButton.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>

using platform::COLORREF;

namespace {

// The drop-down window's standard colours (Windows colour values).
constexpr COLORREF kStandardColours[] = {
    0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333,
    0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080,
    0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33, 0xFF6633, 0x800080, 0x999999,
    0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0,
    0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF,
};

QIcon Swatch(COLORREF colour, QSize size)
{
    QPixmap pm(size);
    pm.fill(platform::ColorRefToQColor(colour));
    QPainter p(&pm);
    p.setPen(Qt::gray);
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return QIcon(pm);
}

}  // namespace

// Only the order of the readable lines counts, not the letter before "=": if ColorA is unreadable,
// ColorC becomes the first colour and FormatUserColours writes it back as ColorA. A line without
// "=" is dropped even when it is a valid number.
QList<COLORREF> ParseUserColours(const QStringList& lines)
{
    QList<COLORREF> colours;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        bool ok = false;
        const uint value = line.mid(eq + 1).trimmed().toUInt(&ok, 16);
        if (eq >= 0 && ok)
            colours.append(value & 0xFFFFFF);
    }
    return colours;
}

QStringList FormatUserColours(const QList<COLORREF>& colours)
{
    QStringList lines;
    // Zero padding keeps six digits, so 0xFF becomes "0000FF"; entries after the sixteenth, letter
    // P, are dropped.
    for (int i = 0; i < colours.size() && i < 16; ++i)
        lines.append(QStringLiteral("Color") + QChar(u'A' + i) + u'=' +
                     QStringLiteral("%1").arg(colours[i] & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper());
    return lines;
}

TColourButton::TColourButton(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(28, 14));
    setMenu(new QMenu(this));
    connect(menu(), &QMenu::aboutToShow, this, [this] { ShowDropDown(); });
    connect(this, &QToolButton::clicked, this, [this] { ExecuteDialog(); });
    // The initial colour needs an explicit draw, because SetColour returns early for an equal
    // value.
    Redraw();
}

void TColourButton::SetColour(COLORREF colour)
{
    // Masking before the comparison makes 0xFF00FF00 equal to a current 0x00FF00, so no change is
    // reported.
    colour &= 0xFFFFFF;
    if (colour == colour_)
        return;
    colour_ = colour;
    Redraw();
    if (OnColourChange)
        OnColourChange(*this);
}

void TColourButton::Redraw()
{
    setIcon(Swatch(colour_, iconSize()));
}

void TColourButton::PickColour(COLORREF colour)
{
    SetColour(colour);
    // Called even when the colour stayed the same, since the dialog may have altered only the
    // user's list.
    if (OnKeepUserColours)
        OnKeepUserColours(*this);
}

void TColourButton::ShowDropDown()
{
    if (OnLoadUserColours)
        OnLoadUserColours(*this);
    QMenu* m = menu();
    // The grid is rebuilt at each opening, so it shows the list just loaded; clearing deletes the
    // previous action together with its grid.
    m->clear();
    auto* grid = new QWidget(m);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    QList<COLORREF> colours(std::begin(kStandardColours), std::end(kStandardColours));
    const int standard = int(colours.size());
    colours.append(ParseUserColours(UserColours));
    for (int i = 0; i < colours.size(); ++i) {
        auto* cell = new QToolButton(grid);
        cell->setAutoRaise(true);
        cell->setIconSize(QSize(14, 14));
        cell->setIcon(Swatch(colours[i], QSize(14, 14)));
        const COLORREF c = colours[i];
        connect(cell, &QToolButton::clicked, this, [this, m, c] {
            m->close();
            PickColour(c);
        });
        // The user's colours start on a row of their own below the standard ones.
        const int at = i < standard ? i : standard + ((standard + 7) / 8 * 8 - standard) + (i - standard);
        // With 40 standard colours the rounding adds nothing and the first user colour gets cell
        // 40, row 5, column 0; with 42 it would get cell 48, row 6.
        layout->addWidget(cell, at / 8, at % 8);
    }
    auto* action = new QWidgetAction(m);
    action->setDefaultWidget(grid);
    m->addAction(action);
}

bool TColourButton::ExecuteDialog()
{
    if (OnLoadUserColours)
        OnLoadUserColours(*this);
    const QList<COLORREF> user = ParseUserColours(UserColours);
    // These slots are static and shared by every QColorDialog, so each one is overwritten, with
    // white where the list is shorter.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, i < user.size() ? platform::ColorRefToQColor(user[i]) : QColor(Qt::white));
    if (OnDialog)
        OnDialog(true);
    QColorDialog dialog(platform::ColorRefToQColor(colour_), window());
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (OnDialog)
        OnDialog(false);
    if (!ok)
        return false;
    QList<COLORREF> kept;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        kept.append(platform::QColorToColorRef(QColorDialog::customColor(i)));
    // Must precede PickColour, whose OnKeepUserColours call passes this list on.
    UserColours = FormatUserColours(kept);
    PickColour(platform::QColorToColorRef(dialog.currentColor()));
    return true;
}
