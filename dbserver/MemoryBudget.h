#pragma once
#include <QtGlobal>

#include <atomic>

namespace dbserver {

// One limit on memory that every connection shares: one for what replies hold together while
// they are built and wait to be sent, another for what statements hold while they arrive and run.
// A reply or statement takes its share as it grows and gives it back once done with.
class MemoryBudget {
public:
    explicit MemoryBudget(qint64 limit) : limit_(limit) {}
    // What a reply or statement may hold without taking a share.
    static constexpr qint64 kFreeBytes = 64 * 1024;
    qint64 Limit() const { return limit_; }
    qint64 Used() const { return used_; }

    // One reply's or statement's share. Small ones take nothing (every connection may hold one);
    // past that, bytes are taken in steps of a mebibyte, so a growing reply seldom touches the
    // shared count.
    class Lease {
    public:
        explicit Lease(MemoryBudget* budget = nullptr) : budget_(budget) {}
        ~Lease() { Release(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Makes the share cover a reply of this many bytes; false when the budget is spent.
        bool Cover(qint64 bytes);
        void Release();

    private:
        MemoryBudget* budget_;
        qint64 held_ = 0;
    };

private:
    bool Take(qint64 bytes);
    void Give(qint64 bytes) { used_ -= bytes; }

    const qint64 limit_;
    std::atomic<qint64> used_{0};
};

}  // namespace dbserver
