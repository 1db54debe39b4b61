#include "player/debug/DebugVariables.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugVariables, RowsAreAddedSortedUpdatedOnChangeAndNeverDropped)
{
    QList<tVarRow> rows;
    EXPECT_EQ(RefreshVariableRows(rows, {"Zeta=1", "Alpha=a=b", "Empty="}), 3);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].caption, "$$Alpha");
    EXPECT_EQ(rows[0].value, "a=b") << "only the first '=' separates name and value";
    EXPECT_EQ(rows[1].caption, "$$Empty");
    EXPECT_EQ(rows[2].caption, "$$Zeta");

    struct Step { QStringList lines; int changed; QStringList values; };
    const Step steps[] = {
        {{"Zeta=1", "Alpha=a=b", "Empty="}, 0, {"a=b", "", "1"}},
        {{"Zeta=2", "Alpha=a=b", "Empty="}, 1, {"a=b", "", "2"}},
        // Zeta left the store: its row and last value stay; a new variable is appended.
        {{"Alpha=x", "Beta=y"}, 2, {"x", "", "2", "y"}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(RefreshVariableRows(rows, s.lines), s.changed);
        QStringList values;
        for (const tVarRow& r : rows)
            values << r.value;
        EXPECT_EQ(values, s.values);
    }
    EXPECT_EQ(rows.last().caption, "$$Beta");
}

}  // namespace
