#pragma once
#include <QString>

#include <memory>

class tSQLResults;
class tSQLSession;

// All-or-nothing writes of the model. With its own transaction it sends "BEGIN;" and ends with
// "COMMIT;" or "ROLLBACK;"; inside a caller's transaction it marks a savepoint instead, so that a
// failed save still takes back only its own statements. Going out of scope without Commit rolls
// back, so no early return or exception can leave half a save behind.
class tModelTransaction {
public:
    tModelTransaction(tSQLSession* sql, bool ownTransaction);
    ~tModelTransaction();
    tModelTransaction(const tModelTransaction&) = delete;
    tModelTransaction& operator=(const tModelTransaction&) = delete;

    // False when the transaction could not be opened (nothing to roll back then).
    bool Begin();
    // Runs a statement; false when it failed, or when the link was lost since Begin.
    bool Exec(const QString& statement);
    std::unique_ptr<tSQLResults> Query(const QString& statement);
    bool Commit();
    void Rollback();

private:
    tSQLSession* sql_;
    bool own_;
    bool open_ = false;
};
