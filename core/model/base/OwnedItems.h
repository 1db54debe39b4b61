#pragma once
#include <memory>
#include <vector>

// Adds item to a list that owns its items. Handing the list an item it already holds
// changes nothing (the list keeps its one owner), and a null item is ignored.
template <typename T>
void AddOwnedItem(std::vector<std::unique_ptr<T>>& items, std::unique_ptr<T> item)
{
    if (!item)
        return;
    for (const auto& listed : items)
        if (listed.get() == item.get()) {
            (void)item.release();  // already ours
            return;
        }
    items.push_back(std::move(item));
}
