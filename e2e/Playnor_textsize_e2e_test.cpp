// A text sized in points shows at the same height in the real designer and in the real player on
// one screen, whatever the screen's dots per inch: the height of its capitals' ink on the screen
// is what the font's own outline of a capital measures at points × dpi / 72 pixels. Skipped
// without Xvfb or xdotool, or when the editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"
#include "testsupport/screen/TextInk.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/items/TextEffects.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>

namespace textsize_e2e {

using playnor_rig::tPlaynorRig;

const QString kFamily = QStringLiteral("DejaVu Sans");
constexpr int kPoints = 30;
const QRect kTextAt(60, 420, 360, 200);

class TextSizeE2E : public playnor_rig::tArdentorXvfbFixture, public ::testing::WithParamInterface<int> {};

TEST_P(TextSizeE2E, ATextOfSomePointsIsAsHighInTheDesignerAsInThePlayer)
{
    const int dpi = GetParam();
    programEnvironment[QStringLiteral("QT_FONT_DPI")] = QString::number(dpi);
    const int pageRow = MakeEmptyPage(QStringLiteral("SIZES"), 0x000000, [](tVorlaneProduct& p) {
        auto text = std::make_unique<tDisplayItem>();
        text->SetItemType(itText);
        text->SetText(QStringLiteral("HHH"));
        QFont font(kFamily);
        font.setPointSize(kPoints);
        text->SetTextFormat(font, 0xFFFFFF, 0, false, DefaultTextEffects(), 0);
        text->x = kTextAt.x();
        text->y = kTextAt.y();
        text->w = kTextAt.width();
        text->h = kTextAt.height();
        text->depth = 1;
        text->name = QStringLiteral("sized");
        p.AddItem(std::move(text));
    });
    ASSERT_GT(pageRow, 0);
    // No grid dots among the letters.
    ASSERT_TRUE(KeepToolboxDocked("showgrid=0\n"));
    const double expected = testsupport::CapitalInkHeight(QFont(kFamily), kPoints * dpi / 72.0);
    ASSERT_GT(expected, 10);

    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    const QImage designed = SaveScreen(QStringLiteral("textsize_designer_%1dpi").arg(dpi));
    // Inside the item's outline.
    const QRect inDesigner = testsupport::LightInk(designed, kTextAt.translated(page).adjusted(2, 2, -2, -2));
    StopEditor();

    ASSERT_NE(StartPlayer(), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("SIZES")); }, 30000, 100))
        << rig.LogDump().toStdString();
    QImage played;
    QRect inPlayer;
    // Shown once the text's ink is on the screen and stays as it was.
    tPlaynorRig::WaitFor([&] {
        played = display.Screen();
        const QRect ink = played.isNull() ? QRect() : testsupport::LightInk(played, kTextAt);
        const bool still = !ink.isEmpty() && ink == inPlayer;
        inPlayer = ink;
        return still;
    }, 10000, 200);
    played.save(ScreenshotFolder() + QStringLiteral("/textsize_player_%1dpi.png").arg(dpi));

    EXPECT_NEAR(inDesigner.height(), expected, 2.0) << "designer at " << dpi << " dpi";
    EXPECT_NEAR(inPlayer.height(), expected, 2.0) << "player at " << dpi << " dpi";
    // Both start the text at the box's corner, one page pixel on one screen pixel.
    EXPECT_EQ(inDesigner.topLeft() - page, inPlayer.topLeft());
}

INSTANTIATE_TEST_SUITE_P(ScreenResolutions, TextSizeE2E, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "dpi"; });

}  // namespace textsize_e2e
