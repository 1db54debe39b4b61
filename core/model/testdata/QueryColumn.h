#pragma once
// The first column of every row of a statement, for tests that check the database beside the model.
#include "core/net/sqlObjects.h"

#include <QString>
#include <QStringList>

inline QStringList QueryColumn(tSQLSession* sql, const QString& statement)
{
    QStringList values;
    auto r = sql ? sql->Query(statement) : nullptr;
    for (qint64 row = 0; r && row < r->RowCount(); ++row) {
        r->SetRow(row);
        values << r->FieldByIndex(0);
    }
    return values;
}
