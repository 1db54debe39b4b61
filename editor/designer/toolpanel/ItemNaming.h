#pragma once
// How the tool panel names items: a name the user never chose ("Unnamed 3", or blank) gives way to
// a name from the item's kind ("Image 1", "Text File 2") when the item gets its content.
#include <QString>

class tDisplayItem;
class tVorlaneProduct;

// True for a blank name and for "Unnamed " followed by a whole number.
bool IsPlaceholderItemName(const QString& name);
// The kind's word and the first free number in one pass over the page's items; empty for kinds
// without a word (GIF, FLV, shapes, unknown media, external-source texts).
QString DefaultItemName(const tVorlaneProduct& page, const tDisplayItem& item);
