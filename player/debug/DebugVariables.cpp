#include "player/debug/DebugVariables.h"

#include <algorithm>

int RefreshVariableRows(QList<tVarRow>& rows, QStringList lines)
{
    lines.sort();
    int changed = 0;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        const QString caption = QStringLiteral("$$") + (eq < 0 ? line : line.left(eq));
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        auto row = std::find_if(rows.begin(), rows.end(), [&](const tVarRow& r) { return r.caption == caption; });
        if (row == rows.end()) {
            rows.append({caption, value});
            ++changed;
        } else if (row->value != value) {
            row->value = value;
            ++changed;
        }
    }
    return changed;
}
