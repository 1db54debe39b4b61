/*
 * Works out item names from the names already in use on a page. A new item gets its kind's word
 * with the lowest free number, compared without regard to case; a pasted item keeps its base name,
 * or gets a counted prefix when exactly that name is taken. Nothing here changes the page or the
 * item: a caller must store the returned name before asking for the next one, or it gets the same
 * name twice.
 */
#include "editor/designer/toolpanel/common/ItemNaming.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"

#include <QSet>

namespace {

bool PageHasName(const tVorlaneProduct& page, const QString& name, Qt::CaseSensitivity cs)
{
    for (int i = 0; i < page.ItemCount(); ++i)
        if (page.GetItem(i)->name.compare(name, cs) == 0)
            return true;
    return false;
}

}  // namespace

bool IsPlaceholderItemName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return true;
    // The prefix is matched with its case and its space, so "unnamed 3" and "Unnamed" are ordinary
    // names.
    if (!name.startsWith(QLatin1String("Unnamed ")))
        return false;
    // Set by the conversion only when all the text after the eight characters of the prefix is a
    // number: "3" passes, "3a" and an empty rest do not.
    bool whole = false;
    name.mid(8).toLongLong(&whole);
    return whole;
}

QString ItemKindWord(const tDisplayItem& item)
{
    switch (item.GetItemType()) {
    case itText: return QStringLiteral("Text");
    case itTextFile: return QStringLiteral("Text File");
    case itMedia: break;
    default: return {};
    }
    switch (item.GetMediaKind()) {
    case 1: return QStringLiteral("Image");
    case 2: return QStringLiteral("Sound");
    case 3:
    case 5: return QStringLiteral("Video");
    case 4: return QStringLiteral("Flash");
    case 6: return QStringLiteral("VLN");
    case 7: return QStringLiteral("HTML");
    default: return {};
    }
}

QString DefaultItemName(const tVorlaneProduct& page, const tDisplayItem& item)
{
    const QString word = ItemKindWord(item);
    if (word.isEmpty())
        return {};
    // Collect every name first: a single walk that counts up as it meets "word n" depends on the
    // order of the items and hands out a name already in use.
    QSet<QString> taken;
    for (int i = 0; i < page.ItemCount(); ++i)
        taken.insert(page.GetItem(i)->name.toCaseFolded());
    const QString prefix = word + u' ';
    // The loop ends at the latest one past the number of items, since that many names cannot fill
    // every number.
    for (qint64 n = 1;; ++n) {
        const QString candidate = prefix + QString::number(n);
        if (!taken.contains(candidate.toCaseFolded()))
            return candidate;
    }
}

QString PasteBaseName(const QString& name)
{
    if (name.left(6).toUpper() != QLatin1String("COPY ("))
        return name;
    QString rest = name.mid(6);
    // Counted within the rest after the six prefix characters: "2) Logo" has its bracket at 1 and
    // becomes "Logo", while "123) Logo" has it at 3 and stays whole.
    const int bracket = rest.indexOf(u')');
    if (bracket >= 0 && bracket <= 2)
        rest = rest.mid(bracket + 1).trimmed();
    return rest;
}

QString PastedItemName(const tVorlaneProduct& page, const QString& copiedName)
{
    const QString base = PasteBaseName(copiedName);
    QString candidate = base;
    // With "Logo" and "Copy (1) Logo" on the page, a copied "Logo" fails twice and gets "Copy (2)
    // Logo".
    for (int n = 1; PageHasName(page, candidate, Qt::CaseSensitive); ++n)
        candidate = QStringLiteral("Copy (") + QString::number(n) + QStringLiteral(") ") + base;
    return candidate;
}
