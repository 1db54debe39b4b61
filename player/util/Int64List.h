#pragma once
#include <QtGlobal>

#include <memory>

// A growable array of signed 64-bit integers (for example the text positions at which the
// stories of a feed text start). Not guarded: one thread at a time.
class TInt64List {
public:
    TInt64List() = default;
    ~TInt64List();
    TInt64List(const TInt64List&) = delete;
    TInt64List& operator=(const TInt64List&) = delete;

    // Appends, growing when full; returns the new item's index.
    int Add(qint64 value);
    // The item at an index below Count; 0 for any other index.
    qint64 Get(int index) const;
    // Reallocates to n items (never below 0); items beyond n are dropped.
    void SetCapacity(int n);
    // Grows the capacity to n when needed, zeroes new items, sets Count.
    void SetCount(int n);
    // Count 0 and capacity 0.
    void Clear();

    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    const qint64* Items() const { return FItems.get(); }

private:
    void Grow();

    std::unique_ptr<qint64[]> FItems;
    int FCount = 0;
    int FCapacity = 0;
};
