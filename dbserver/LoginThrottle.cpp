/*
 * Keeps one failure record per address and account under a lock; each failure lengthens the next
 * delay, and a success erases the record.
 */
#include "dbserver/LoginThrottle.h"

namespace dbserver {

LoginThrottle::LoginThrottle()
{
    clock_.start();
}

// The caller must hold lock_.
void LoginThrottle::ForgetOld(qint64 now)
{
    for (auto it = records_.begin(); it != records_.end();) {
        if (now - it->second.lastFailureMs > kForgetAfterMs)
            it = records_.erase(it);
        else
            ++it;
    }
}

QString LoginThrottle::Key(const QString& address, const QByteArray& account)
{
    return address + QLatin1Char('\n') + QString::fromUtf8(account);
}

int LoginThrottle::FailureDelayMs(const QString& address, const QByteArray& account)
{
    std::lock_guard<std::mutex> guard(lock_);
    const qint64 now = clock_.elapsed();
    // Swept only when the table has grown, so a failure costs nothing in the usual case.
    if (records_.size() >= 1024)
        ForgetOld(now);
    Record& r = records_[Key(address, account)];
    // The sweep above is often skipped, so an expired record may still be here and starts over.
    if (r.failures > 0 && now - r.lastFailureMs > kForgetAfterMs)
        r.failures = 0;
    // The cap keeps the shift below small: a fourth failure gives 200 << 3 = 1600 ms, a sixth
    // 6400, cut to 5000.
    r.failures = qMin(r.failures + 1, 16);
    r.lastFailureMs = now;
    const qint64 delay = qint64(kFirstDelayMs) << (r.failures - 1);
    return static_cast<int>(qMin<qint64>(delay, kMaxDelayMs));
}

void LoginThrottle::Succeeded(const QString& address, const QByteArray& account)
{
    std::lock_guard<std::mutex> guard(lock_);
    records_.erase(Key(address, account));
}

}  // namespace dbserver
