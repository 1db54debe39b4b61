#include "editor/designer/toolpanel/ToolbarButton.h"

#include "editor/designer/toolpanel/common/ToolbarIcons.h"

#include "platform/gui/SystemColors.h"

#include <QFontMetrics>

namespace {
constexpr int kHeight = 32;
constexpr int kMinimumWidth = 34;
// Where a caption starts: right of the pictogram.
constexpr int kCaptionLeft = 32;
}  // namespace

TToolbarButton::TToolbarButton(QWidget* parent, const QString& resourceName, const QString& hint, Kind kind,
                               const QString& caption)
    : TVorlaneButton(parent), kind_(kind)
{
    setObjectName(resourceName);
    setToolTip(hint);
    setAccessibleName(hint.isEmpty() ? caption : hint);
    // The keyboard focus stays in the field the user is typing into.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SetCanStayDown(kind == Toggle);
    if (!caption.isEmpty()) {
        // Dark text on the light faces, with a light shadow below it.
        const platform::TColor ink = platform::RGB(40, 48, 64);
        SetFontColor(ink);
        SetHotFontColor(ink);
        SetActiveFontColor(ink);
        SetDisabledFontColor(platform::RGB(150, 150, 150));
        for (auto setShadow : {&TVorlaneButton::SetFontShadowColor, &TVorlaneButton::SetHotFontShadowColor,
                               &TVorlaneButton::SetActiveFontColorShadow, &TVorlaneButton::SetDisabledFontColorShadow})
            (this->*setShadow)(platform::clWhite);
        QFont bold = font();
        bold.setBold(true);
        SetButtonFont(bold);
        SetAlignment(taLeftJustify);
        SetTextMargin(kCaptionLeft);
        SetCaption(caption);
    }
    resize(sizeHint());
    SetStateBitmap(ToolbarButtonFaces(objectName(), size(), !caption.isEmpty()));
    // A tool goes down when clicked and stays so; the manager raises the other tools of its group.
    if (kind == Tool)
        connect(this, &TVorlaneButton::clicked, this, [this] { SetDown(true); });
}

QSize TToolbarButton::sizeHint() const
{
    if (Caption().isEmpty())
        return {kMinimumWidth, kHeight};
    return {kCaptionLeft + QFontMetrics(font()).horizontalAdvance(Caption()) + 12, kHeight};
}

void TToolbarButton::resizeEvent(QResizeEvent*)
{
    // The faces are drawn for the size the row gives the button.
    SetStateBitmap(ToolbarButtonFaces(objectName(), size(), !Caption().isEmpty()));
}
