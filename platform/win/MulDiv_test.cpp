#include "platform/win/MulDiv.h"

#include <gtest/gtest.h>

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    struct Case { int a, b, c, expected; };
    const Case cases[] = {
        {255, 100, 255, 100}, {0, 100, 255, 0}, {128, 100, 255, 50}, {127, 100, 255, 50},
        {1, 100, 255, 0}, {2, 100, 255, 1}, {3, 1, 2, 2}, {-3, 1, 2, -2}, {3, -1, 2, -2},
        {5, 7, 0, -1}, {0x7FFFFFFF, 2, 2, 0x7FFFFFFF}, {0x7FFFFFFF, 2, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win::MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}
