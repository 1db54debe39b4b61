#include "core/model/base/ModelTransaction.h"

#include "core/net/sqlObjects.h"

namespace {
const QString kSavepoint = QStringLiteral("vln_model_save");
}

tModelTransaction::tModelTransaction(tSQLSession* sql, bool ownTransaction) : sql_(sql), own_(ownTransaction) {}

tModelTransaction::~tModelTransaction()
{
    Rollback();
}

bool tModelTransaction::Begin()
{
    if (!sql_)
        return false;
    open_ = Exec(own_ ? QStringLiteral("BEGIN;") : QStringLiteral("SAVEPOINT ") + kSavepoint);
    return open_;
}

bool tModelTransaction::Exec(const QString& statement)
{
    return Query(statement) != nullptr;
}

std::unique_ptr<tSQLResults> tModelTransaction::Query(const QString& statement)
{
    if (!sql_)
        return nullptr;
    // A lost link ends the transaction on the server. The SQL session would reconnect by itself
    // and run the rest of the save outside any transaction, so the save stops here instead.
    if (open_ && !sql_->Socket().Connected()) {
        open_ = false;
        return nullptr;
    }
    return sql_->Query(statement);
}

bool tModelTransaction::Commit()
{
    if (!open_)
        return false;
    if (!Exec(own_ ? QStringLiteral("COMMIT;") : QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint)) {
        Rollback();
        return false;
    }
    open_ = false;
    return true;
}

void tModelTransaction::Rollback()
{
    if (!open_)
        return;
    open_ = false;
    if (own_) {
        Exec(QStringLiteral("ROLLBACK;"));
    } else {
        Exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
        Exec(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
    }
}
