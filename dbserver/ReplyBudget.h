#pragma once
#include <QtGlobal>

#include <atomic>

namespace dbserver {

// The one limit on what replies hold together while they are built and wait to be sent, shared
// by every connection. A reply takes its share as it grows and gives it back once written.
class ReplyBudget {
public:
    explicit ReplyBudget(qint64 limit) : limit_(limit) {}
    qint64 Limit() const { return limit_; }
    qint64 Used() const { return used_; }

    // One reply's share. Small replies take nothing (every connection may hold one); past that,
    // bytes are taken in steps of a mebibyte, so a growing reply seldom touches the shared count.
    class Lease {
    public:
        explicit Lease(ReplyBudget* budget = nullptr) : budget_(budget) {}
        ~Lease() { Release(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Makes the share cover a reply of this many bytes; false when the budget is spent.
        bool Cover(qint64 bytes);
        void Release();

    private:
        ReplyBudget* budget_;
        qint64 held_ = 0;
    };

private:
    bool Take(qint64 bytes);
    void Give(qint64 bytes) { used_ -= bytes; }

    const qint64 limit_;
    std::atomic<qint64> used_{0};
};

}  // namespace dbserver
