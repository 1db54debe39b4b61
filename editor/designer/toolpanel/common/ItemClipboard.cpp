/*
 * Turns display items into a compact JSON block for the clipboard and back into new items. Two
 * tables pair each JSON key with a member of the item, and both writing and reading walk them, so
 * the two directions stay in step. Reading is all or nothing: the block is checked for size,
 * format and version, then each item is built in a local list that reaches the caller only when
 * every entry was good. A clipboard without such a block is a success with no items, while a
 * damaged one is an error with a text.
 */
#include "editor/designer/toolpanel/common/ItemClipboard.h"

#include "core/model/items/DisplayItem.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include <limits>

namespace {

constexpr char kFormatName[] = "vorlane-display-items";
// Compared for equality when reading, so a block with any other number is refused as a whole.
constexpr int kFormatVersion = 1;
// More than any page holds; a larger block is not ours, or not worth reading.
constexpr qsizetype kMaxClipboardBytes = 64 * 1024 * 1024;

// Text fields of an item, in the order they are written.
struct tTextField {
    const char* key;
    // A pointer to member: one loop can read or set this field on whichever item it is given.
    QString tDisplayItem::* field;
};
// Reading requires every key listed here, so a key added to the table makes blocks written without
// it unreadable.
constexpr tTextField kTextFields[] = {
    {"filename", &tDisplayItem::filename}, {"params", &tDisplayItem::params},     {"params2", &tDisplayItem::params2},
    {"name", &tDisplayItem::name},         {"onclick", &tDisplayItem::onclick},   {"params3", &tDisplayItem::params3},
    {"timeline", &tDisplayItem::timeline}, {"mediacrop", &tDisplayItem::mediacrop},
};
struct tNumberField {
    const char* key;
    qint32 tDisplayItem::* field;
};
constexpr tNumberField kNumberFields[] = {
    {"x", &tDisplayItem::x},         {"y", &tDisplayItem::y},
    {"w", &tDisplayItem::w},         {"h", &tDisplayItem::h},
    {"depth", &tDisplayItem::depth}, {"loopcount", &tDisplayItem::loopCount},
    {"initialloopcount", &tDisplayItem::initialLoopCount},
};

// Stops at the first bad field and names it in error. The item may be half filled by then, so the
// caller has to discard it.
bool ReadItem(const QJsonObject& object, tDisplayItem& item, QString& error)
{
    for (const tTextField& f : kTextFields) {
        const QJsonValue v = object.value(QLatin1String(f.key));
        // A missing key fails this test as well, while an empty text passes.
        if (!v.isString()) {
            error = QStringLiteral("item field \"%1\" is missing or not a text").arg(QLatin1String(f.key));
            return false;
        }
        item.*f.field = v.toString();
    }
    // JSON has a single number type, so whole numbers and the range are checked here: 12.5 and
    // 2147483648 are refused, -1 is accepted.
    for (const tNumberField& f : kNumberFields) {
        const QJsonValue v = object.value(QLatin1String(f.key));
        const double d = v.toDouble();
        if (!v.isDouble() || d != qint64(d) || d < std::numeric_limits<qint32>::min() ||
            d > std::numeric_limits<qint32>::max()) {
            error = QStringLiteral("item field \"%1\" is missing or not a 32-bit whole number").arg(QLatin1String(f.key));
            return false;
        }
        item.*f.field = qint32(d);
    }
    const QJsonValue events = object.value(QLatin1String("clickevents"));
    if (!events.isString()) {
        error = QStringLiteral("item field \"clickevents\" is missing or not a text");
        return false;
    }
    item.clickEvents.SetText(events.toString());
    return true;
}

}  // namespace

// The pointers must not be null. An empty list still gives a valid block, with an empty "items"
// array.
QByteArray EncodeClipboardItems(const std::vector<const tDisplayItem*>& items)
{
    QJsonArray list;
    for (const tDisplayItem* item : items) {
        QJsonObject object;
        for (const tTextField& f : kTextFields)
            object.insert(QLatin1String(f.key), item->*f.field);
        for (const tNumberField& f : kNumberFields)
            object.insert(QLatin1String(f.key), item->*f.field);
        object.insert(QLatin1String("clickevents"), item->clickEvents.GetText());
        list.append(object);
    }
    QJsonObject root;
    root.insert(QLatin1String("format"), QLatin1String(kFormatName));
    root.insert(QLatin1String("version"), kFormatVersion);
    root.insert(QLatin1String("items"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool DecodeClipboardItems(const QByteArray& data, std::vector<std::unique_ptr<tDisplayItem>>& items, QString& error)
{
    // Cleared first, so a failed read never leaves the caller with items from before.
    items.clear();
    if (data.size() > kMaxClipboardBytes) {
        error = QStringLiteral("the clipboard's items are too large to paste");
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("the clipboard's items cannot be read: ") + parse.errorString();
        return false;
    }
    const QJsonObject root = document.object();
    // A missing or wrongly typed version reads as 0 and a missing format as an empty text, so
    // neither can match.
    if (root.value(QLatin1String("format")).toString() != QLatin1String(kFormatName) ||
        root.value(QLatin1String("version")).toInt() != kFormatVersion || !root.value(QLatin1String("items")).isArray()) {
        error = QStringLiteral("the clipboard holds items of an unknown format or version");
        return false;
    }
    // With ten entries of which the fourth is bad, three are built and then dropped with this
    // list; the caller gets none.
    std::vector<std::unique_ptr<tDisplayItem>> read;
    for (const QJsonValue& entry : root.value(QLatin1String("items")).toArray()) {
        auto item = std::make_unique<tDisplayItem>();
        if (!entry.isObject() || !ReadItem(entry.toObject(), *item, error)) {
            // For an object, ReadItem has already set a more exact error, which must not be
            // overwritten.
            if (!entry.isObject())
                error = QStringLiteral("an entry of the clipboard's items is not an item");
            return false;
        }
        read.push_back(std::move(item));
    }
    items = std::move(read);
    return true;
}

// Replaces whatever the clipboard held, including content in other formats.
void PutItemsOnClipboard(const std::vector<const tDisplayItem*>& items)
{
    auto* data = new QMimeData;  // owned by the clipboard from setMimeData on
    data->setData(QLatin1String(kItemClipboardMimeType), EncodeClipboardItems(items));
    QGuiApplication::clipboard()->setMimeData(data);
}

bool ItemsFromClipboard(std::vector<std::unique_ptr<tDisplayItem>>& items, QString& error)
{
    items.clear();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Nothing of ours on the clipboard is not an error: the result is true with an empty list, so
    // callers have to check the list too.
    if (!data || !data->hasFormat(QLatin1String(kItemClipboardMimeType)))
        return true;
    return DecodeClipboardItems(data->data(QLatin1String(kItemClipboardMimeType)), items, error);
}

// Decodes the whole block to find out, so the cost grows with its size. A block that cannot be
// read counts as empty, and its error text is dropped.
bool ItemClipboardEmpty()
{
    std::vector<std::unique_ptr<tDisplayItem>> items;
    QString error;
    return !ItemsFromClipboard(items, error) || items.empty();
}
