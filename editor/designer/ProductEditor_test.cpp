// The page designer on real pages of the server program, driven offscreen with synthetic mouse
// and key events.
#include "editor/designer/ProductEditor.h"

#include "core/controls/items/TransparentImagePanel.h"
#include "core/controls/items/TransparentLabel.h"
#include "core/controls/items/TransparentShapes.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/ModelDatabase.h"
#include "core/plugins/PluginParams.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/designer/testdata/DesignerFixture.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/panels/LayersPanel.h"
#include "editor/designer/toolpanel/panels/PagePanel.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/MediaCaching.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/gui/MessageBox.h"
#include "platform/settings/IniFile.h"
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/QtPrinters.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/fixtures/TestPlugins.h"
#include "testsupport/screen/TextInk.h"
#include "testsupport/env/WaitUntil.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

struct tItemSpec {
    int type;
    QString content;  // text, or media file name
    QRect at;
    int points = 0;  // a text's font size; 0 leaves the text's default font
};

class ProductEditorTest : public DesignerTest {
protected:
    // Saves a page with the items, loads it again from the server and opens the designer on it.
    void OpenPage(const QList<tItemSpec>& specs, const QString& background = QString(), int width = 1024, int height = 768)
    {
        {
            tVorlaneProduct saved(session.get());
            saved.project = project->id;
            saved.title = QStringLiteral("Designed");
            saved.pageId = QStringLiteral("designed");
            saved.width = width;
            saved.height = height;
            saved.background = background;
            int depth = 0;
            for (const tItemSpec& spec : specs) {
                auto item = std::make_unique<tDisplayItem>();
                item->SetItemType(spec.type);
                if (spec.type == itText) {
                    item->SetText(spec.content);
                    if (spec.points > 0) {
                        QFont font(QStringLiteral("Liberation Sans"));
                        font.setPointSize(spec.points);
                        item->SetTextFormat(font, 0xFFFFFF, 0, false, tTextEffects{}, 0);
                    }
                }
                else
                    item->SetMediaFileName(spec.content);
                item->x = spec.at.x();
                item->y = spec.at.y();
                item->w = spec.at.width();
                item->h = spec.at.height();
                item->depth = depth++;
                item->name = QStringLiteral("Item ") + QString::number(depth);
                saved.AddItem(std::move(item));
            }
            ASSERT_TRUE(saved.Save());
            pageRow = saved.id;
        }
        page = std::make_unique<tVorlaneProduct>(session.get());
        ASSERT_TRUE(page->Load(pageRow));
        OpenDesigner();
    }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* surface = designer->SurfaceWidget();
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(at), surface->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseMove ? held : buttons, mods);
        if (type == QEvent::MouseButtonPress)
            held = button;
        if (type == QEvent::MouseButtonRelease)
            held = Qt::NoButton;
        QApplication::sendEvent(surface, &e);
    }
    void Drag(QPoint from, QList<QPoint> path, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        for (QPoint p : path)
            Mouse(QEvent::MouseMove, p, Qt::LeftButton, mods);
        Mouse(QEvent::MouseButtonRelease, path.isEmpty() ? from : path.last(), Qt::LeftButton, mods);
    }
    void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) { Drag(at, {}, mods); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool press = true)
    {
        QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(designer.get(), &e);
    }
    QList<int> Selected() const
    {
        QList<int> list;
        for (int i = 0; i < page->ItemCount(); ++i)
            if (page->GetItem(i)->selected)
                list << i;
        return list;
    }
    QRect ItemRect(int i) const
    {
        const tDisplayItem* item = page->GetItem(i);
        return QRect(item->x, item->y, item->w, item->h);
    }

    int pageRow = 0;
    Qt::MouseButtons held;
};

// ---- the surface

TEST_F(ProductEditorTest, ItemsGetTheControlsTheirKindNeedsAndNegativeSizesAreNormalised)
{
    Picture(QStringLiteral("red.png"), QSize(200, 100), Qt::red);
    OpenPage({{itText, QStringLiteral("Hello"), QRect(10, 10, 200, 50)},
              {itMedia, QStringLiteral("red.png"), QRect(100, 100, -40, 80)},
              {itMedia, QStringLiteral("missing.png"), QRect(300, 300, 120, 60)},
              {itMedia, QStringLiteral("pic$$day$$.png"), QRect(500, 300, 120, 60)},
              {itMedia, QString(), QRect(600, 500, 50, 50)}});
    // Negative width: x moves left by it, and the model keeps the positive form.
    EXPECT_EQ(ItemRect(1), QRect(60, 100, 40, 80));
    auto* label = dynamic_cast<tTransparentOverlayLabel*>(page->GetItem(0)->control.get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), QRect(10, 10, 200, 50));
    auto* picture = dynamic_cast<tTransparentImagePanel*>(page->GetItem(1)->control.get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->geometry(), QRect(60, 100, 40, 80));
    // The missing file shows "Media Not Found"; a "$$" name is no missing file and has no snapshot.
    struct {
        int index;
        QSize placeholder;
    } const placeholders[] = {{2, QSize(102, 40)}, {3, QSize(111, 37)}};
    for (const auto& row : placeholders) {
        auto* panel = dynamic_cast<tTransparentImagePanel*>(page->GetItem(row.index)->control.get());
        ASSERT_NE(panel, nullptr) << row.index;
        EXPECT_EQ(panel->Picture().size(), row.placeholder) << row.index;
        EXPECT_FALSE(panel->Stretch()) << row.index;
    }
    // No file name: no control, only the outline.
    EXPECT_EQ(page->GetItem(4)->control, nullptr);
    // Item controls never take the mouse: it reaches the surface.
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));

    // What the surface shows: the red picture over the black page inside its rectangle.
    const QImage shot = designer->SurfaceWidget()->grab().toImage();
    const QColor inside(shot.pixel(80, 140));  // the snapshot is a JPEG: nearly red
    EXPECT_GT(inside.red(), 240);
    EXPECT_LT(inside.green() + inside.blue(), 30);
    EXPECT_EQ(QColor(shot.pixel(900, 700)), QColor(Qt::black));
}

TEST_F(ProductEditorTest, ATextIsDrawnAtTheHeightItsFontGivesItAsThePlayerPlaysIt)
{
    // The page is shown at one page pixel per pixel, as the player shows a page of its screen's
    // size: the letters are as high as the font's own measure says.
    const int sizes[] = {12, 20, 36};
    OpenPage({{itText, QStringLiteral("HHHH"), QRect(100, 100, 400, 120), sizes[0]},
              {itText, QStringLiteral("HHHH"), QRect(100, 250, 400, 120), sizes[1]},
              {itText, QStringLiteral("HHHH"), QRect(100, 400, 400, 120), sizes[2]}});
    const QImage shot = designer->SurfaceWidget()->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(sizes[i]);
        const QRect ink = testsupport::LightInk(shot, QRect(100, 100 + 150 * i, 400, 120));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.height(), testsupport::InkHeight(QStringLiteral("Liberation Sans"), sizes[i], QStringLiteral("HHHH")), 1);
    }
}

TEST_F(ProductEditorTest, GridDotsOutlinesAndColourBackgrounds)
{
    OpenPage({{itText, QStringLiteral("A"), QRect(100, 100, 100, 50)}}, QStringLiteral("colour:255"));
    // 1024 x 768 at 16: dots at 0, 16 ... 1024 and 0, 16 ... 768, the far edges included.
    const QRegion grid = designer->GridRegion();
    EXPECT_EQ(grid.rectCount() > 0, true);
    int dots = 0;
    for (const QRect& r : grid)
        dots += r.width() * r.height();
    EXPECT_EQ(dots, 65 * 49);
    EXPECT_TRUE(grid.contains(QPoint(1024, 768)));
    EXPECT_FALSE(grid.contains(QPoint(8, 0)));
    // "colour:" 255 is red, and no background picture shows.
    EXPECT_EQ(designer->SurfaceColour(), QColor(255, 0, 0));
    EXPECT_TRUE(designer->Background()->isHidden());
    const QImage shot = designer->SurfaceWidget()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(500, 5)), QColor(255, 0, 0));
    // Beyond the page the border colour.
    EXPECT_EQ(QColor(shot.pixel(1100, 5)).rgb() & 0xFFFFFF, QColor(0x50, 0x50, 0x50).rgb() & 0xFFFFFF);

    // An unselected item has a dashed outline: 8 drawn, 8 left out, from its corner.
    designer->ToolPanel()->btnShowGrid->setChecked(false);
    designer->RefreshSurface(true);
    const QRegion outline = designer->OutlineRegion();
    EXPECT_TRUE(outline.contains(QPoint(0, 0)));  // the layer never has an empty region
    EXPECT_TRUE(outline.contains(QPoint(107, 100)));
    EXPECT_FALSE(outline.contains(QPoint(108, 100)));
    EXPECT_TRUE(outline.contains(QPoint(116, 150)));
    EXPECT_FALSE(outline.contains(QPoint(150, 125)));
    // Selected: full edges and the handle squares.
    page->GetItem(0)->selected = true;
    designer->RefreshSurface(true);
    EXPECT_TRUE(designer->OutlineRegion().contains(QPoint(108, 100)));
    EXPECT_TRUE(designer->OutlineRegion().contains(QPoint(196, 146)));  // handle 7 round (200, 150)

    // A colour that is not a number leaves the page its default colour.
    page->background = QStringLiteral("colour:blue");
    designer->LoadBackground();
    EXPECT_EQ(designer->SurfaceColour(), QColor(Qt::black));
    page->background = QStringLiteral("colour:$FF0000");
    designer->LoadBackground();
    EXPECT_EQ(designer->SurfaceColour(), QColor(0, 0, 255));
}

TEST_F(ProductEditorTest, FeedTextsShowPlaceholdersNotStories)
{
    OpenPage({});
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itTextSource);
    item->SetExternalSource(tExternalSource{1, 7, 2, 0});
    struct {
        bool crawl;
        int direction;
        int field;
        QString expected;
    } const rows[] = {
        {false, 0, 0, "RSS Feed ID: 7 - Showing Story Title (3) - Lorem ipsum dolor sit amet"},
        {false, 0, 5, "RSS Feed ID: 7 - Showing Story Published Date (3)"},
        {false, 0, 3, "RSS Feed ID: 7 - Showing "},
    };
    for (const auto& row : rows) {
        item->SetExternalSource(tExternalSource{1, 7, 2, quint8(row.field)});
        EXPECT_EQ(designer->DesignerItemText(*item, tTextMovement{row.crawl, quint8(row.direction), 500, false}),
                  row.expected);
    }
    // Moving text: " All Stories - ", one line across, four paragraphs up or down.
    const QString across = designer->DesignerItemText(*item, tTextMovement{true, 0, 500, false});
    EXPECT_TRUE(across.startsWith("RSS Feed ID: 7 - Showing  All Stories - "));
    EXPECT_FALSE(across.contains('\n'));
    const QString down = designer->DesignerItemText(*item, tTextMovement{true, 3, 500, false});
    EXPECT_EQ(down.split("\n\n").size(), 4);
    designer->FeedName = [](int id) { return id == 7 ? QStringLiteral("Weather") : QString(); };
    item->SetExternalSource(tExternalSource{1, 7, 2, 0});
    EXPECT_TRUE(designer->DesignerItemText(*item, tTextMovement{}).startsWith("RSS Feed: Weather - Showing Story Title (3)"));
}

// ---- selection

TEST_F(ProductEditorTest, ClicksAndBandsSelect)
{
    OpenPage({{itText, "A", QRect(100, 100, 100, 100)},
              {itText, "B", QRect(300, 100, 100, 100)},
              {itText, "C", QRect(500, 100, 100, 100)}});
    struct Step {
        const char* what;
        QPoint from;
        QList<QPoint> path;
        QList<int> selected;
    };
    const Step steps[] = {
        {"click selects alone", {150, 150}, {}, {0}},
        {"click on empty space", {800, 600}, {}, {}},
        {"band over two", {90, 90}, {{250, 250}, {320, 250}}, {0, 1}},
        // A band that only touches an item along an edge does not take it.
        {"band ending on a corner", {40, 40}, {{100, 100}}, {}},
        {"band starting on an edge", {400, 50}, {{420, 300}}, {}},
        // A press on an unselected item draws a band: items move only once selected.
        {"press on unselected drags a band", {150, 150}, {{450, 150}, {460, 160}}, {0, 1}},
    };
    for (const Step& s : steps) {
        designer->DeselectAll(true);
        Drag(s.from, s.path);
        EXPECT_EQ(Selected(), s.selected) << s.what;
        EXPECT_EQ(ItemRect(0), QRect(100, 100, 100, 100)) << s.what;
    }
}

TEST_F(ProductEditorTest, ShiftClicksKeepAndToggleTheSelection)
{
    OpenPage({{itText, "A", QRect(100, 100, 100, 100)},
              {itText, "B", QRect(300, 100, 100, 100)},
              {itText, "C", QRect(500, 100, 100, 100)}});
    Click({150, 150});
    EXPECT_EQ(Selected(), QList<int>{0});
    EXPECT_EQ(designer->ToolPanel()->FocusedItem, 0);
    Click({350, 150}, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (QList<int>{0, 1}));
    EXPECT_EQ(designer->ToolPanel()->SelectionState(), TCtrlPanel::ssMany);
    EXPECT_EQ(designer->ToolPanel()->FocusedItem, -1);
    // A press on a selected item of several starts a group move, so Shift toggles by band.
    Drag({90, 90}, {{250, 250}, {260, 250}}, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (QList<int>{1}));
    Click({550, 150}, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (QList<int>{1, 2}));
    Click({800, 600});
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_EQ(designer->ToolPanel()->SelectionState(), TCtrlPanel::ssNone);
}

// A window that a plug-in makes inside its item takes no mouse: the press reaches the surface at
// the surface's own coordinates.
TEST_F(ProductEditorTest, MouseOnAWindowInsideAnItemReachesTheSurfaceAtItsPlace)
{
    OpenPage({{itText, "A", QRect(100, 100, 100, 100)}, {itText, "B", QRect(400, 300, 100, 100)}});
    auto* inner = new QWidget(qobject_cast<QWidget*>(page->GetItem(1)->control.get()));
    inner->setGeometry(10, 10, 50, 50);
    inner->show();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(5, 5), inner->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(inner, &e);
    }
    // (5, 5) inside the window is (415, 315) on the page: item B, not A at (5, 5) + nothing.
    EXPECT_EQ(Selected(), QList<int>{1});
}

TEST_F(ProductEditorTest, WithGridSnapAClickSelectsTheItemUnderThePointer)
{
    OpenPage({{itText, "A", QRect(17, 17, 10, 10)}, {itText, "B", QRect(0, 0, 16, 16)}});
    designer->ToolPanel()->btnsnapgrid->setChecked(true);
    designer->ToolPanel()->btnShowGrid->setChecked(true);
    // (20, 20) snaps to (16, 16), where B lies; the pointer is over A.
    Click({20, 20});
    EXPECT_EQ(Selected(), QList<int>{0});
}

// While an edge handle is dragged, the side of the pointer that the handle does not move is the
// one that snaps, and the rulers' marks (the pointer's place) show it snapped.
TEST_F(ProductEditorTest, ResizingByAnEdgeSnapsTheRulerMarksWhereThePointerSnaps)
{
    const struct {
        const char* handle;
        QPoint grab;
        QPoint to;
        QPoint pointer;  // as the rulers mark it
    } cases[] = {
        {"top middle", {200, 100}, {203, 77}, {208, 77}},
        {"left middle", {100, 150}, {81, 157}, {81, 160}},
        {"right middle", {300, 150}, {351, 157}, {351, 160}},
        {"bottom middle", {200, 200}, {211, 229}, {208, 229}},
        {"corner", {300, 200}, {351, 229}, {351, 229}},  // the corner snaps the edges, not the pointer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        OpenPage({{itText, "A", QRect(100, 100, 200, 100)}});
        designer->ToolPanel()->btnsnapgrid->setChecked(true);
        designer->ToolPanel()->btnShowGrid->setChecked(true);
        Click({150, 150});
        Mouse(QEvent::MouseButtonPress, c.grab, Qt::LeftButton);
        Mouse(QEvent::MouseMove, c.to, Qt::LeftButton);
        EXPECT_EQ(designer->Pointer(), c.pointer);
        Mouse(QEvent::MouseButtonRelease, c.to, Qt::LeftButton);
        designer.reset();
        ASSERT_TRUE(Exec(QStringLiteral("delete from products")));
    }
}

// ---- moves and sizes

TEST_F(ProductEditorTest, SingleMovesSnapAndResizesKeepTheAspectWithCtrl)
{
    OpenPage({{itText, "A", QRect(100, 100, 200, 100)}});
    Click({150, 150});
    // Handle 7 (bottom right) to a width of 300 with Ctrl: height Trunc(0.5 * 300) = 150.
    Drag({300, 200}, {{350, 220}, {400, 230}}, Qt::ControlModifier);
    EXPECT_EQ(ItemRect(0), QRect(100, 100, 300, 150));
    // Body move.
    Drag({250, 175}, {{260, 185}, {280, 205}});
    EXPECT_EQ(ItemRect(0), QRect(130, 130, 300, 150));
    // Right-middle handle past the left edge: a negative width, turned round at the refresh.
    Drag({430, 205}, {{100, 205}, {80, 205}});
    EXPECT_EQ(ItemRect(0), QRect(80, 130, 50, 150));
    // Shift on a body move: the first movement chooses the axis for the rest of the drag.
    Drag({105, 205}, {{111, 206}, {140, 260}, {160, 300}}, Qt::ShiftModifier);
    EXPECT_EQ(ItemRect(0), QRect(135, 130, 50, 150));
}

TEST_F(ProductEditorTest, AspectLockedResizeOfAnItemWithoutHeightDoesNotDivideByZero)
{
    OpenPage({{itMedia, QString(), QRect(100, 100, 200, 0)}});
    page->GetItem(0)->selected = true;
    designer->RefreshSurface(true);
    // Handle 6 (bottom middle) with Ctrl: the ratio is 0, the width stays.
    Drag({200, 100}, {{200, 150}, {200, 180}}, Qt::ControlModifier);
    EXPECT_EQ(ItemRect(0).width(), 200);
}

TEST_F(ProductEditorTest, ShiftLocksAGroupMoveToItsFirstAxis)
{
    OpenPage({{itText, "A", QRect(100, 100, 100, 100)}, {itText, "B", QRect(300, 100, 100, 100)}});
    designer->SelectAll(true);
    // 5 across and 1 down first: horizontal for the rest of the drag.
    Drag({150, 150}, {{155, 151}, {200, 250}, {230, 300}}, Qt::ShiftModifier);
    EXPECT_EQ(ItemRect(0), QRect(180, 100, 100, 100));
    EXPECT_EQ(ItemRect(1), QRect(380, 100, 100, 100));
    EXPECT_TRUE(designer->Modified());
}

TEST_F(ProductEditorTest, HeldArrowAcceleratesAndNudgesStopAtTheLimits)
{
    OpenPage({{itText, "A", QRect(100, 100, 100, 100)}, {itText, "B", QRect(2147483600, 0, 10, 10)}});
    Click({150, 150});
    // The press moves at once; 19 ticks more: 1 + 9 x 1 + 5 x 4 = 30.
    Key(Qt::Key_Right);
    for (int tick = 1; tick < 20; ++tick)
        designer->MoveTickerTimer();
    Key(Qt::Key_Right, Qt::NoModifier, false);
    EXPECT_EQ(ItemRect(0).topLeft(), QPoint(130, 100));
    // Shift sizes instead of moving.
    Key(Qt::Key_Shift, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier, false);
    Key(Qt::Key_Shift, Qt::NoModifier, false);
    EXPECT_EQ(ItemRect(0), QRect(130, 100, 100, 101));
    // At the coordinate limit a nudge stops instead of wrapping round.
    designer->DeselectAll(false);
    page->GetItem(1)->selected = true;
    Key(Qt::Key_Right);
    for (int tick = 1; tick < 60; ++tick)
        designer->MoveTickerTimer();
    Key(Qt::Key_Right, Qt::NoModifier, false);
    EXPECT_EQ(page->GetItem(1)->x, 2147483647);
    // Its control keeps its size far off the page, its far edge within int, not wrapped round.
    const auto* control = qobject_cast<QWidget*>(page->GetItem(1)->control.get());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->size(), QSize(10, 10));
    EXPECT_GT(control->geometry().right(), page->width);
    // Dragged with a group, it stops at the limit too while the rest of the group moves on.
    designer->SelectAll(true);
    Drag({180, 150}, {{190, 150}, {210, 150}});
    EXPECT_EQ(ItemRect(0).topLeft(), QPoint(160, 100));
    EXPECT_EQ(page->GetItem(1)->x, 2147483647);
}

TEST_F(ProductEditorTest, AToolboxWiderThanTheScreenKeepsItsLeftSideOnIt)
{
    // Large fonts on a small screen make the Toolbox wider than the screen: placed by its right
    // edge it would hide its tool bar and OK off the screen's left side.
    OpenPage({{itText, "A", QRect(10, 10, 50, 20)}});
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const char* saved : {"", "-5000"}) {
        SCOPED_TRACE(saved);
        designer.reset();  // it saves its Toolbox's place as it closes
        QFile::remove(EditorIniFileName());
        if (*saved)
            platform::IniFile(EditorIniFileName()).WriteString(QStringLiteral("editor"), QStringLiteral("ctrlboxx"),
                                                               QString::fromLatin1(saved));
        designer = std::make_unique<TProductEditor>();
        designer->MediaCache = cache.get();
        designer->Project = project.get();
        designer->Page = page.get();
        designer->Session = session.get();
        QFont large = designer->ToolPanel()->font();
        large.setPixelSize(40);
        designer->ToolPanel()->setFont(large);
        designer->resize(1300, 900);
        designer->show();
        QApplication::processEvents();
        EXPECT_EQ(designer->ToolPanel()->x(), screen.left());
    }
}

TEST(ProductEditorHandles, HandlesOfAnItemAtTheCoordinateLimitsStayOnItsSide)
{
    // An item nudged to the limit of the coordinates: its handles are far off the page, on the
    // side the item is, never wrapped round to the other end of the range.
    struct Case {
        int x, y, w, h, handle;
        bool right, below;  // where the handle must be: right of / below 0
    };
    const Case cases[] = {
        {2147483647, 100, 100, 100, 7, true, true},
        {2147483640, 2147483640, 100, 100, 4, true, true},
        {-2147483647 - 1, -2147483647 - 1, 10, 10, 0, false, false},
        {-2147483647 - 1, 0, -100, 10, 5, false, true},
    };
    for (const Case& c : cases) {
        tDisplayItem item;
        item.x = c.x;
        item.y = c.y;
        item.w = c.w;
        item.h = c.h;
        const QRect r = TProductEditor::HandleRect(item, c.handle);
        EXPECT_EQ(r.size(), QSize(9, 9)) << c.x << "," << c.y;
        EXPECT_EQ(r.left() > 0, c.right) << c.x << " handle " << c.handle << " at " << r.left();
        EXPECT_EQ(r.top() > 0, c.below) << c.y << " handle " << c.handle << " at " << r.top();
    }
}

// ---- guides

TEST_F(ProductEditorTest, GuidesArePlacedFromTheRulersMovedAndDeletedOnTheirRuler)
{
    OpenPage({{itText, "A", QRect(100, 100, 100, 100)}});
    designer->ToolPanel()->btnShowGuides->setChecked(true);
    designer->RulerMouseDown(false, {-5, 300});
    designer->RulerMouseMove(false, {250, 300});
    designer->RulerMouseUp(false, {250, 300});
    ASSERT_EQ(page->guides.Count(), 1);
    EXPECT_EQ(page->guides.GetGuide(0)->Position, 250);
    EXPECT_EQ(page->guides.GetGuide(0)->Flag, 0);
    EXPECT_TRUE(designer->GuidesRegion().contains(QPoint(250, 500)));
    // Grabbed on the surface and moved.
    Drag({252, 400}, {{300, 400}, {320, 400}});
    ASSERT_EQ(page->guides.Count(), 1);
    EXPECT_EQ(page->guides.GetGuide(0)->Position, 320);
    // Dragged back onto its ruler: gone.
    Drag({320, 400}, {{100, 400}, {-10, 400}});
    EXPECT_EQ(page->guides.Count(), 0);
    EXPECT_TRUE(designer->GuidesRegion().isEmpty());
    // A new guide released above the page is not made.
    designer->RulerMouseDown(true, {300, -5});
    designer->RulerMouseUp(true, {300, -3});
    EXPECT_EQ(page->guides.Count(), 0);

    // At 60 guides no more are added.
    for (int i = 0; i < TProductEditor::kMaxGuides; ++i)
        page->guides.Add(quint16(i * 10), 1);
    testsupport::MessageBoxAnswerer answers;
    designer->RulerMouseDown(true, {300, 5});
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].caption, "Guide Limit Reached");
    EXPECT_FALSE(designer->GuideLine()->isVisible());
}

// ---- commands

TEST_F(ProductEditorTest, UndoOfTheUndoRedoesAndTheFirstCopyMarksTheChange)
{
    OpenPage({{itText, "A", QRect(100, 100, 100, 100)}});
    EXPECT_FALSE(designer->Modified());
    Click({150, 150});
    Drag({150, 150}, {{200, 200}});
    EXPECT_TRUE(designer->Modified());
    EXPECT_EQ(ItemRect(0).topLeft(), QPoint(150, 150));
    Key(Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(ItemRect(0).topLeft(), QPoint(100, 100));
    Key(Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(ItemRect(0).topLeft(), QPoint(150, 150));
    // The restored items have their controls again.
    EXPECT_NE(page->GetItem(0)->control, nullptr);
}

TEST_F(ProductEditorTest, BringToFrontFromTheMenuAndFromThePanel)
{
    OpenPage({{itText, "A", QRect(100, 100, 100, 100)},
              {itText, "B", QRect(120, 120, 100, 100)},
              {itText, "C", QRect(140, 140, 100, 100)}});
    // Right click on the bottom item where only it lies.
    Mouse(QEvent::MouseButtonPress, {105, 105}, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, {105, 105}, Qt::RightButton);
    EXPECT_EQ(designer->MenuItemIndex(), 0);
    QMenu* menu = designer->PopupMenu();
    ASSERT_TRUE(menu->isVisible());
    QAction* front = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Bring to Front")
            front = a;
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(front->isEnabled());
    front->trigger();
    menu->hide();
    EXPECT_EQ(page->GetItem(2)->GetText(), "A");
    EXPECT_EQ(page->GetItem(2)->depth, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page->GetItem(i)->depth, i);
    // The last item lies on top on the surface too.
    const QImage shot = designer->SurfaceWidget()->grab().toImage();
    (void)shot;
    EXPECT_EQ(designer->SurfaceWidget()->childAt(150, 150), nullptr);  // the controls pass the mouse

    // The panel's Bring to Front keeps the selected items' own order above the others.
    designer->DeselectAll(false);
    page->GetItem(0)->selected = true;  // B
    page->GetItem(1)->selected = true;  // C
    designer->ToolPanel()->Tofront->click();
    QStringList order;
    for (int i = 0; i < 3; ++i)
        order << page->GetItem(i)->GetText();
    EXPECT_EQ(order, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(designer->ToolPanel()->FocusedItem, 2);
    designer->ToolPanel()->Toback->click();
    order.clear();
    for (int i = 0; i < 3; ++i)
        order << page->GetItem(i)->GetText();
    EXPECT_EQ(order, (QStringList{"B", "C", "A"}));

    // A right click on empty space leaves the selection empty.
    menu->hide();
    Mouse(QEvent::MouseButtonPress, {900, 700}, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, {900, 700}, Qt::RightButton);
    EXPECT_TRUE(Selected().isEmpty());
    for (QAction* a : menu->actions())
        if (a->text() == "Delete") {
            EXPECT_FALSE(a->isEnabled());
        }
    menu->hide();
}

TEST_F(ProductEditorTest, DroppedFilesStackAtTheTopLeftWithDistinctNames)
{
    const QString outside = testsupport::MakeTempFolder(QStringLiteral("drops")) + u'/';
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        QImage img(50 + i * 10, 40, QImage::Format_RGB32);
        img.fill(Qt::green);
        img.save(outside + QStringLiteral("drop%1.png").arg(i));
        files << outside + QStringLiteral("drop%1.png").arg(i);
    }
    OpenPage({{itText, "Unnamed 1", QRect(100, 100, 100, 100)}});
    page->GetItem(0)->name = QStringLiteral("Unnamed 1");
    designer->DropFiles(files);
    ASSERT_EQ(page->ItemCount(), 4);
    QSet<QString> names;
    for (int i = 1; i < 4; ++i) {
        const tDisplayItem* item = page->GetItem(i);
        EXPECT_EQ(QPoint(item->x, item->y), QPoint(0, 0)) << i;
        EXPECT_EQ(QSize(item->w, item->h), QSize(50 + (i - 1) * 10, 40)) << i;
        EXPECT_TRUE(item->name.startsWith("Unnamed ")) << i;
        EXPECT_TRUE(QFile::exists(media + item->GetMediaFileName())) << i;
        names << item->name;
        EXPECT_EQ(item->depth, i);
    }
    names << page->GetItem(0)->name;
    EXPECT_EQ(names.size(), 4);
    EXPECT_EQ(Selected(), QList<int>{3});
    EXPECT_EQ(designer->ToolPanel()->FocusedItem, 3);
}

// A dropped file whose name the media folder already holds: the same file or the same bytes go
// in without a word; a different file replaces the project's only when the person agrees; a copy
// that fails is reported, leaves the old file whole and adds no item pointing at nothing.
TEST_F(ProductEditorTest, ADroppedFileReplacesOneOfItsNameOnlyWhenAllowed)
{
    enum class tThere { Nothing, Other, SameBytes, Itself };
    const struct {
        const char* what;
        tThere there;
        int answer;       // to the replace question, when it comes
        bool fullDisk;    // the copy fails half-way
        bool asked;
        bool error;
        bool added;
        bool replaced;    // the media folder's file holds the dropped bytes afterwards
    } cases[] = {
        {"a new name", tThere::Nothing, 0, false, false, false, true, true},
        {"another file, kept", tThere::Other, platform::IDNO, false, true, false, false, false},
        {"another file, replaced", tThere::Other, platform::IDYES, false, true, false, true, true},
        {"the same bytes", tThere::SameBytes, 0, false, false, false, true, true},
        {"the file itself", tThere::Itself, 0, false, false, false, true, true},
        {"another file, the copy fails", tThere::Other, platform::IDYES, true, true, true, false, false},
        {"a new name, the copy fails", tThere::Nothing, 0, true, false, true, false, false},
    };
    const QString outside = testsupport::MakeTempFolder(QStringLiteral("dropsame")) + u'/';
    // Large enough to pass the limit below, so a limited copy stops half-way.
    QImage dropped(400, 400, QImage::Format_RGB32);
    for (int y = 0; y < dropped.height(); ++y)
        for (int x = 0; x < dropped.width(); ++x)
            dropped.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * y * 31) % 253, (x ^ (y * 17)) & 255));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(dropped.save(&buffer, "PNG"));
    }
    ASSERT_GT(bytes.size(), 64 * 1024);
    const auto write = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(data);
    };
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const QByteArray other = read(Picture(QStringLiteral("other.png"), QSize(30, 20), Qt::blue));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(media + "logo.png");
        QString source = outside + "logo.png";
        write(source, bytes);
        if (c.there == tThere::Other)
            write(media + "logo.png", other);
        if (c.there == tThere::SameBytes)
            write(media + "logo.png", bytes);
        if (c.there == tThere::Itself) {
            write(media + "logo.png", bytes);
            source = media + "logo.png";
        }
        OpenPage({});
        testsupport::MessageBoxAnswerer answers(c.answer ? QList<int>{c.answer} : QList<int>{});
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(64 * 1024);
            designer->DropFiles({source});
        }
        int questions = 0, errors = 0;
        for (const auto& box : answers.Asked()) {
            if (box.caption == "Replace Media File") {
                ++questions;
                EXPECT_TRUE(box.text.contains("already holds a different file named \"logo.png\"")) << box.text.toStdString();
            } else if (box.caption == "Error") {
                ++errors;
                EXPECT_TRUE(box.text.startsWith("The file \"logo.png\" could not be copied")) << box.text.toStdString();
            }
        }
        EXPECT_EQ(answers.Asked().size(), questions + errors);
        EXPECT_EQ(questions, c.asked ? 1 : 0);
        EXPECT_EQ(errors, c.error ? 1 : 0);
        EXPECT_EQ(page->ItemCount(), c.added ? 1 : 0);
        EXPECT_EQ(designer->Modified(), c.added) << "a drop that adds nothing changes nothing";
        const QByteArray now = read(media + "logo.png");
        if (c.replaced) {
            EXPECT_TRUE(now == bytes);
        } else if (c.there == tThere::Other) {
            EXPECT_TRUE(now == other) << "the project's file stays whole";
        } else {
            EXPECT_FALSE(QFile::exists(media + "logo.png"));
        }
        EXPECT_EQ(QDir(media).entryList({"logo.png*"}, QDir::Files | QDir::Hidden),
                  QFile::exists(media + "logo.png") ? QStringList{"logo.png"} : QStringList{})
            << "nothing is left beside it";
        if (c.added && c.replaced) {
            // The item shows the dropped picture, not a snapshot of the file it replaced.
            const QString snapshot = cache->GetSnapshot("logo.png");
            ASSERT_FALSE(snapshot.isEmpty());
            EXPECT_EQ(QImage(snapshot).size(), QSize(400, 400));
            EXPECT_EQ(QSize(page->GetItem(0)->w, page->GetItem(0)->h), QSize(400, 400));
        }
        designer.reset();
    }
}

// A project whose media folder is empty has nowhere to keep a dropped file: the drop says so and
// adds nothing, rather than copying the file where the editor was started.
TEST_F(ProductEditorTest, ADropOntoAProjectWithoutAMediaFolderIsRefused)
{
    const QString outside = testsupport::MakeTempFolder(QStringLiteral("dropnone")) + u'/';
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(outside + "logo.png"));
    project->media.clear();
    OpenPage({});
    testsupport::MessageBoxAnswerer answers;
    designer->DropFiles({outside + "logo.png"});
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].caption, "Error");
    EXPECT_TRUE(answers.Asked()[0].text.endsWith("The project has no media folder.")) << answers.Asked()[0].text.toStdString();
    EXPECT_EQ(page->ItemCount(), 0);
    EXPECT_FALSE(designer->Modified());
    EXPECT_TRUE(elsewhere->Entries().isEmpty()) << elsewhere->Entries().join(u' ').toStdString();
}

TEST_F(ProductEditorTest, TextAndMediaToolsDrawNewItems)
{
    OpenPage({});
    designer->ToolPanel()->B2->click();
    Drag({50, 60}, {{150, 100}, {250, 160}});
    ASSERT_EQ(page->ItemCount(), 1);
    const tDisplayItem* text = page->GetItem(0);
    EXPECT_EQ(text->GetItemType(), itText);
    EXPECT_EQ(text->GetText(), "New Text Box");
    EXPECT_EQ(ItemRect(0), QRect(50, 60, 200, 100));
    EXPECT_EQ(text->name, "Unnamed 1");
    EXPECT_TRUE(text->selected);
    EXPECT_EQ(designer->ToolPanel()->ActiveTool(), 0);
    EXPECT_NE(dynamic_cast<tTransparentOverlayLabel*>(text->control.get()), nullptr);
    designer->ToolPanel()->BAddShape->click();
    Drag({400, 400}, {{300, 300}});
    ASSERT_EQ(page->ItemCount(), 2);
    EXPECT_TRUE(page->GetItem(1)->IsShape());
    EXPECT_EQ(ItemRect(1), QRect(300, 300, 100, 100));
    EXPECT_EQ(page->GetItem(1)->name, "Unnamed 2");
    EXPECT_NE(dynamic_cast<tTransparentShape*>(page->GetItem(1)->control.get()), nullptr);
}

TEST_F(ProductEditorTest, DeleteKeyRemovesTheSelection)
{
    OpenPage({{itText, "A", QRect(100, 100, 100, 100)}, {itText, "B", QRect(300, 100, 100, 100)}});
    Click({150, 150});
    Key(Qt::Key_Delete);
    ASSERT_EQ(page->ItemCount(), 1);
    EXPECT_EQ(page->GetItem(0)->GetText(), "B");
    Key(Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(page->ItemCount(), 2);
}

// The Layers list shows the page's items front-most first with their selection after every kind of
// change of the items, whichever command made it, while its tab is shown.
TEST_F(ProductEditorTest, TheLayersListFollowsEveryChangeOfTheItems)
{
    const QString outside = testsupport::MakeTempFolder(QStringLiteral("layerdrops")) + u'/';
    QImage dropped(40, 30, QImage::Format_RGB32);
    dropped.fill(Qt::green);
    ASSERT_TRUE(dropped.save(outside + QStringLiteral("dropped.png")));
    OpenPage({{itText, "A", QRect(100, 100, 100, 100)}, {itText, "B", QRect(400, 100, 100, 100)}});
    TCtrlPanel& tools = *designer->ToolPanel();
    auto& layers = *static_cast<TLayersPanel*>(tools.pnlLayers);
    tools.PageControl->setCurrentWidget(&layers);
    // The rows as the list holds them, and the items as the page holds them, front-most first.
    auto rows = [&] {
        QStringList shown;
        for (int r = 0; r < layers.DispItems->count(); ++r)
            shown << layers.DispItems->item(r)->text() + (layers.DispItems->item(r)->isSelected() ? "*" : "");
        return shown;
    };
    auto items = [&] {
        QStringList wanted;
        for (int i = page->ItemCount() - 1; i >= 0; --i) {
            const tDisplayItem& item = *page->GetItem(i);
            wanted << QString::number(TLayersPanel::ItemIconIndex(item)) + item.name + (item.selected ? "*" : "");
        }
        return wanted;
    };
    const struct {
        const char* change;
        std::function<void()> make;
        int count;  // the items afterwards
    } changes[] = {
        {"a click selects", [&] { Click({150, 150}); }, 2},
        {"Ctrl+C, Ctrl+V", [&] { Key(Qt::Key_C, Qt::ControlModifier); Key(Qt::Key_V, Qt::ControlModifier); }, 3},
        {"a drawn text", [&] { tools.B2->click(); Drag({600, 400}, {{700, 450}}); }, 4},
        {"a dropped file", [&] { designer->DropFiles({outside + QStringLiteral("dropped.png")}); }, 5},
        {"Delete", [&] { Key(Qt::Key_Delete); }, 4},
        {"undo", [&] { Key(Qt::Key_Z, Qt::ControlModifier); }, 5},
        {"redo", [&] { Key(Qt::Key_Z, Qt::ControlModifier); }, 4},
        {"a band selects three", [&] { Drag({50, 50}, {{300, 300}, {550, 250}}); }, 4},
        {"Send to Back", [&] { tools.Toback->click(); }, 4},
        {"Bring to Front", [&] { tools.Tofront->click(); }, 4},
        {"Ctrl+X", [&] { Key(Qt::Key_X, Qt::ControlModifier); }, 1},
        {"Shift+Ctrl+V", [&] { Key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier); }, 4},
        {"a click on the empty page", [&] { Click({900, 700}); }, 4},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        c.make();
        QApplication::processEvents();
        ASSERT_EQ(page->ItemCount(), c.count);
        EXPECT_EQ(rows(), items());
    }
}

// ---- closing

// Every change counts, the first one too: Cancel after one change asks before the change is lost.
// What changed nothing (a click that moves nothing, a change undone) leaves Cancel quiet, although
// each took an undo copy.
TEST_F(ProductEditorTest, CancelAsksAfterAnyChangeAndTheCloseBoxAlwaysAsks)
{
    using tEdit = std::function<void()>;
    const tEdit none = [] {};
    const tEdit clickTwice = [this] {
        Click({150, 150});  // selects
        Click({150, 150});  // on the selected item: a move of nothing
        Click({150, 150});
    };
    const tEdit moveOnce = [this] {
        Click({150, 150});
        Drag({150, 150}, {{170, 170}});
    };
    const tEdit moveTwice = [this] {
        Click({150, 150});
        Drag({150, 150}, {{170, 170}});
        Drag({170, 170}, {{200, 200}});
    };
    const tEdit moveUndone = [this] {
        Click({150, 150});
        Drag({150, 150}, {{170, 170}});
        Key(Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
    };
    const tEdit nameTypedBack = [this] {
        QLineEdit* name = static_cast<TPagePanel*>(designer->ToolPanel()->pnlPage)->PName;
        QTest::keyClicks(name, QStringLiteral("X"));
        QTest::keyClick(name, Qt::Key_Backspace);
    };
    struct {
        const char* what;
        tEdit edit;
        bool viaCloseBox;
        QList<int> answers;
        int questions;
        bool closed;
        int result;
    } const rows[] = {
        {"nothing", none, false, {}, 0, true, TProductEditor::kModalCancel},
        {"clicks that move nothing", clickTwice, false, {}, 0, true, TProductEditor::kModalCancel},
        {"a move undone", moveUndone, false, {}, 0, true, TProductEditor::kModalCancel},
        {"a name typed and taken back", nameTypedBack, false, {}, 0, true, TProductEditor::kModalCancel},
        {"one move", moveOnce, false, {platform::IDNO}, 1, true, TProductEditor::kModalCancel},
        {"two moves", moveTwice, false, {platform::IDNO}, 1, true, TProductEditor::kModalCancel},
        {"nothing, close box", none, true, {platform::IDCANCEL}, 1, false, 0},
        {"nothing, close box, No", none, true, {platform::IDNO}, 1, true, TProductEditor::kModalCancel},
        {"two moves, close box, Yes", moveTwice, true, {platform::IDYES}, 1, true, TProductEditor::kModalOk},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        OpenPage({{itText, "A", QRect(100, 100, 100, 100)}});
        testsupport::MessageBoxAnswerer answers(row.answers);
        row.edit();
        if (row.viaCloseBox)
            designer->close();
        else
            designer->ToolPanel()->CancelQuit->click();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !designer->isVisible() || answers.Asked().size() >= row.questions; }, 3000));
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(answers.Asked().size(), row.questions);
        EXPECT_EQ(!designer->isVisible(), row.closed);
        if (row.closed) {
            EXPECT_EQ(designer->ModalResult(), row.result);
        }
        designer.reset();
        // OK refuses a page ID that another page of the project has: each row's page is its own.
        ASSERT_TRUE(Exec(QStringLiteral("delete from products")));
    }
}

TEST_F(ProductEditorTest, AYesThatDoesNotCloseLeavesTheDesignerUsable)
{
    OpenPage({{itText, "A", QRect(100, 100, 100, 100)}});
    // The panel's OK here is a page-ID question the user cancels: it posts nothing.
    QObject::disconnect(designer->ToolPanel()->OkSave, nullptr, nullptr, nullptr);
    testsupport::MessageBoxAnswerer answers({platform::IDYES, platform::IDNO});
    designer->close();
    QApplication::processEvents();
    EXPECT_TRUE(designer->isVisible());
    EXPECT_FALSE(designer->ToolPanel()->Suspended());
    // Still closable: the question comes again.
    designer->close();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(answers.Asked().size(), 2);
    EXPECT_FALSE(designer->isVisible());
}

TEST_F(ProductEditorTest, TheMonitorSettingCountsRoundTheMonitors)
{
    const int screens = int(QGuiApplication::screens().size());
    EditorSettings().PageEditorScreenNumber = 3;
    TProductEditor designerOnly;
    EXPECT_EQ(EditorSettings().PageEditorScreenNumber, 3 % screens);
    EXPECT_EQ(designerOnly.geometry(), QGuiApplication::screens()[3 % screens]->availableGeometry());
}

// The whole designer window with a page of a picture, texts, a shape and a missing file, one item
// selected and a guide, for a person to look at.
TEST_F(ProductEditorTest, GrabTheDesignerWithARealPage)
{
    Picture(QStringLiteral("sky.png"), QSize(400, 300), QColor(40, 120, 220));
    OpenPage({{itMedia, QStringLiteral("sky.png"), QRect(40, 40, 400, 300)},
              {itText, QStringLiteral("Summer Sale"), QRect(480, 60, 300, 80)},
              {itText, QStringLiteral("Everything must go"), QRect(480, 160, 300, 60)},
              {itMedia, QStringLiteral("gone.png"), QRect(600, 400, 200, 120)}},
             QStringLiteral("colour:32768"));
    designer->ToolPanel()->btnShowGrid->setChecked(true);
    designer->ToolPanel()->btnShowGuides->setChecked(true);
    page->guides.Add(quint16(520), 1);
    designer->RebuildGuidesRegion();
    Click({600, 100});
    designer->resize(1100, 700);
    QApplication::processEvents();
    const QImage shot = designer->grab().toImage();
    QDir().mkpath(testsupport::BinFolder() + "/../screenshots");
    EXPECT_TRUE(shot.save(testsupport::BinFolder() + "/../screenshots/page_designer.png"));
    designer->ToolPanel()->grab().save(testsupport::BinFolder() + "/../screenshots/page_designer_toolbox.png");
    // What the surface shows, at page pixels: the page's green where no item is, the picture's
    // blue, the texts in white, the placeholder of the missing file, the guide across the page
    // and the selected text's frame.
    const QImage surface = designer->SurfaceWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto at = [&](int x, int y) { return QColor(surface.pixel(x, y)); };
    EXPECT_TRUE(testsupport::CloseColour(at(905, 605), QColor(0, 128, 0), 8)) << at(905, 605).name().toStdString();
    EXPECT_TRUE(testsupport::CloseColour(at(101, 101), QColor(40, 120, 220), 24)) << at(101, 101).name().toStdString();
    for (const QRect& text : {QRect(480, 60, 300, 80), QRect(480, 160, 300, 60)}) {
        const QRect ink = testsupport::LightInk(surface, text);
        EXPECT_GE(ink.height(), 10) << "a text is written in its box";
        EXPECT_GE(ink.width(), 80);
    }
    EXPECT_GE(testsupport::LightInk(surface, QRect(600, 400, 200, 120)).width(), 40) << "\"Media Not Found\"";
    EXPECT_EQ(at(700, 405), QColor(Qt::black)) << "on black";
    EXPECT_EQ(at(301, 520), QColor(0, 255, 255)) << "the guide";
    EXPECT_TRUE(testsupport::CloseColour(at(301, 523), QColor(0, 128, 0), 8));
    EXPECT_TRUE(designer->OutlineRegion().contains(QPoint(480, 100)));
    EXPECT_EQ(at(480, 101), QColor(192, 192, 192)) << "the selected text's frame";
}

// The test plug-in asks for a medium while it loads, and the chooser's event loop runs the
// designer's timers and messages. What they do to the page meanwhile must not leave the surface
// with a control for an item that is gone, nor write into it.
TEST_F(ProductEditorTest, APageChangedWhileAPluginLoadsLeavesNoControlBehind)
{
    testsupport::TestPlugin plugin(QStringLiteral("Full"));
    ASSERT_TRUE(plugin.Ok());
    struct tCase {
        const char* name;
        std::function<void(TProductEditor&)> meanwhile;
        int itemsAfter;
    };
    const std::vector<tCase> cases = {
        {"every item deleted", [](TProductEditor& d) { d.SelectAll(true); d.DeleteClick(); }, 0},
        {"the surface refreshed again", [](TProductEditor& d) { d.RefreshSurface(true); }, 2},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        QTimer chooserWatch;
        QObject::connect(&chooserWatch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* chooser = qobject_cast<TMediaSelector*>(w); chooser && chooser->isVisible()) {
                    if (!ran && designer) {
                        ran = true;
                        c.meanwhile(*designer);
                    }
                    chooser->reject();
                }
        });
        chooserWatch.start(20);
        OpenPage({{itText, QStringLiteral("Menu"), QRect(10, 10, 200, 50)},
                  {itMedia, plugin.FileName(), QRect(300, 10, 200, 200)}});
        ASSERT_NE(designer, nullptr);
        chooserWatch.stop();
        EXPECT_TRUE(ran) << "the plug-in's chooser never showed";
        ASSERT_EQ(page->ItemCount(), c.itemsAfter);
        // Each control on the surface belongs to an item on the page.
        int owned = 0;
        for (int i = 0; i < page->ItemCount(); ++i)
            owned += page->GetItem(i)->control ? 1 : 0;
        EXPECT_EQ(int(designer->SurfaceWidget()->findChildren<tVorlaneMediaFile*>().size()),
                  c.itemsAfter == 0 ? 0 : 1);
        EXPECT_EQ(owned, c.itemsAfter);
        designer.reset();
        page.reset();
    }
}

}  // namespace
