/*
 * Lets leases draw whole steps from one atomic count, without a lock.
 */
#include "dbserver/MemoryBudget.h"

namespace dbserver {

namespace {
const qint64 kStep = 1024 * 1024;
}  // namespace

bool MemoryBudget::Take(qint64 bytes)
{
    // Added before the check, so two racing takers cannot both get the last bytes.
    if (used_.fetch_add(bytes) + bytes <= limit_)
        return true;
    used_ -= bytes;
    return false;
}

bool MemoryBudget::Lease::Cover(qint64 bytes)
{
    if (!budget_ || bytes <= held_ + kFreeBytes)
        return true;
    // 100 KiB is 36 past the free 64, rounded up to 1 MiB.
    const qint64 wanted = (bytes - kFreeBytes + kStep - 1) / kStep * kStep;
    if (!budget_->Take(wanted - held_))
        return false;
    held_ = wanted;
    return true;
}

void MemoryBudget::Lease::Release()
{
    if (budget_ && held_ > 0)
        budget_->Give(held_);
    held_ = 0;
}

}  // namespace dbserver
