#pragma once
#include <QStringList>

#include <cstdint>

// The settings of a shape item. A display item keeps them as 21 text lines (ShapeSettingsToStrings);
// colours are Windows colour values, red in the low byte.
struct tShapeSettings {
    enum Kind : uint8_t {
        Rectangle = 0, Triangle = 1, RightTriangle = 2, Octagon = 3, RoundedRectangle = 4,
        Ellipse = 5, Line = 6, Star = 7, Custom = 8
    };

    uint8_t kind = Rectangle; // any other value draws a rectangle
    int32_t cornerRadius = 50;
    int32_t cornerCut = 50;
    int32_t lineWidth = 3;
    int32_t rotation = 0;     // degrees, clockwise on screen
    int32_t starVariant = 1;  // 1 to 8; outside values count as the nearest end
    bool borderOn = false;
    int32_t borderWidth = 3;
    uint32_t borderColour = 0;
    bool fillOn = true;
    uint32_t fillColour1 = 0xFFFFFF;
    uint32_t fillColour2 = 0xFFFFFF;
    int32_t fillAngle = 0;
    bool shadowOn = false;
    int32_t shadowDistance = 10;
    int32_t shadowAngle = 45; // degrees, clockwise from the right
    uint32_t shadowColour = 0x808080;
    bool backgroundOn = false;
    uint32_t backgroundColour1 = 0;
    uint32_t backgroundColour2 = 0;
    int32_t backgroundAngle = 0;

    bool operator==(const tShapeSettings&) const = default;
};

// 21 lines: the seventeen numbers in their order (colours as their 32-bit value), then the four
// flags border, fill, shadow and background as "1" or "0".
QStringList ShapeSettingsToStrings(const tShapeSettings& settings);

// Reads the text form. With 20 lines or fewer the record becomes the defaults; otherwise reading
// stops at the first line that is not a decimal integer and later fields keep their values.
void StringsToShapeSettings(const QStringList& lines, tShapeSettings& settings);
