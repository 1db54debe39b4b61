#pragma once
// The font a text falls back to for letters its own font does not have: fontconfig's nearest
// installed font (by family, weight and slant) among those that have the most of them, at the
// text font's size and style, as a still text on the page would fall back.
#include <QRawFont>

#include <vector>

class QFont;

// Invalid when no installed font has any of the letters.
QRawFont FallbackRawFont(const QFont& font, const std::vector<char32_t>& missing);

// Whether a character takes no glyph of its own (controls, format characters such as the joiners
// and direction marks, line and paragraph separators): a font lacking it lacks nothing.
bool NeedsNoGlyph(char32_t c);
