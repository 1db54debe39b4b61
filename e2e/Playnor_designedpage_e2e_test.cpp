// A page made in the real editor as a person makes it, then played by the real player: Ardentor
// opened with EDITPAGE on a virtual screen, a picture dropped onto the designer and a text box
// drawn, both moved, the page saved; Playnor then shows the picture and the text where the
// designer put them. Skipped without Xvfb or xdotool, or when the editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

using playnor_rig::tPlaynorRig;
using testsupport::tVirtualDisplay;

class DesignedPageE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    void TearDown() override
    {
        source.kill();
        source.waitForFinished(3000);
        tArdentorXvfbFixture::TearDown();
    }

    QProcess source;
};

TEST_F(DesignedPageE2E, APictureAndATextPlacedInTheDesignerPlayWhereTheyWerePut)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("DESIGNED"), 0xFFFFFF);
    ASSERT_GT(pageRow, 0);
    // The picture comes from outside the project, as from a file manager.
    const QString outside = testsupport::MakeTempFolder(QStringLiteral("outside"));
    QImage red(240, 160, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(outside + QStringLiteral("/poster.png")));
    ASSERT_TRUE(KeepToolboxDocked());
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    const QProcessEnvironment env = EditorEnvironment();

    // Drop the picture: it lands at the page's corner at its own size, selected.
    source.setProcessEnvironment(env);
    source.start(testsupport::BinFolder() + QStringLiteral("/../tests/vln_dragsource"),
                 {QStringLiteral("60"), QStringLiteral("660"), outside + QStringLiteral("/poster.png")});
    ASSERT_TRUE(source.waitForStarted(10000));
    ASSERT_FALSE(Window(QStringLiteral("Drag Source")).isEmpty());
    QThread::sleep(1);
    DragOnScreen(QPoint(120, 700), page + QPoint(400, 300));
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return QFile::exists(media + QStringLiteral("poster.png")); }, 10000, 100))
        << "the drop did not arrive";
    source.kill();
    source.waitForFinished(3000);
    QThread::sleep(1);
    // Move it by its middle, 300 right and 250 down.
    DragOnScreen(page + QPoint(120, 80), page + QPoint(420, 330));
    // The text box tool (second in the first row of tools, below the heading), then a box drawn
    // and moved.
    ClickOnScreen(tools + QPoint(111, 43));
    DragOnScreen(page + QPoint(40, 500), page + QPoint(340, 580));
    DragOnScreen(page + QPoint(190, 540), page + QPoint(240, 560));
    display.Screen().save(testsupport::BinFolder() + QStringLiteral("/../screenshots/designed_page_editor.png"));
    // OK (below the three rows of tools) saves the page and ends the editor.
    ClickOnScreen(tools + QPoint(36, 145));
    ASSERT_TRUE(EditorEnded());
    EXPECT_EQ(editor.exitCode(), 0);
    EXPECT_EQ(ItemRows(pageRow), (QStringList{"poster.png 300,250 240x160", "New Text Box 90,520 300x80"}));

    // The player plays the page: red where the picture went, the text box with its words where the
    // text went, white elsewhere.
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("DESIGNED")); }, 60000, 100))
        << rig.LogDump().toStdString();
    QThread::sleep(3);
    const QImage frame = display.Screen();
    ASSERT_FALSE(frame.isNull());
    frame.save(testsupport::BinFolder() + QStringLiteral("/../screenshots/designed_page_played.png"));
    const QColor inPicture(frame.pixel(300 + 120, 250 + 80));
    EXPECT_GT(inPicture.red(), 200);
    EXPECT_LT(inPicture.green(), 60);
    EXPECT_EQ(QColor(frame.pixel(300 + 120, 250 - 20)), QColor(Qt::white));
    int dark = 0;
    for (int y = 520; y < 600; ++y)
        for (int x = 90; x < 390; ++x)
            dark += qGray(frame.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 100) << "no text box";
    // The words themselves: light letters on the box's dark ground, in its top line.
    int letters = 0;
    for (int y = 520; y < 550; ++y)
        for (int x = 90; x < 390; ++x)
            letters += qGray(frame.pixel(x, y)) > 160 ? 1 : 0;
    EXPECT_GT(letters, 60) << "no words in the text's box";
    int darkOutside = 0;
    for (int y = 620; y < 700; ++y)
        for (int x = 90; x < 390; ++x)
            darkOutside += qGray(frame.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_EQ(darkOutside, 0);
}

}  // namespace
