// The Layers panel: the depth order listed front-most first, selection, "Move Up", "Move Down" and
// dragging rows, in the real designer on real pages.
#include "editor/designer/toolpanel/panels/LayersPanel.h"

#include "editor/designer/toolpanel/panels/ItemPanel.h"
#include "editor/designer/toolpanel/testdata/ToolPanelFixture.h"
#include "editor/library/plugins/VLNMenu.h"
#include "testsupport/env/WaitUntil.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

namespace {

// Works with pages of items named by letter, so an order can be written as a list of names. Page
// orders run from back to front, row lists from front to back.
class LayersPanelTest : public ToolPanelTest {
protected:
    TLayersPanel& Layers() const { return *static_cast<TLayersPanel*>(panel->pnlLayers); }
    // Items A (back) to the last letter (front).
    void OpenLetters(int count)
    {
        QList<tPanelItemSpec> specs;
        // Each item gets its own position and the next letter: item 0 is A at 0, 0 and item 2 is C
        // at 20, 20.
        for (int i = 0; i < count; ++i)
            specs.append({itMedia, QStringLiteral("pic.png"), QRect(10 * i, 10 * i, 50, 50), QString(QChar(u'A' + i))});
        OpenPage(specs);
    }
    QStringList Rows() const
    {
        QStringList rows;
        // The names are read through the row-to-item mapping and not from the row texts, which
        // begin with an icon index.
        for (int r = 0; r < Layers().DispItems->count(); ++r)
            rows << Layers().ItemOfRow(r)->name;
        return rows;
    }
    // Finds the items by name at the time of the call, as their indices change with each move.
    // Names that are not on the page are passed over.
    void SelectNames(const QStringList& names)
    {
        QList<int> indices;
        for (int i = 0; i < page->ItemCount(); ++i)
            if (names.contains(page->GetItem(i)->name))
                indices << i;
        Select(indices);
    }
    // In viewport coordinates, which is what both the mouse events and the drag handlers expect.
    QPoint RowCentre(int row) const { return Layers().DispItems->visualItemRect(Layers().DispItems->item(row)).center(); }
};

}  // namespace

TEST_F(LayersPanelTest, RowsListTheItemsFrontMostFirstWithTheirSelection)
{
    OpenLetters(3);
    // Item 1 of 3 is row 3 - 1 - 1 = 1, the middle row either way round; the order of the names
    // shows that the list is reversed.
    Select({1});
    EXPECT_EQ(Rows(), (QStringList{"C", "B", "A"}));
    EXPECT_TRUE(Layers().DispItems->item(1)->isSelected());
    EXPECT_FALSE(Layers().DispItems->item(0)->isSelected());
    EXPECT_EQ(Layers().DispItems->item(0)->text(), QStringLiteral("2C"));  // icon index, then the name

    // Clicking rows selects their items; the back-most selected one is focused and the panel fills.
    QTest::mouseClick(Layers().DispItems->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(0));
    // Control adds the row to the selection where a plain click would replace it. Rows 0 and 2 are
    // items 2 and 0, so A and C end up selected and A is the back-most.
    QTest::mouseClick(Layers().DispItems->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCentre(2));
    EXPECT_TRUE(page->GetItem(0)->selected);
    EXPECT_FALSE(page->GetItem(1)->selected);
    EXPECT_TRUE(page->GetItem(2)->selected);
    EXPECT_EQ(panel->FocusedItem, 0);
    EXPECT_EQ(panel->SelectionState(), TCtrlPanel::ssMany);
    EXPECT_EQ(panel->SelectionCount(), 2);

    // Del in the list deletes the selected items, as the menu's "Delete" does.
    panel->PageControl->setCurrentWidget(&Layers());
    // The key reaches the delete action only while the list has the focus, which needs its page in
    // front and its window active.
    panel->activateWindow();
    Layers().DispItems->setFocus();
    // The focus may arrive only after events have been handled. Without it the key press would
    // prove nothing, so the test stops here if it fails.
    ASSERT_TRUE(testsupport::WaitUnderLoad([&] { return Layers().DispItems->hasFocus(); }, 1000));
    QTest::keyClick(Layers().DispItems, Qt::Key_Delete);
    EXPECT_EQ(Names(), QStringList{"B"});
    EXPECT_EQ(Rows(), QStringList{"B"});
}

TEST_F(LayersPanelTest, MoveUpAndMoveDownStepTheSelectionAndKeepItsOrder)
{
    // With A and C moving up in A B C D E, C passes D and then A passes B, which gives B A D C E.
    // Items already at the end they move towards stay put, and a fully selected page does not
    // change at all.
    const struct {
        int items;
        QStringList selected;
        bool up;
        QStringList order;  // back to front
    } cases[] = {
        {3, {"B"}, true, {"A", "C", "B"}},
        {3, {"B"}, false, {"B", "A", "C"}},
        // Selected neighbours move as one block: the front-most one stays in front of the other.
        {3, {"B", "C"}, true, {"A", "B", "C"}},
        {3, {"A", "B"}, true, {"C", "A", "B"}},
        {3, {"B", "C"}, false, {"B", "C", "A"}},
        {3, {"A", "B"}, false, {"A", "B", "C"}},
        {5, {"A", "C"}, true, {"B", "A", "D", "C", "E"}},
        {5, {"B", "C", "E"}, false, {"B", "C", "A", "E", "D"}},
        {4, {"A", "B", "C", "D"}, true, {"A", "B", "C", "D"}},
    };
    for (const auto& c : cases) {
        OpenLetters(c.items);
        SelectNames(c.selected);
        // A pointer and not an index: the move changes the item's index, yet the same object has
        // to stay focused.
        const tDisplayItem* focused = panel->FocusedDisplayItem();
        c.up ? Layers().MoveUp1Click() : Layers().MoveDown1Click();
        const QString label = c.selected.join(u',') + (c.up ? QStringLiteral(" up") : QStringLiteral(" down"));
        EXPECT_EQ(Names(), c.order) << label.toStdString();
        EXPECT_EQ(panel->FocusedDisplayItem(), focused) << label.toStdString();
        // The depths are numbered anew from 0 after each move, without gaps or duplicates.
        for (int i = 0; i < page->ItemCount(); ++i)
            EXPECT_EQ(page->GetItem(i)->depth, i);
        QStringList rows = c.order;
        std::reverse(rows.begin(), rows.end());
        EXPECT_EQ(Rows(), rows) << label.toStdString();
    }
    // The new order is the stored one.
    OpenLetters(4);
    SelectNames({"C"});
    Layers().MoveUp1Click();
    // Reading the names back from storage shows that the move changed what is saved and not just
    // the order in memory.
    ASSERT_TRUE(page->Save());
    EXPECT_EQ(StoredNames(), (QStringList{"A", "B", "D", "C"}));
}

// The Item panel's click target field opens the same menu, whose commands act on the selection.
TEST_F(LayersPanelTest, TheClickTargetFieldOpensTheLayersMenu)
{
    OpenLetters(3);
    page->GetItem(1)->onclick = QStringLiteral("Bpage7");  // "Jump to Page": the field is enabled
    SelectNames({"B"});
    QLineEdit* target = static_cast<TItemPanel*>(panel->pnlMediaPos)->OnClickText;
    QMenu* menu = Layers().PopupMenu1;
    QStringList captions;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Move Up", "Move Down", "Delete"}));
    // The edit's own menu would run modally here: not asked for when it is not the one meant.
    ASSERT_EQ(target->contextMenuPolicy(), Qt::CustomContextMenu);
    ASSERT_TRUE(target->isEnabled());
    // The event carries the position twice, in the field's own coordinates and on the screen,
    // because a menu is placed by the latter.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &request);
    EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return menu->isVisible(); }, 2000)) << "the Layers menu, not the edit's own";
    // Sets off "Move Up" without a mouse. B is the selected item, so it passes C although the menu
    // was opened over a field of another panel.
    menu->actions().first()->trigger();
    // An open popup would go on catching input, so it is closed before the test ends.
    menu->hide();
    EXPECT_EQ(Names(), (QStringList{"A", "C", "B"}));
}

TEST_F(LayersPanelTest, DroppingTheSelectionStepsItToTheDropRow)
{
    // The number of steps is the distance from the back-most selected row to the drop row. C is
    // row 1 of D C B A, so a drop on row 3 makes two steps back: A C B D, then C A B D.
    const struct {
        QStringList selected;
        int dropRow;  // -1: below the last row
        QStringList order;
    } cases[] = {
        {{"A"}, 0, {"B", "C", "D", "A"}},  // three steps to the front
        {{"C"}, 3, {"C", "A", "B", "D"}},
        {{"D"}, -1, {"D", "A", "B", "C"}},  // below the last row targets the last row
        {{"B", "C"}, 0, {"A", "D", "B", "C"}},
        {{"A", "B"}, 2, {"C", "A", "B", "D"}},
    };
    for (const auto& c : cases) {
        OpenLetters(4);
        SelectNames(c.selected);
        // Four rows of 18 pixels take up 72, so a height of 200 leaves free space below them for
        // the drop past the last row.
        Layers().DispItems->resize(200, 200);
        const QRect last = Layers().DispItems->visualItemRect(Layers().DispItems->item(3));
        const QPoint at = c.dropRow >= 0 ? RowCentre(c.dropRow) : QPoint(5, last.bottom() + 10);
        Layers().DispItemsDragOver(at);
        // While dragging, the place below the rows counts as 4, one past the last row, although
        // the drop itself then goes to row 3.
        EXPECT_EQ(Layers().DropIndicator(), c.dropRow >= 0 ? c.dropRow : 4);
        Layers().DispItemsDragDrop(at);
        EXPECT_EQ(Names(), c.order) << c.selected.join(u',').toStdString();
        // The drop clears the indicator itself, as no separate end of the drag is signalled here.
        EXPECT_EQ(Layers().DropIndicator(), -1);
        EXPECT_TRUE(designer->HasUndoCopy());
    }
}

TEST_F(LayersPanelTest, TheDropIndicatorShowsAtTheRowTopOrBelowTheLastRow)
{
    OpenLetters(3);
    // Without a selection the rows have their plain background, so the highlight colour cannot
    // disturb the pixel checks.
    Select({});
    QListWidget* list = Layers().DispItems;
    // Three rows end at about 54 pixels, so the point at height 110 used below lies under the last
    // row.
    list->resize(200, 120);
    const QRect last = list->visualItemRect(list->item(2));
    const QRect first = list->visualItemRect(list->item(0));
    // Grabbing the viewport paints it at once, so no repaint has to be waited for. Column 100 is
    // well to the right of the icon and of the one-letter name, so black there can only come from
    // the indicator.
    auto black = [&](int y) {
        const QImage shot = list->viewport()->grab().toImage();
        return QColor(shot.pixel(100, y)) == QColor(Qt::black);
    };
    Layers().DispItemsDragOver(QPoint(5, 110));
    EXPECT_TRUE(black(last.bottom()));
    EXPECT_TRUE(black(last.bottom() - 1));
    EXPECT_FALSE(black(first.top()));
    // Moving to the first row must draw the new line and also take away the old one at the bottom.
    Layers().DispItemsDragOver(first.center());
    EXPECT_TRUE(black(first.top()));
    EXPECT_TRUE(black(first.top() + 1));
    EXPECT_FALSE(black(last.bottom()));
    Layers().DispItemsEndDrag();
    EXPECT_FALSE(black(first.top()));
}

TEST_F(LayersPanelTest, IconsFollowTheItemKindAndAMissingPlugInShowsThePlaceholder)
{
    OpenPage({{itText, QStringLiteral("Hi"), QRect(0, 0, 5, 5), QStringLiteral("t")},
              {itMedia, QStringLiteral("a.png"), QRect(0, 0, 5, 5), QStringLiteral("p")},
              {itMedia, QStringLiteral("a.gif"), QRect(0, 0, 5, 5), QStringLiteral("g")},
              {itMedia, QStringLiteral("a.wav"), QRect(0, 0, 5, 5), QStringLiteral("s")},
              {itMedia, QStringLiteral("a.flv"), QRect(0, 0, 5, 5), QStringLiteral("f")},
              {itMedia, QStringLiteral("a.swf"), QRect(0, 0, 5, 5), QStringLiteral("w")},
              {itMedia, QStringLiteral("a.mov"), QRect(0, 0, 5, 5), QStringLiteral("q")},
              {itMedia, QStringLiteral("NotInstalled.vln"), QRect(0, 0, 5, 5), QStringLiteral("v")},
              {itMedia, QStringLiteral("a.htm"), QRect(0, 0, 5, 5), QStringLiteral("h")},
              {itMedia, QStringLiteral("a.xyz"), QRect(0, 0, 5, 5), QStringLiteral("u")}});
    // In the order of the items above. The .png and the .gif share icon 2, and the unknown ending
    // .xyz gets 9.
    const int expected[] = {0, 2, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < page->ItemCount(); ++i)
        EXPECT_EQ(TLayersPanel::ItemIconIndex(*page->GetItem(i)), expected[i]) << i;
    // Asking for the icon also enters the missing plug-in in the plug-in list, which is why the
    // lookup comes after it.
    EXPECT_FALSE(Layers().ItemIcon(*page->GetItem(7)).isNull());
    const int listed = FindPluginInfo(QStringLiteral("NotInstalled.vln"));
    ASSERT_GE(listed, 0);
    EXPECT_EQ(PluginInfoAt(listed)->VersionText, QStringLiteral("unknown"));
    // Built outside a page, as the icon index depends on the item alone. As a shape it gets 10,
    // past the 9 that unknown media receive.
    tDisplayItem shape;
    shape.SetItemType(itMedia);
    shape.SetShapeMode();
    EXPECT_EQ(TLayersPanel::ItemIconIndex(shape), 10);
}
