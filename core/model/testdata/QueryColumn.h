#pragma once
// The first column of every row of a statement, for tests that check the database beside the model.
// ok, when given, tells whether the statement ran (an empty list may be either).
#include "core/net/sqlObjects.h"

#include <QString>
#include <QStringList>

inline QStringList QueryColumn(tSQLSession* sql, const QString& statement, bool* ok = nullptr)
{
    QStringList values;
    auto r = sql ? sql->Query(statement) : nullptr;
    if (ok)
        *ok = r != nullptr;
    for (qint64 row = 0; r && row < r->RowCount(); ++row) {
        r->SetRow(row);
        values << r->FieldByIndex(0);
    }
    return values;
}
