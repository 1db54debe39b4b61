#include "player/util/Int64List.h"

#include <gtest/gtest.h>

namespace {

TEST(Int64List, GrowsInStepsThenByAQuarter)
{
    TInt64List list;
    EXPECT_EQ(list.Capacity(), 0);
    const std::pair<int, int> growth[] = {  // (the nth item added, the capacity after it)
        {1, 4}, {4, 4}, {5, 8}, {9, 12}, {13, 28}, {29, 44}, {45, 60}, {61, 76}, {77, 95}, {96, 118},
    };
    int added = 0;
    for (const auto& [nth, capacity] : growth) {
        while (added < nth) {
            EXPECT_EQ(list.Add(qint64(added) * 1000000007LL - 5), added);
            ++added;
        }
        EXPECT_EQ(list.Capacity(), capacity) << "after " << nth;
        EXPECT_EQ(list.Count(), nth);
    }
    for (int i = 0; i < added; ++i)
        ASSERT_EQ(list.Get(i), qint64(i) * 1000000007LL - 5);
    EXPECT_EQ(list.Get(added), 0);
    EXPECT_EQ(list.Get(-1), 0);
}

TEST(Int64List, CountAndCapacity)
{
    TInt64List list;
    for (qint64 v : {qint64(INT64_MIN), qint64(-1), qint64(7), qint64(INT64_MAX), qint64(9)})
        list.Add(v);

    // shrinking the count and growing it again gives zeros, never the old values
    list.SetCount(2);
    list.SetCount(6);
    EXPECT_EQ(list.Count(), 6);
    const qint64 expected[] = {INT64_MIN, -1, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list.Get(i), expected[i]) << i;

    list.SetCount(40);  // beyond the capacity: grows to exactly the count
    EXPECT_EQ(list.Capacity(), 40);
    EXPECT_EQ(list.Get(39), 0);

    list.SetCapacity(1);  // below the count: the count follows
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0), INT64_MIN);
    EXPECT_EQ(list.Add(3), 1);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Items(), nullptr);
    list.SetCount(-3);
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
