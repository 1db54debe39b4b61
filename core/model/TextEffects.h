#pragma once
#include <QString>

#include <cstdint>

// The outline, drop shadow and background picture of a text item. Colours are Windows colour
// values (red in the low byte).
struct tTextEffects {
    bool outlineOn = false;
    int32_t outlineWidth = 0;  // counts only above 0
    uint32_t outlineColour = 0;
    bool shadowOn = false;
    int32_t shadowAngle = 0;   // degrees: 0 right, 90 down
    uint32_t shadowColour = 0;
    int32_t shadowDistance = 0; // counts only above 0
    bool pictureOn = false;
    uint32_t backgroundColour = 0; // behind the picture; first candidate for the key colour
    QString pictureFile;           // relative to the label's picture folder

    // Whether the outline and the shadow take part: each needs its flag and a positive size.
    bool HasOutline() const;
    bool HasShadow() const;

    bool operator==(const tTextEffects&) const = default;
};
