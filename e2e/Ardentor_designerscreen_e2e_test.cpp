// What the page designer shows as a person edits, on a real X display of 1920 x 1080, the editor
// started without arguments from another working folder and the page opened from the start screen
// by "Pages..." and "Edit...": on a page with a background picture, the frames and handles of a
// selection leave no marks behind when another item is selected, everything is deselected, or an
// item is moved or resized by the mouse, its handles or the arrow keys, alone or with others, and
// neither does a guide dragged to another place; the Layers list shows the copy that Ctrl+C and
// Ctrl+V made, the item Delete removed and the one Ctrl+Z brought back. Skipped without Xvfb or xdotool, or when the editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/items/ShapeSettings.h"
#include "core/model/testdata/DisplayItems.h"
#include "testsupport/fixtures/GifWriter.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// The page of the fixture's empty page.
constexpr int kPageWidth = 1024;
constexpr int kPageHeight = 768;
// What is drawn for an item (its control, its frame and handles, its dashed outline) lies within
// this many pixels of its rectangle.
constexpr int kItemMargin = 6;

// The background picture: a colour of its own at every point, which no frame, handle, grid dot
// or rubber band has (their blue is 192, 0 or 255).
QColor Backdrop(int x, int y)
{
    return QColor(20 + x * 200 / kPageWidth, 20 + y * 200 / kPageHeight, 60);
}

class DesignerScreenE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    DesignerScreenE2E() { screenSize = QSize(1920, 1080); }

    // The page of the items on the background picture, in the editor started at its start screen,
    // opened by "Pages..." and "Edit...".
    void EditPage(const std::function<void(tVorlaneProduct&)>& items)
    {
        QDir().mkpath(media);
        QImage backdrop(kPageWidth, kPageHeight, QImage::Format_RGB32);
        for (int y = 0; y < kPageHeight; ++y)
            for (int x = 0; x < kPageWidth; ++x)
                backdrop.setPixelColor(x, y, Backdrop(x, y));
        ASSERT_TRUE(backdrop.save(media + QStringLiteral("backdrop.png")));
        QImage logo(200, 120, QImage::Format_RGB32);
        logo.fill(QColor(240, 240, 40));
        ASSERT_TRUE(logo.save(media + QStringLiteral("logo.png")));
        const int pageRow = MakeEmptyPage(QStringLiteral("MARKS"), 0, [&](tVorlaneProduct& p) {
            p.background = QStringLiteral("backdrop.png");
            items(p);
        });
        ASSERT_GT(pageRow, 0);
        ASSERT_TRUE(StraightToTheStartScreen());
        QRect start;
        StartAtTheStartScreen(start);
        if (HasFatalFailure())
            return;
        EditFirstPageFromTheStartScreen(start);
    }

    // The pointer rests on the designer right of the page, as a hand leaves it after a change: away
    // from every item, and its arrow not on the page the test reads.
    void RestPointer()
    {
        const QPoint at = page + QPoint(kPageWidth + 60, kPageHeight - 20);
        XDo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        WaitForStillScreen();
    }

    // The points of the page that show something other than the background picture, leaving out
    // what lies within the margin of an item's place and the grid's dots (every 16 pixels).
    QList<QPoint> Marks(const QImage& screen, const QList<QRect>& items) const
    {
        QList<QPoint> marks;
        for (int y = 0; y < kPageHeight; ++y)
            for (int x = 0; x < kPageWidth; ++x) {
                if (x % 16 == 0 && y % 16 == 0)
                    continue;
                bool near = false;
                for (const QRect& item : items)
                    near = near || item.adjusted(-kItemMargin, -kItemMargin, kItemMargin, kItemMargin).contains(x, y);
                if (near)
                    continue;
                // The designer shows the picture's snapshot, a JPEG: its colours are near.
                const QColor shown = screen.pixelColor(page + QPoint(x, y));
                const QColor wanted = Backdrop(x, y);
                if (qAbs(shown.red() - wanted.red()) > 24 || qAbs(shown.green() - wanted.green()) > 24 ||
                    qAbs(shown.blue() - wanted.blue()) > 24)
                    marks << QPoint(x, y);
            }
        return marks;
    }
    static std::string Described(const QList<QPoint>& marks)
    {
        if (marks.isEmpty())
            return {};
        QRect box;
        for (const QPoint& p : marks)
            box |= QRect(p, QSize(1, 1));
        return std::to_string(marks.size()) + " points within " + std::to_string(box.x()) + "," + std::to_string(box.y()) +
               " " + std::to_string(box.width()) + "x" + std::to_string(box.height());
    }
    // The Toolbox's Layers tab, and the top left corner of the first row of its list, from the
    // Toolbox's corner.
    static constexpr QPoint kLayersTab{83, 178};
    static constexpr QPoint kLayersList{9, 219};
    static constexpr int kLayerRowHeight = 18;
    // The rows the Layers list shows, front-most first, each as whether it is selected: a row
    // counts while a name shows on it (letters that stand out from the row's colour), and it is
    // selected when that colour, left of the name, is not the list's white.
    QList<bool> LayerRows(const QImage& shot) const
    {
        QList<bool> rows;
        for (int r = 0; r < 20; ++r) {
            const QPoint row = tools + kLayersList + QPoint(0, r * kLayerRowHeight);
            const QColor fill = shot.pixelColor(row + QPoint(20, kLayerRowHeight / 2));
            int ink = 0;
            for (int y = 2; y < kLayerRowHeight - 2; ++y)
                for (int x = 22; x < 120; ++x)
                    ink += qAbs(shot.pixelColor(row + QPoint(x, y)).lightness() - fill.lightness()) > 80 ? 1 : 0;
            if (ink < 5)
                break;
            rows << (fill.lightness() < 200);
        }
        return rows;
    }
    // How far right the name of a row of the Layers list reaches from the row's left.
    int NameReach(const QImage& shot, int r) const
    {
        const QPoint row = tools + kLayersList + QPoint(0, r * kLayerRowHeight);
        const QColor fill = shot.pixelColor(row + QPoint(20, kLayerRowHeight / 2));
        int reach = 0;
        for (int y = 2; y < kLayerRowHeight - 2; ++y)
            for (int x = 22; x < 250; ++x)
                if (qAbs(shot.pixelColor(row + QPoint(x, y)).lightness() - fill.lightness()) > 80)
                    reach = std::max(reach, x);
        return reach;
    }
    // A press, a hand's moves and a release from one point of the page to another.
    void DragOnPage(QPoint from, QPoint to) { DragOnScreen(page + from, page + to); }
    void ClickOnPage(QPoint at) { ClickOnScreen(page + at); }
};

TEST_F(DesignerScreenE2E, SelectingMovingAndResizingLeaveNoMarksOnABackgroundPicture)
{
    QDir().mkpath(media);
    // A text, a picture, a shape and a GIF, with room between them.
    QList<QRect> at = {QRect(100, 100, 260, 100), QRect(500, 100, 200, 120), QRect(100, 420, 200, 150),
                       QRect(500, 420, 150, 150)};
    const QRgb palette[] = {qRgb(220, 30, 30), qRgb(30, 30, 220)};
    QFile gif(media + QStringLiteral("spin.gif"));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(testsupport::MakeGif(QSize(150, 150), {palette[0], palette[1]},
                                   {testsupport::SolidFrame(QRect(0, 0, 150, 150), 0), testsupport::SolidFrame(QRect(0, 0, 150, 150), 1)}));
    gif.close();
    EditPage([&](tVorlaneProduct& p) {
        p.AddItem(TextItem(QStringLiteral("Hello"), at[0], QStringLiteral("Hello")));
        auto logo = MediaItem(QStringLiteral("logo.png"), at[1], 1);
        logo->name = QStringLiteral("Logo");
        p.AddItem(std::move(logo));
        auto ball = MediaItem(QString(), at[2], 2);
        ball->SetShapeMode();
        tShapeSettings round;
        round.kind = tShapeSettings::Ellipse;
        ball->SetShape(round);
        ball->name = QStringLiteral("Ball");
        p.AddItem(std::move(ball));
        auto spin = MediaItem(QStringLiteral("spin.gif"), at[3], 3);
        spin->name = QStringLiteral("Spin");
        p.AddItem(std::move(spin));
    });
    if (HasFatalFailure())
        return;
    RestPointer();
    const QImage bare = SaveScreen(QStringLiteral("designerscreen_bare"));
    // The check itself holds on the page as it first shows: the picture everywhere but at the items.
    ASSERT_EQ(Described(Marks(bare, at)), std::string());

    // A point of the page that no item reaches, where a click deselects everything.
    const QPoint nowhere(960, 40);
    const QList<QRect> opened = at;
    QList<QRect> guides;  // the guide lines on the page
    auto centre = [&](int item) { return at[item].center(); };
    struct Step {
        const char* what;
        std::function<void()> make;
        QList<int> selected;  // the items selected afterwards
    };
    const Step steps[] = {
        {"a click selects the text", [&] { ClickOnPage(centre(0)); }, {0}},
        {"a click selects the picture instead", [&] { ClickOnPage(centre(1)); }, {1}},
        {"a click on the empty page deselects it", [&] { ClickOnPage(nowhere); }, {}},
        {"the text dragged by its body",
         [&] {
             ClickOnPage(centre(0));
             DragOnPage(centre(0), centre(0) + QPoint(40, 200));
             at[0].translate(40, 200);
         },
         {0}},
        {"the picture made smaller by its bottom right handle",
         [&] {
             ClickOnPage(centre(1));
             DragOnPage(at[1].topLeft() + QPoint(at[1].width(), at[1].height()),
                        at[1].topLeft() + QPoint(at[1].width() - 60, at[1].height() - 40));
             at[1].setSize(at[1].size() - QSize(60, 40));
         },
         {1}},
        {"the picture made smaller by its top left handle",
         [&] {
             DragOnPage(at[1].topLeft(), at[1].topLeft() + QPoint(30, 20));
             at[1].setTopLeft(at[1].topLeft() + QPoint(30, 20));
         },
         {1}},
        {"the shape moved by the right arrow",
         [&] {
             ClickOnPage(centre(2));
             Keys(QStringList(40, QStringLiteral("Right")));
             at[2].translate(40, 0);
         },
         {2}},
        {"the shape made narrower by Shift and the left arrow",
         [&] {
             Keys(QStringList(40, QStringLiteral("shift+Left")));
             at[2].setWidth(at[2].width() - 40);
         },
         {2}},
        {"the shape and the GIF selected by a band and dragged together",
         [&] {
             DragOnPage(QPoint(90, 405), QPoint(680, 600));
             DragOnPage(centre(3), centre(3) + QPoint(0, 150));
             at[2].translate(0, 150);
             at[3].translate(0, 150);
         },
         {2, 3}},
        {"the GIF dragged alone after a click on it",
         [&] {
             ClickOnPage(nowhere);
             ClickOnPage(centre(3));
             DragOnPage(centre(3), centre(3) + QPoint(250, -40));
             at[3].translate(250, -40);
         },
         {3}},
        {"everything deselected", [&] { ClickOnPage(nowhere); }, {}},
        {"two guides pulled down from the top ruler",
         [&] {
             DragOnPage(QPoint(800, -kRulers / 2), QPoint(800, 660));
             DragOnPage(QPoint(800, -kRulers / 2), QPoint(800, 260));
             guides << QRect(0, 660, kPageWidth, 1) << QRect(0, 260, kPageWidth, 1);
         },
         {}},
        {"one guide dragged further down on the page",
         [&] {
             DragOnPage(QPoint(960, 660), QPoint(960, 720));
             guides[0].moveTop(720);
         },
         {}},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.make();
        RestPointer();
        const QImage shot = SaveScreen(QStringLiteral("designerscreen_%1").arg(++n, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(Described(Marks(shot, at + guides)), std::string()) << "the old place does not show the background picture again";
        // An item that stands where it stood and is not selected shows as it did before any
        // selection: no handle of an earlier selection is left on it.
        for (int i = 0; i < at.size(); ++i) {
            if (at[i] != opened[i] || step.selected.contains(i))
                continue;
            const QRect zone(page + at[i].topLeft() - QPoint(kItemMargin, kItemMargin),
                             at[i].size() + QSize(2 * kItemMargin, 2 * kItemMargin));
            EXPECT_EQ(shot.copy(zone), bare.copy(zone)) << "item " << i << " shows marks of an earlier selection";
        }
        if (n == 1) {
            // The selected text's handles show at its corners: what the check leaves out is drawn.
            const QRect& text = at[0];
            for (const QPoint& corner : {text.topLeft(), text.topLeft() + QPoint(text.width(), 0),
                                         text.topLeft() + QPoint(0, text.height()), text.topLeft() + QPoint(text.width(), text.height())}) {
                const QRect square(page + corner - QPoint(4, 4), QSize(9, 9));
                EXPECT_NE(shot.copy(square), bare.copy(square)) << "no handle at " << corner.x() << "," << corner.y();
            }
        }
    }
}

TEST_F(DesignerScreenE2E, TheLayersListShowsTheCopyOfCtrlVAndFollowsDeleteAndUndo)
{
    EditPage([](tVorlaneProduct& p) {
        p.AddItem(TextItem(QStringLiteral("Hello"), QRect(100, 100, 260, 100), QStringLiteral("Hello")));
        auto logo = MediaItem(QStringLiteral("logo.png"), QRect(500, 100, 200, 120), 1);
        logo->name = QStringLiteral("Logo");
        p.AddItem(std::move(logo));
    });
    if (HasFatalFailure())
        return;
    // The Layers tab, second of the Toolbox's tabs while the Item and Media panels float.
    ClickOnScreen(tools + kLayersTab);
    // The picture selected on the page: the keys go to the designer.
    ClickOnPage(QPoint(600, 160));
    struct Step {
        const char* what;
        QStringList keys;
        QList<bool> rows;  // each row's selection, front-most first
    };
    const Step steps[] = {
        {"as opened", {}, {true, false}},
        {"Ctrl+C, Ctrl+V", {QStringLiteral("ctrl+c"), QStringLiteral("ctrl+v")}, {true, false, false}},
        {"Delete", {QStringLiteral("Delete")}, {false, false}},
        {"Ctrl+Z", {QStringLiteral("ctrl+z")}, {false, false, false}},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.keys.isEmpty())
            Keys(step.keys);
        const QImage shot = SaveScreen(QStringLiteral("designerscreen_layers_%1").arg(++n));
        EXPECT_EQ(LayerRows(shot), step.rows);
        // The copy's row, on top, bears a name of its own, longer than its original's below it.
        if (step.rows.size() == 3) {
            EXPECT_GT(NameReach(shot, 0), NameReach(shot, 1) + 20) << "the top row is not the copy";
        }
    }
}

}  // namespace
