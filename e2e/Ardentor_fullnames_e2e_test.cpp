// A picture item named by its full name, outside the program folder, as a "..." button stores it:
// the real page designer draws it, its Crop Editor opens on it, and the real player shows the same
// page with it. Ardentor is opened with EDITPAGE on a virtual screen, from a working folder that
// is not the program folder. Skipped without Xvfb or xdotool, or when the editor's port 3307 is
// taken.
#include "e2e/ArdentorXvfbFixture.h"
#include "e2e/StageWatch.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using playnor_rig::tPlaynorRig;

class FullNamesE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    // The share of the area that shows the colour.
    static double Share(const QImage& screen, const QRect& area, QColor colour)
    {
        int hits = 0;
        for (int y = area.top(); y <= area.bottom(); y += 4)
            for (int x = area.left(); x <= area.right(); x += 4)
                hits += playnor_rig::StageNear(screen.pixel(x, y), colour.rgb(), 40) ? 1 : 0;
        const int samples = ((area.width() + 3) / 4) * ((area.height() + 3) / 4);
        return samples > 0 ? double(hits) / samples : 0.0;
    }
    // Opens the item's menu by a right click on it and takes its second entry, "Crop Editor...".
    void CropEditorFromMenu(QPoint at)
    {
        XDo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
             QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("3")});
        WaitForStillScreen();
        SaveScreen(QStringLiteral("fullname_item_menu"));
        Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    }
};

TEST_F(FullNamesE2E, TheDesignerDrawsAndCropsAPictureNamedByItsFullNameAndThePlayerShowsIt)
{
    const QString picked = testsupport::MakeTempFolder(QStringLiteral("picked"));
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(Qt::cyan);
    const QString full = picked + QStringLiteral("/landscape.png");
    ASSERT_TRUE(picture.save(full));
    const QRect item(200, 150, 400, 300);
    const int pageRow = MakeEmptyPage(QStringLiteral("FULL"), 0x202020, [&](tVorlaneProduct& page) {
        auto landscape = MediaItem(full, item, 1);
        landscape->name = QStringLiteral("Landscape");
        page.AddItem(std::move(landscape));
    });
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(KeepToolboxDocked());
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    const QRect inner = item.adjusted(20, 20, -20, -20).translated(page);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Share(display.Screen(), inner, Qt::cyan) > 0.9; }, 15000, 100))
        << "the designer does not draw the picture; share " << Share(display.Screen(), inner, Qt::cyan);
    SaveScreen(QStringLiteral("fullname_designer"));

    // Selected, then the crop editor from the item's menu.
    ClickOnScreen(inner.center());
    CropEditorFromMenu(inner.center());
    const QString cropEditor = Window(QStringLiteral("Media Crop Editor"));
    SaveScreen(QStringLiteral("fullname_crop_editor"));
    EXPECT_FALSE(cropEditor.isEmpty()) << "the crop editor did not open; " << EditorMessages().toStdString();
    EXPECT_FALSE(EditorMessages().contains(QStringLiteral("Unable to open the Crop Editor"))) << EditorMessages().toStdString();
    if (!cropEditor.isEmpty())
        Keys({QStringLiteral("Escape")});
    StopEditor();

    // The player shows the same page with the picture where the designer drew it.
    ASSERT_NE(StartPlayer(), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("FULL")); }, 60000, 100))
        << rig.LogDump().toStdString();
    const QRect onScreen = item.adjusted(20, 20, -20, -20);
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return Share(display.Screen(), onScreen, Qt::cyan) > 0.9; }, 15000, 100))
        << "the player does not show the picture; share " << Share(display.Screen(), onScreen, Qt::cyan) << "\n"
        << rig.LogDump().toStdString();
    SaveScreen(QStringLiteral("fullname_player"));
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << rig.LogDump().toStdString();
}

}  // namespace
