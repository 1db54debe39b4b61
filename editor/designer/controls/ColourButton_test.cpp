// The colour button's user colours (kept in the editor's settings as the colour dialog writes them)
// and its change reports.
#include "editor/designer/controls/ColourButton.h"

#include <gtest/gtest.h>

namespace {

TEST(ColourButtonTest, UserColoursReadAndWriteTheDialogsLines)
{
    struct {
        QStringList lines;
        QList<platform::COLORREF> colours;
    } const cases[] = {
        {{"ColorA=FF00FF", "ColorB=000080"}, {0xFF00FF, 0x000080}},
        {{"ColorA=ff00ff"}, {0xFF00FF}},
        {{"ColorA=nothex", "", "ColorC=12345678"}, {0x345678}},  // bad lines skipped, top byte dropped
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseUserColours(c.lines), c.colours) << c.lines.join(u',').toStdString();
        EXPECT_EQ(ParseUserColours(FormatUserColours(c.colours)), c.colours);
    }
    EXPECT_EQ(FormatUserColours({0x0000FF, 0xABCDEF}), (QStringList{"ColorA=0000FF", "ColorB=ABCDEF"}));
    // The dialog keeps sixteen.
    EXPECT_EQ(FormatUserColours(QList<platform::COLORREF>(20, 1)).size(), 16);
}

TEST(ColourButtonTest, APickReportsTheChangeAndKeepsTheUserColours)
{
    TColourButton button;
    int changes = 0, kept = 0;
    button.OnColourChange = [&](TColourButton&) { ++changes; };
    button.OnKeepUserColours = [&](TColourButton&) { ++kept; };
    struct {
        platform::COLORREF pick;
        int changes;
    } const steps[] = {{0x00FF00, 1}, {0x00FF00, 0}, {0xFF00FF00, 0}, {0x123456, 1}};
    for (const auto& s : steps) {
        changes = kept = 0;
        button.PickColour(s.pick);
        EXPECT_EQ(button.Colour(), s.pick & 0xFFFFFF);
        EXPECT_EQ(changes, s.changes);
        EXPECT_EQ(kept, 1);
    }
}

}  // namespace
