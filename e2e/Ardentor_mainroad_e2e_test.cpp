// The editor's main road on a real X display of 1920 x 1080, walked as a person walks it: the start
// screen, the project, "Pages...", then a page by "Edit..." or a new one by "New..." and "Start
// Blank". The designer opened there takes the mouse on its page: the Toolbox's caption follows the
// pointer, a click selects an item (its handles drawn, the Item panel filled), a drag moves it and
// the Text Box Tool draws a new text, the Media panel's "..." opens the media selector whose file
// then shows on the page and in the player through the Toolbox's Preview, a double-click or the
// item's menu opens its dialogs, the feed dialogs open from the Media panel and the Page tab, and
// "Media Options...", the time-out page's chooser, "Save Layout as Template..." and "Change Page
// Size..." open whole on the screen and close by Escape; OK saves, the page list's "Preview" plays
// the page in the real player and its close brings the list back, the page's "Copy Page..." in the
// page list copies it, its categories' "New..." opens the category editor and "Copy"'s "Page from
// Project..." the project selector, the page list's Close brings the start screen back, whose
// "Preview..." plays the project in the real player and comes back when it closes. Ardentor is
// started without arguments from a working folder that is not its program folder. Skipped without
// Xvfb or xdotool, or when the editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/testdata/DisplayItems.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using playnor_rig::tPlaynorRig;

class MainRoadE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    MainRoadE2E() { screenSize = QSize(1920, 1080); }

    // The page row whose Page ID is key, 0 when there is none.
    int PageRowOf(const QString& key)
    {
        auto r = rig.session->GetSQLSession()->Query(QStringLiteral("select id from products where bar=\"") + key +
                                                     QStringLiteral("\""));
        if (!r || r->RowCount() != 1)
            return 0;
        r->SetRow(0);
        return r->FieldByIndex(0).toInt();
    }
    // The Toolbox's caption names the page's point under the pointer.
    bool CaptionFollows(const QString& toolbox, QPoint onPage)
    {
        const QPoint at = page + onPage;
        XDo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        const QString wanted = QStringLiteral("Toolbox [%1,%2]").arg(onPage.x()).arg(onPage.y());
        return tPlaynorRig::WaitFor([&] { return XDo({QStringLiteral("getwindowname"), toolbox}).contains(wanted); }, 5000, 50);
    }
    // A click on the button starts a preview in the real player: the page shows, its picture of
    // that colour spread over the screen, larger than the editor shows it anywhere; the button
    // at the bottom of the player's tools window (its caption matches toolsCaption) ends it, and
    // the editor's window that waits for the player (its caption matches waiting) goes.
    void PreviewShows(QPoint button, const QString& toolsCaption, const QString& waiting, const QColor& colour, const QString& shot)
    {
        // The player reads its database from its settings file.
        rig.WriteSettings();
        XDo({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()), QStringLiteral("sleep"),
             QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return ColourCount(colour) > kPreviewed; }, 30000, 200)) << "the preview does not show the page";
        // The editor's waiting window may bear the same caption: the player's tools are the taller.
        QString playerTools;
        tPlaynorRig::WaitFor([&] {
            const QStringList ids =
                XDo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), toolsCaption}).split(u'\n', Qt::SkipEmptyParts);
            for (const QString& id : ids)
                if (WindowRect(id).height() > 200)
                    playerTools = id;
            return !playerTools.isEmpty();
        }, 30000, 100);
        EXPECT_FALSE(playerTools.isEmpty()) << "the preview's tools did not show";
        // No wait for a still screen: the player's play time ticks on it.
        SaveScreen(shot);
        if (!playerTools.isEmpty()) {
            const QRect toolsAt = WindowRect(playerTools);
            ClickOnScreen(QPoint(toolsAt.center().x(), toolsAt.bottom() - 16));
        }
        EXPECT_TRUE(Gone(toolsCaption)) << "the preview did not close";
        EXPECT_TRUE(Gone(waiting)) << "the editor still waits for the preview";
        WaitForStillScreen();
        EXPECT_LT(ColourCount(colour), kPreviewed) << "the preview stays on the screen";
    }
    // A click on the button opens the window of that caption whole on the screen; Escape closes it
    // and the road goes on. Its picture is kept under shot.
    void OpensWholeAndEscapeCloses(QPoint button, const QString& caption, const QString& shot)
    {
        SCOPED_TRACE(caption.toStdString());
        // No button when the keys have opened it already.
        if (button.x() >= 0)
            ClickOnScreen(button);
        const QString id = Window(caption);
        EXPECT_FALSE(id.isEmpty()) << "it did not open";
        if (id.isEmpty())
            return;
        WaitForStillScreen();
        SaveScreen(shot);
        const QRect at = WindowRect(id);
        EXPECT_TRUE(QRect(QPoint(0, 0), screenSize).contains(at)) << "it is not whole on the screen: " << at.x() << "," << at.y()
                                                                 << " " << at.width() << "x" << at.height();
        Keys({QStringLiteral("Escape")});
        EXPECT_TRUE(Gone(caption)) << "Escape did not close it";
        WaitForStillScreen();
    }
    // The picture of 200 x 120 on the page of 1024 x 768, as the player spreads it over the screen
    // of 1920 x 1080 (some 60,000 pixels), and more than the designer shows of it unscaled.
    static constexpr int kPreviewed = 40000;
    // How many of the screen's pixels are near that colour.
    int ColourCount(const QColor& wanted) const
    {
        const QImage screen = display.Screen();
        int count = 0;
        for (int y = 0; y < screen.height(); y += 2)
            for (int x = 0; x < screen.width(); x += 2) {
                const QColor c = screen.pixelColor(x, y);
                if (qAbs(c.red() - wanted.red()) < 24 && qAbs(c.green() - wanted.green()) < 24 && qAbs(c.blue() - wanted.blue()) < 24)
                    ++count;
            }
        return count * 4;
    }
    // The four corners of an item on the page as the screen shows them, a handle's size round each.
    QList<QImage> Corners(const QRect& item) const
    {
        const QImage screen = display.Screen();
        QList<QImage> corners;
        for (const QPoint& c : {item.topLeft(), item.topRight() + QPoint(1, 0), item.bottomLeft() + QPoint(0, 1),
                                item.bottomRight() + QPoint(1, 1)})
            corners << screen.copy(QRect(page + c - QPoint(4, 4), QSize(9, 9)));
        return corners;
    }
};

TEST_F(MainRoadE2E, APageOpenedFromThePageListTakesTheMouseAndTheStartScreenComesBack)
{
    QDir().mkpath(media);
    QImage logo(200, 120, QImage::Format_RGB32);
    logo.fill(QColor(20, 160, 40));
    ASSERT_TRUE(logo.save(media + QStringLiteral("logo.png")));
    // The picture the media selector offers first, by name, in the logo's place.
    const QColor blue(30, 40, 220);
    QImage sky(200, 120, QImage::Format_RGB32);
    sky.fill(blue);
    ASSERT_TRUE(sky.save(media + QStringLiteral("blue.png")));
    const int pageRow = MakeEmptyPage(QStringLiteral("ROAD"), 0xFFFFFF, [](tVorlaneProduct& p) {
        auto picture = std::make_unique<tDisplayItem>();
        picture->SetItemType(itMedia);
        picture->SetMediaFileName(QStringLiteral("logo.png"));
        picture->x = 100;
        picture->y = 300;
        picture->w = 200;
        picture->h = 120;
        picture->name = QStringLiteral("Logo");
        p.AddItem(std::move(picture));
    });
    ASSERT_GT(pageRow, 0);
    // The previews play in the player of the editor's program folder.
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Playnor"), rig.home + QStringLiteral("/Playnor")));
    // The feed dialogs need the project's feed helper.
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/helpers")));
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")));
    // A first start: the Item and Media panels float left of the Toolbox, clear of the page.
    ASSERT_TRUE(StraightToTheStartScreen());
    QRect start;
    StartAtTheStartScreen(start);
    if (HasFatalFailure())
        return;

    struct Road {
        const char* name;
        bool blank;             // "New..." and "Start Blank", else the page by "Edit..."
        QRect target;           // the item clicked and dragged, on the page
        QStringList stored;     // the page's items once saved
    };
    // The drawn text box is the blank page's only item; the logo is the stored page's.
    const QRect drawn(500, 100, 300, 80);
    const Road roads[] = {
        {"Edit...", false, QRect(100, 300, 200, 120), {"blue.png 200,350 200x120", "New Text Box 500,100 300x80"}},
        {"New..., Start Blank", true, drawn, {"New Text Box 600,150 300x80"}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const QString shot = road.blank ? QStringLiteral("mainroad_blank") : QStringLiteral("mainroad_edit");
        const QRect list = OpenPageListOfFirstProject(start);
        ASSERT_FALSE(list.isEmpty()) << "the page list did not show";
        // The page list's commands in its bottom bar, "New..." first and "Close" last.
        const int bar = list.height() - 20;
        if (road.blank) {
            ClickOnScreen(list.topLeft() + QPoint(47, bar));
            const QString layouts = Window(QStringLiteral("^Select a template to start from"));
            ASSERT_FALSE(layouts.isEmpty()) << "the layout selector did not show";
            WaitForStillScreen();
            const QRect at = WindowRect(layouts);
            ClickOnScreen(at.bottomRight() - QPoint(48, 20));
        } else {
            // The page, first in the list, then "Edit...".
            ClickOnScreen(PageListFirstPage(list));
            ClickOnScreen(PageListEdit(list));
        }
        const QString designer = Window(QStringLiteral("Vorlane Page Designer"));
        ASSERT_FALSE(designer.isEmpty()) << "the designer did not show";
        const QString toolbox = Window(QStringLiteral("Toolbox"));
        ASSERT_FALSE(toolbox.isEmpty()) << "the Toolbox did not show";
        const QString itemPanel = Window(QStringLiteral("^Item$"));
        ASSERT_FALSE(itemPanel.isEmpty()) << "the Item panel does not float";
        ASSERT_TRUE(WaitForStillScreen());
        page = WindowAt(designer) + QPoint(kRulers, kRulers);
        tools = WindowAt(toolbox);
        SaveScreen(shot + QStringLiteral("_opened"));

        // The pointer over the page: the caption follows it.
        EXPECT_TRUE(CaptionFollows(toolbox, QPoint(321, 123))) << XDo({QStringLiteral("getwindowname"), toolbox}).toStdString();
        EXPECT_TRUE(CaptionFollows(toolbox, QPoint(640, 480))) << XDo({QStringLiteral("getwindowname"), toolbox}).toStdString();

        // The Text Box Tool (second of the first row of tools) draws a box.
        ClickOnScreen(tools + QPoint(111, 43));
        DragOnScreen(page + drawn.topLeft(), page + drawn.bottomRight() + QPoint(1, 1));
        // A click on the empty page selects nothing; one on the item selects it.
        ClickOnScreen(page + QPoint(60, 700));
        const int emptyPanel = WindowRect(itemPanel).height();
        const QList<QImage> bare = Corners(road.target);
        ClickOnScreen(page + road.target.center());
        SaveScreen(shot + QStringLiteral("_selected"));
        const QList<QImage> selected = Corners(road.target);
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_TRUE(selected[corner] != bare[corner]) << "no handle at corner " << corner;
        EXPECT_GT(WindowRect(itemPanel).height(), emptyPanel + 60) << "the Item panel still shows its notice alone";
        // A drag moves it 100 right and 50 down.
        DragOnScreen(page + road.target.center(), page + road.target.center() + QPoint(100, 50));
        SaveScreen(shot + QStringLiteral("_moved"));
        if (road.blank) {
            // The feed dialogs: the text's "Text from external source" and its "..." on the Media
            // panel, then the Page tab's "External Source Controls..."; each left by Escape.
            const QString mediaPanel = Window(QStringLiteral("^Media$"));
            ASSERT_FALSE(mediaPanel.isEmpty()) << "the Media panel does not float";
            const QPoint panelAt = WindowAt(mediaPanel);
            ClickOnScreen(panelAt + QPoint(12, 129));
            struct Feed {
                const char* window;
                QPoint button;
            };
            for (const Feed& feed : {Feed{"^External Source Configuration$", panelAt + QPoint(332, 129)},
                                     Feed{"^External Source Page Controls$", tools + QPoint(186, 605)}}) {
                SCOPED_TRACE(feed.window);
                ClickOnScreen(feed.button);
                const QString id = Window(QString::fromLatin1(feed.window));
                EXPECT_FALSE(id.isEmpty()) << "it did not open";
                if (id.isEmpty())
                    continue;
                WaitForStillScreen();
                SaveScreen(shot + (feed.button.x() < tools.x() ? QStringLiteral("_feed_item") : QStringLiteral("_feed_page")));
                Keys({QStringLiteral("Escape")});
                EXPECT_TRUE(Gone(QString::fromLatin1(feed.window))) << "Escape did not close it";
                WaitForStillScreen();
                if (feed.button.x() < tools.x()) {
                    // Back to a text of its own, which starts empty: its words typed again.
                    ClickOnScreen(panelAt + QPoint(12, 13));
                    ClickOnScreen(panelAt + QPoint(176, 59));
                    Keys({QStringLiteral("ctrl+a")});
                    Type(QStringLiteral("New Text Box"));
                    SaveScreen(shot + QStringLiteral("_feed_back"));
                }
            }
        }
        if (!road.blank) {
            // The Media panel's "..." beside the picture's file opens the media selector; its first
            // file taken with OK shows on the page in the logo's place.
            const QRect logoNow = road.target.translated(100, 50);
            const QString mediaPanel = Window(QStringLiteral("^Media$"));
            ASSERT_FALSE(mediaPanel.isEmpty()) << "the Media panel does not float";
            const QRect panelAt = WindowRect(mediaPanel);
            ClickOnScreen(QPoint(panelAt.right() - 16, panelAt.top() + 13));
            const QString selectorCaption = QStringLiteral("^Please select a media file$");
            const QString selector = Window(selectorCaption);
            ASSERT_FALSE(selector.isEmpty()) << "the media selector did not open";
            ASSERT_TRUE(WaitForStillScreen());
            SaveScreen(shot + QStringLiteral("_selector"));
            // The first picture of its file list, then its OK at the bottom right.
            const QRect selectorAt = WindowRect(selector);
            ClickOnScreen(selectorAt.topLeft() + QPoint(50, 226));
            ClickOnScreen(selectorAt.bottomRight() - QPoint(137, 27));
            ASSERT_TRUE(Gone(selectorCaption)) << "the media selector did not close";
            ASSERT_TRUE(WaitForStillScreen());
            SaveScreen(shot + QStringLiteral("_chosen"));
            const QColor shown = display.Screen().pixelColor(page + logoNow.topLeft() + QPoint(40, 30));
            EXPECT_TRUE(qAbs(shown.red() - blue.red()) < 24 && qAbs(shown.green() - blue.green()) < 24 &&
                        qAbs(shown.blue() - blue.blue()) < 24)
                << "the chosen picture does not show: " << shown.name().toStdString();

            // The Toolbox's Preview (last of its second row) plays the page as it stands in the
            // real player, the picture larger than the designer draws it; once it is closed the
            // designer is back and takes the mouse again (the dialogs below).
            PreviewShows(tools + QPoint(333, 77), QStringLiteral("^Toolbox$"), QStringLiteral("^Page Preview$"), blue,
                         shot + QStringLiteral("_designer_preview"));
            ASSERT_FALSE(Window(QStringLiteral("Vorlane Page Designer")).isEmpty()) << "the designer did not come back";
            WaitForStillScreen();

            // The item's dialogs, as the page's items open them: a double-click on the text, one on
            // the picture, and the picture's menu by a right click; each left with Escape.
            struct Dialog {
                const char* window;
                QPoint at;
                bool menu;
            };
            for (const Dialog& dialog : {Dialog{"^(Edit Text|Text Editor)$", drawn.center(), false},
                                         Dialog{"^Media Preview$", logoNow.center(), false},
                                         Dialog{"^Media Crop Editor$", logoNow.center(), true}}) {
                SCOPED_TRACE(dialog.window);
                const QPoint at = page + dialog.at;
                if (dialog.menu) {
                    XDo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
                         QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("3")});
                    WaitForStillScreen();
                    // "Crop Editor...", the menu's second entry.
                    Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
                } else {
                    DoubleClickOnScreen(at);
                }
                const QString id = Window(QString::fromLatin1(dialog.window));
                EXPECT_FALSE(id.isEmpty()) << "it did not open";
                if (id.isEmpty())
                    continue;
                WaitForStillScreen();
                Keys({QStringLiteral("Escape")});
                EXPECT_TRUE(Gone(QString::fromLatin1(dialog.window))) << "Escape did not close it";
                WaitForStillScreen();
            }
        }

        if (!road.blank) {
            // The selected picture's "Media Options..." on the Media panel; then the Page tab's
            // "On Page Timeout" set to "Jump" and its "..." choosing the page; then the Layouts
            // tab's "Save Layout as Template..." and "Change Page Size...". Each is left by Escape.
            const QRect mediaAt = WindowRect(Window(QStringLiteral("^Media$")));
            OpensWholeAndEscapeCloses(mediaAt.bottomRight() - QPoint(56, 16), QStringLiteral("^Media Preview$"),
                                      shot + QStringLiteral("_media_options"));
            ClickOnScreen(tools + QPoint(235, 502));
            WaitForStillScreen();
            Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
            WaitForStillScreen();
            OpensWholeAndEscapeCloses(tools + QPoint(349, 531), QStringLiteral("^Page Selector$"), shot + QStringLiteral("_timeout_page"));
            // The page goes on by its time out again.
            ClickOnScreen(tools + QPoint(235, 502));
            WaitForStillScreen();
            Keys({QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
            WaitForStillScreen();
            ClickOnScreen(tools + QPoint(151, 177));
            WaitForStillScreen();
            SaveScreen(shot + QStringLiteral("_layouts"));
            OpensWholeAndEscapeCloses(tools + QPoint(185, 269), QStringLiteral("^Save template as\\.\\.\\.$"),
                                      shot + QStringLiteral("_save_template"));
            OpensWholeAndEscapeCloses(tools + QPoint(185, 298), QStringLiteral("^Please Set A Custom Page Size$"),
                                      shot + QStringLiteral("_page_size"));
            // Back to the Page tab for the OK below.
            ClickOnScreen(tools + QPoint(26, 177));
            WaitForStillScreen();
        }

        // OK saves; a new page asks for its Page ID first.
        ClickOnScreen(tools + QPoint(36, 145));
        if (road.blank) {
            const QString id = Window(QStringLiteral("^Page Designer$"));
            ASSERT_FALSE(id.isEmpty()) << "no Page ID was asked for";
            WaitForStillScreen();
            Keys({QStringLiteral("ctrl+a")});
            Type(QStringLiteral("BLANK"));
            Keys({QStringLiteral("Return")});
        }
        ASSERT_TRUE(Gone(QStringLiteral("Vorlane Page Designer"))) << "the designer did not close";
        EXPECT_EQ(ItemRows(road.blank ? PageRowOf(QStringLiteral("BLANK")) : pageRow), road.stored);

        // The page list is back; its Close brings the start screen back, the editor running.
        const QString back = Window(QStringLiteral("Page Selector"));
        ASSERT_FALSE(back.isEmpty()) << "the page list did not come back";
        WaitForStillScreen();
        const QRect again = WindowRect(back);
        if (!road.blank) {
            // "Preview", fifth in the bar, plays the page in the real player, its saved picture
            // on the screen; the player's "Close Preview Window" brings the page list back in its
            // place, and it takes clicks again (the copy below).
            ClickOnScreen(PageListFirstPage(again));
            PreviewShows(again.topLeft() + QPoint(350, again.height() - 20), QStringLiteral("^Toolbox$"), QStringLiteral("^Page Preview$"),
                         blue, shot + QStringLiteral("_preview"));
            ASSERT_FALSE(Window(QStringLiteral("Page Selector")).isEmpty()) << "the page list did not come back";
            WaitForStillScreen();
            EXPECT_LT(ColourCount(blue), 20000) << "the preview stays on the screen";
            EXPECT_EQ(WindowRect(back), again) << "the page list came back elsewhere";
            // "Copy Page...", third in the page's menu, makes a page of its own with the same items.
            const QPoint row = PageListFirstPage(again);
            ClickOnScreen(row);
            XDo({QStringLiteral("mousemove"), QString::number(row.x()), QString::number(row.y()), QStringLiteral("sleep"),
                 QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("3")});
            WaitForStillScreen();
            Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
            int copyRow = 0;
            EXPECT_TRUE(tPlaynorRig::WaitFor([&] {
                auto r = rig.session->GetSQLSession()->Query(QStringLiteral("select id from products where project=") +
                                                             QString::number(project) + QStringLiteral(" and id<>") +
                                                             QString::number(pageRow));
                if (!r || r->RowCount() != 1)
                    return false;
                r->SetRow(0);
                copyRow = r->FieldByIndex(0).toInt();
                return true;
            }, 10000, 100)) << "no copy of the page was made";
            if (copyRow > 0) {
                EXPECT_EQ(ItemRows(copyRow), road.stored);
            }
            WaitForStillScreen();
            SaveScreen(shot + QStringLiteral("_copied"));
            // The categories' "New..." above the category tree opens the category editor.
            OpensWholeAndEscapeCloses(again.topLeft() + QPoint(29, 63), QStringLiteral("^New Category$"),
                                      shot + QStringLiteral("_new_category"));
            // "Copy"'s arrow, "Page from Project...": the project selector.
            ClickOnScreen(again.topLeft() + QPoint(241, again.height() - 20));
            WaitForStillScreen();
            Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
            OpensWholeAndEscapeCloses(QPoint(-1, -1), QStringLiteral("^Select project to copy from$"),
                                      shot + QStringLiteral("_project_selector"));
        }
        ClickOnScreen(again.topLeft() + QPoint(again.width() - 49, again.height() - 20));
        ASSERT_TRUE(Gone(QStringLiteral("Page Selector"))) << "the page list did not close";
        start = StartScreenShown();
        ASSERT_FALSE(start.isEmpty()) << "the start screen did not come back";
        ASSERT_EQ(editor.state(), QProcess::Running) << "the editor ended";
        if (!road.blank) {
            // The start screen's "Preview..." plays the project's script, the page first; the
            // player's "OK, Done" brings the start screen back, in its place.
            ClickOnScreen(StartScreenProject(start));
            PreviewShows(StartScreenCommand(start, 2, 0), QStringLiteral("^Project Preview$"),
                         QStringLiteral("^Project Preview$"), blue, QStringLiteral("mainroad_project_preview"));
            EXPECT_EQ(StartScreenShown(), start) << "the start screen did not come back in its place";
        }
    }
    EXPECT_EQ(EditorMessages(), QString());
}

}  // namespace
