#pragma once
#include <QString>
#include <QStringList>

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

// The effects a text item has before any are chosen: all off, outline width 2, shadow at 45
// degrees and 2 pixels away.
tTextEffects DefaultTextEffects();

// The ten stored values: outline on, shadow on, picture on ("1"/"0"), outline width, outline
// colour, shadow angle, shadow colour, shadow distance, background colour, picture file.
QStringList TextEffectsToStrings(const tTextEffects& effects);
// Reads them back. Eight values or fewer give DefaultTextEffects(); a number that does not read
// keeps its default, and the picture file needs all ten values.
tTextEffects StringsToTextEffects(const QStringList& values);
