#pragma once
// The item clipboard behind the designer's cut, copy and paste: copies of display items kept on the
// system clipboard under a MIME type of our own, so that items copied in one editor paste into
// another editor running beside it, and survive the designer window they came from.
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class tDisplayItem;

inline constexpr char kItemClipboardMimeType[] = "application/x-vorlane-display-items";

// The items in the clipboard's format (JSON, every stored field of each item, in order).
QByteArray EncodeClipboardItems(const std::vector<const tDisplayItem*>& items);
// Reads that format back. False, with error set and items empty, for data that is not a list of
// items in our format; nothing of a malformed block is taken over.
bool DecodeClipboardItems(const QByteArray& data, std::vector<std::unique_ptr<tDisplayItem>>& items, QString& error);

// Replaces what the system clipboard holds by copies of the items (none empties the item clipboard).
void PutItemsOnClipboard(const std::vector<const tDisplayItem*>& items);
// Copies of the items on the system clipboard, in order. False, with error set, when the clipboard
// holds our format but it cannot be read; true with no items when it holds none.
bool ItemsFromClipboard(std::vector<std::unique_ptr<tDisplayItem>>& items, QString& error);
// True unless the system clipboard holds at least one item of ours.
bool ItemClipboardEmpty();
