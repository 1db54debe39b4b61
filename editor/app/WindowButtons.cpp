#include "editor/app/WindowButtons.h"

#include "core/controls/VorlaneButton.h"

TVorlaneButton* MakeWindowButton(QWidget* parent, const QString& name, const QString& glyph, QRect where)
{
    auto* button = new TVorlaneButton(parent);
    button->setObjectName(name);
    button->setGeometry(where);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(where.height() - 6);
    font.setBold(true);
    button->SetButtonFont(font);
    button->SetFontColor(platform::TColor(0x000000));
    button->SetFontShadowColor(platform::TColor(0xC0C0C0));
    button->SetHotFontColor(platform::TColor(0x0000C0));  // dark red, red in the low byte
    button->SetCaption(glyph);
    return button;
}
