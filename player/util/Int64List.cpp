/*
 * Keeps the integers in one owned array that is replaced whenever the capacity changes, so a
 * pointer from Items() lasts only until then.
 */
#include "player/util/Int64List.h"

#include <algorithm>

TInt64List::~TInt64List()
{
    Clear();
}

void TInt64List::Grow()
{
    // Large lists grow by a quarter, small ones in steps, as the lists of the class library do.
    const int delta = FCapacity > 64 ? FCapacity / 4 : FCapacity > 8 ? 16 : 4;
    // A capacity of 76 grows by 19 to 95; one of 8 still grows by 4, to 12.
    SetCapacity(FCapacity + delta);
}

int TInt64List::Add(qint64 value)
{
    if (FCount == FCapacity)
        Grow();
    FItems[std::size_t(FCount)] = value;
    return FCount++;
}

qint64 TInt64List::Get(int index) const
{
    return index >= 0 && index < FCount ? FItems[std::size_t(index)] : 0;
}

void TInt64List::SetCapacity(int n)
{
    n = std::max(n, 0);
    if (n == FCapacity)
        return;
    std::unique_ptr<qint64[]> items;
    if (n > 0) {
        items = std::make_unique<qint64[]>(std::size_t(n));
        std::copy_n(FItems.get(), std::min(FCount, n), items.get());
    }
    FItems = std::move(items);
    FCapacity = n;
    FCount = std::min(FCount, n);
}

void TInt64List::SetCount(int n)
{
    n = std::max(n, 0);
    if (n > FCapacity)
        SetCapacity(n);
    // Shrinking the count leaves the old values in the array, so slots taken back into use must be
    // cleared here.
    if (n > FCount)
        std::fill(FItems.get() + FCount, FItems.get() + n, 0);
    FCount = n;
}

void TInt64List::Clear()
{
    FCount = 0;
    SetCapacity(0);
}
