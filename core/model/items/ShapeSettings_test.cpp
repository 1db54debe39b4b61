#include "core/model/items/ShapeSettings.h"

#include <gtest/gtest.h>

namespace {

tShapeSettings Sample()
{
    tShapeSettings s;
    s.kind = tShapeSettings::Star;
    s.cornerRadius = 12;
    s.cornerCut = 7;
    s.lineWidth = 5;
    s.rotation = -30;
    s.starVariant = 4;
    s.borderOn = true;
    s.borderWidth = 2;
    s.borderColour = 0x0000FF;
    s.fillOn = false;
    s.fillColour1 = 0x123456;
    s.fillColour2 = 0x80000005; // a system colour, stored with its top bit set
    s.fillAngle = 270;
    s.shadowOn = true;
    s.shadowDistance = 4;
    s.shadowAngle = 135;
    s.shadowColour = 0x010203;
    s.backgroundOn = true;
    s.backgroundColour1 = 0xFF0000;
    s.backgroundColour2 = 0x00FF00;
    s.backgroundAngle = 90;
    return s;
}

TEST(ShapeSettingsTest, TextFormHasTheNumbersThenTheFlags)
{
    const QStringList lines = ShapeSettingsToStrings(Sample());
    const QStringList expected = {"7", "12", "7", "5", "-30", "4", "2", "255", "1193046", "-2147483643",
                                  "270", "4", "135", "66051", "16711680", "65280", "90", "1", "0", "1", "1"};
    EXPECT_EQ(lines, expected);
    tShapeSettings back;
    StringsToShapeSettings(lines, back);
    EXPECT_EQ(back, Sample());
    // Colours written unsigned by other writers read the same.
    QStringList unsignedColour = lines;
    unsignedColour[9] = "2147483653";
    tShapeSettings again;
    StringsToShapeSettings(unsignedColour, again);
    EXPECT_EQ(again.fillColour2, 0x80000005u);
    EXPECT_EQ(ShapeSettingsToStrings(tShapeSettings()),
              QStringList({"0", "50", "50", "3", "0", "1", "3", "0", "16777215", "16777215", "0", "10",
                           "45", "8421504", "0", "0", "0", "0", "1", "0", "0"}));
}

TEST(ShapeSettingsTest, ShortOrBadTextsKeepWhatCannotBeRead)
{
    struct Case {
        const char* name;
        int badLine;          // line replaced by a non-number, -1 for none
        int keep;             // line count kept (cut from the sample's text)
        bool expectDefaults;
    };
    const Case cases[] = {
        {"twenty lines give the defaults", -1, 20, true},
        {"no lines give the defaults", -1, 0, true},
        {"a bad first line keeps everything", 0, 21, false},
        {"a bad colour line stops there", 8, 21, false},
        {"a bad flag line stops there", 19, 21, false},
    };
    const QStringList full = ShapeSettingsToStrings(Sample());
    for (const Case& c : cases) {
        QStringList lines = full.mid(0, c.keep);
        if (c.badLine >= 0)
            lines[c.badLine] = "12a";
        tShapeSettings before;
        before.kind = tShapeSettings::Line;
        before.fillColour1 = 0xABCDEF;
        before.shadowOn = false;
        before.backgroundOn = false;
        tShapeSettings s = before;
        StringsToShapeSettings(lines, s);
        if (c.expectDefaults) {
            EXPECT_EQ(s, tShapeSettings()) << c.name;
            continue;
        }
        const int stop = c.badLine;
        EXPECT_EQ(s.kind, stop > 0 ? Sample().kind : before.kind) << c.name;
        EXPECT_EQ(s.fillColour1, stop > 8 ? Sample().fillColour1 : before.fillColour1) << c.name;
        EXPECT_EQ(s.shadowOn, stop > 19 ? Sample().shadowOn : before.shadowOn) << c.name;
        EXPECT_EQ(s.borderOn, stop > 17 ? Sample().borderOn : before.borderOn) << c.name;
        EXPECT_EQ(s.backgroundOn, before.backgroundOn) << c.name;
    }
    // A flag is on only when its line is exactly "1".
    QStringList flags = full;
    flags[17] = "2";
    flags[20] = "01";
    tShapeSettings s;
    StringsToShapeSettings(flags, s);
    EXPECT_FALSE(s.borderOn);
    EXPECT_FALSE(s.backgroundOn);
    EXPECT_TRUE(s.shadowOn);
}

}  // namespace
