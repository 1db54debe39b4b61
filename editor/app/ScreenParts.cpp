#include "editor/app/ScreenParts.h"

#include "core/controls/forms/VorlaneButton.h"

#include <QPainter>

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

QImage GradientBand(QSize size, QColor top, QColor bottom, bool redLine)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient band(0, 0, 0, size.height());
    band.setColorAt(0, top);
    band.setColorAt(1, bottom);
    p.fillRect(image.rect(), band);
    if (redLine) {
        p.setPen(QColor(200, 40, 40));
        p.drawLine(0, size.height() - 1, size.width(), size.height() - 1);
    }
    return image;
}
