#pragma once
// How display items are named: the placeholder names that a new item takes, the default name of
// an item by its kind ("Image 3"), and the "Copy (n) " names that pasted items take.
#include <QString>

class tDisplayItem;
class tVorlaneProduct;

// True for a name that is blank, or "Unnamed " followed by a whole number.
bool IsPlaceholderItemName(const QString& name);
// The word an item's kind is named by ("Text", "Image", "Video"...); empty for kinds without one.
QString ItemKindWord(const tDisplayItem& item);
// The kind word and the lowest number n >= 1 for which no item of the page is named "word n"
// (without regard to case); empty when the kind has no word. The order of the page's items does
// not matter.
QString DefaultItemName(const tVorlaneProduct& page, const tDisplayItem& item);
// The name a pasted item is known by without its "Copy (n) " prefix: "Copy (2) Logo" gives "Logo";
// a bracket further than three characters in ("Copy (123) Logo") keeps "123) Logo".
QString PasteBaseName(const QString& name);
// The name a pasted item takes: the base name when no item of the page has it (exact comparison),
// else "Copy (n) base" with the lowest n that no item has.
QString PastedItemName(const tVorlaneProduct& page, const QString& copiedName);
