#include "core/model/items/EditingGuidesManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Guides = std::vector<std::pair<int, int>>;  // (position, flag)

Guides guidesOf(const tGuidesManager& m)
{
    Guides out;
    for (int i = 0; i < m.Count(); ++i)
        out.emplace_back(m.GetGuide(i)->Position, m.GetGuide(i)->Flag);
    return out;
}

TEST(EditingGuides, FindsTheFirstGuideWithinSixPixels)
{
    tGuidesManager m;
    m.Add(100, 0);  // vertical: compared with x
    m.Add(103, 0);
    m.Add(50, 1);   // horizontal: compared with y
    struct Case {
        int x, y, index;
    };
    const Case cases[] = {
        {95, 0, 0}, {100, 0, 0}, {102, 0, 0}, {105, 0, 0},  // the first of two near guides wins
        {106, 0, 1}, {108, 0, 1}, {109, 0, -1}, {94, 0, -1},
        {0, 45, 2}, {0, 55, 2}, {0, 44, -1}, {0, 56, -1},
        {50, 100, -1},  // x is never tested against the horizontal guide at 50
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.FindGuideNear(c.x, c.y), c.index) << c.x << "," << c.y;
    EXPECT_EQ(tGuidesManager().FindGuideNear(0, 0), -1);
}

TEST(EditingGuides, TextForm)
{
    struct Case {
        QString text;
        Guides guides;
        QString saved;  // what the loaded guides save as
    };
    const Case cases[] = {
        {"000A8014", {{10, 0}, {20, 1}}, "000A8014"},
        {"000a8014", {{10, 0}, {20, 1}}, "000A8014"},   // lower case reads the same
        {"", {}, ""},
        {"000A8", {{10, 0}}, "000A"},                   // one character left over is ignored
        {"000A80", {{10, 0}, {0x80, 0}}, "000A0080"},   // a short last group counts
        {"00Z1", {{1, 0}}, "0001"},                     // a non-hex character counts as 0
        {"FFFF7FFF", {{32767, 1}, {32767, 0}}, "FFFF7FFF"},
    };
    for (const Case& c : cases) {
        tGuidesManager m;
        m.Add(1, 1);  // replaced by the load
        m.LoadFromText(c.text);
        EXPECT_EQ(guidesOf(m), c.guides) << c.text.toStdString();
        EXPECT_EQ(m.SaveToText(), c.saved) << c.text.toStdString();
    }

    // Positions keep 15 bits; any set flag is the top bit.
    tGuidesManager m;
    m.Add(40000, 0);
    m.Add(7, 2);
    EXPECT_EQ(m.SaveToText(), "1C408007");
}

TEST(EditingGuides, HexWords)
{
    const std::pair<QString, int> cases[] = {
        {"", 0}, {"A", 10}, {"8014", 0x8014}, {"FFFF", 0xFFFF},
        {"ff", 0},          // only upper-case digits count; the text form upper-cases first
        {"1G2", 0x102},
        {"12345", 0x2345},  // held in 16 bits
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(HexWordToInt(text), value) << text.toStdString();
}

TEST(EditingGuides, OwnsAndRemovesGuides)
{
    tGuidesManager m;
    EXPECT_EQ(m.Add(std::make_unique<tGuide>(5, 0)), 0);
    EXPECT_EQ(m.Add(6, 1), 1);
    EXPECT_EQ(m.GetGuide(2), nullptr);
    EXPECT_EQ(m.GetGuide(-1), nullptr);
    m.Delete(0);
    EXPECT_EQ(guidesOf(m), (Guides{{6, 1}}));
    m.Delete(5);  // outside the list: nothing happens
    EXPECT_EQ(m.Count(), 1);
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
}

}  // namespace
