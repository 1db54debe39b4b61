#pragma once
#include <QElapsedTimer>
#include <QHashFunctions>
#include <QString>

#include <mutex>
#include <unordered_map>

namespace dbserver {

// Slows password guessing: after a wrong password the refusal is answered only after a delay
// that grows with the failures for the same account from the same client address (200 ms,
// doubling, at most 5 s). A right password is answered at once and clears only its own account's
// record, so logging in to one known account does not speed up guessing another; a record is
// also forgotten some minutes after its last failure. The server holds a refused client for its
// delay without a thread, so a delayed client holds up no one else's log-in.
class LoginThrottle {
public:
    static constexpr int kFirstDelayMs = 200;
    static constexpr int kMaxDelayMs = 5000;
    static constexpr qint64 kForgetAfterMs = 5 * 60 * 1000;

    LoginThrottle();

    // Counts a failure for the account from the address and says how long its refusal waits.
    // Names that are no account share one record per address, so made-up names gain nothing.
    int FailureDelayMs(const QString& address, const QByteArray& account);
    void Succeeded(const QString& address, const QByteArray& account);

private:
    struct Record {
        int failures = 0;
        qint64 lastFailureMs = 0;
    };
    void ForgetOld(qint64 now);
    static QString Key(const QString& address, const QByteArray& account);

    std::mutex lock_;
    QElapsedTimer clock_;
    std::unordered_map<QString, Record> records_;
};

}  // namespace dbserver
