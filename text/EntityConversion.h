#pragma once
#include <QString>

// Named HTML entities in UTF-16 text, as feeds and XML documents carry them.

// The one-character text of a named entity ("&amp;" -> "&"), compared with case;
// the entity text itself when no entity of that name is known.
QString HtmlEntityToChar(const QString& entity);

// Replaces every named entity of up to six letters by its character. Numeric references
// and unknown names stay as they are; an "&" that starts no entity is kept.
QString DecodeHtmlEntities(const QString& text);

// The number of named entities known (for tests of the table itself).
int HtmlEntityCount();
