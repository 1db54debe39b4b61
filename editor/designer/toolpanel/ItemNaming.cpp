#include "editor/designer/toolpanel/ItemNaming.h"

#include "core/model/DisplayItem.h"
#include "core/model/VorlaneProduct.h"

bool IsPlaceholderItemName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return true;
    if (!name.startsWith(QLatin1String("Unnamed ")))
        return false;
    bool ok = false;
    name.mid(8).toInt(&ok);
    return ok;
}

QString DefaultItemName(const tVorlaneProduct& page, const tDisplayItem& item)
{
    QString word;
    switch (item.GetItemType()) {
    case itText: word = QStringLiteral("Text"); break;
    case itTextFile: word = QStringLiteral("Text File"); break;
    case itMedia:
        switch (item.GetMediaKind()) {
        case 1: word = QStringLiteral("Image"); break;
        case 2: word = QStringLiteral("Sound"); break;
        case 3:
        case 5: word = QStringLiteral("Video"); break;
        case 4: word = QStringLiteral("Flash"); break;
        case 6: word = QStringLiteral("VLN"); break;
        case 7: word = QStringLiteral("HTML"); break;
        default: break;
        }
        break;
    default: break;
    }
    if (word.isEmpty())
        return {};
    int n = 1;
    for (int i = 0; i < page.ItemCount(); ++i)
        if (page.GetItem(i)->name.compare(word + u' ' + QString::number(n), Qt::CaseInsensitive) == 0)
            ++n;
    return word + u' ' + QString::number(n);
}
