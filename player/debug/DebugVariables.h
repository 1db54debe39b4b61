#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The variable rows of the debug window: one row per variable, captioned "$$" + name. Rows are
// only added or updated, never removed, so a variable deleted from the store keeps its last
// value on screen; a value that did not change is not rewritten, so the list does not flicker.
struct tVarRow {
    QString caption;
    QString value;
};

// lines: all variables as name=value. Answers how many rows were added or changed.
int RefreshVariableRows(QList<tVarRow>& rows, QStringList lines);
