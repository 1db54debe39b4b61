// Layouts: applying one to a page with its scaling, and layouts through save, load, list and
// delete on a real server, a failed save included.
#include "core/model/records/VorlaneTemplate.h"

#include "core/model/items/EditingGuidesManager.h"
#include "core/model/items/StringInfo.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/testdata/ModelDatabase.h"

namespace {

// Fills the fields with values that differ from the defaults, so that one lost in copying or
// storing shows up. The name comes from the depth, which gives items of equal depth equal names.
std::unique_ptr<tTemplateItem> LayoutItem(const QString& filename, int x, int y, int w, int h, int depth)
{
    auto item = std::make_unique<tTemplateItem>();
    item->filename = filename;
    item->x = x, item->y = y, item->w = w, item->h = h;
    item->depth = depth;
    item->loopCount = 5;
    item->name = QStringLiteral("n%1").arg(depth);
    item->params = "CLIP:1:x";
    item->params2 = "MODE[2]";
    item->params3 = "STATUS[1]";
    item->timeline = "tl";
    item->mediacrop = "CROP[1,1,1,1,0]";
    item->onclick = "B9";
    item->clickEvents.SetText("$$x=1");
    return item;
}

}  // namespace

// Runs without a database, as layout and page have no session. The cases cover plain doubling, a
// layout without a width that takes the page's 1024, and uneven ratios whose results have to be
// cut to whole numbers.
TEST(LayoutApply, ScalesItemsGuidesAndFontsToThePage)
{
    struct Case {
        int layoutW, layoutH, pageW, pageH;
        double sx, sy;
        // The layout's width after the call, which differs from layoutW where that is 0.
        int storedW;
    } cases[] = {
        {800, 600, 1600, 1200, 2.0, 2.0, 800},
        {0, 600, 1024, 300, 1.0, 0.5, 1024},
        {1000, 1000, 333, 667, 0.333, 0.667, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layoutW);
        tVorlaneTemplate layout(nullptr);
        layout.width = c.layoutW;
        layout.height = c.layoutH;
        layout.background = "back.jpg";
        layout.time = 8000;
        layout.transin = 3;
        layout.transtime = 400;
        layout.ontimeout = "2P5";
        layout.entryEvents.SetText("$$in=1");
        layout.exitEvents.SetText("$$out=1");
        layout.timeoutEvents.SetText("$$done=1");
        layout.keyPressEvents.SetText("$$key=1");
        layout.miscsettings = "EXTADV[3=1-2]";
        tGuidesManager guides;
        // The second argument is the guide's flag: the guide at 100 scales with the width, the one
        // at 51 with the height.
        guides.Add(100, 0);
        guides.Add(51, 1);
        layout.pageGuides = guides.SaveToText();
        layout.AddItem(LayoutItem("TEXT:\"Arial\",20,b,255:Hello", 10, 20, 300, 41, 2));
        layout.AddItem(LayoutItem("photo.png", 101, 3, 7, 9, 1));

        tVorlaneProduct page(nullptr);
        page.width = c.pageW;
        page.height = c.pageH;
        // This line and the item below belong to the page before the layout is applied: the first
        // has to survive, the second has to go.
        page.keyPressEvents.SetText("$$mine=1");
        page.AddItem(std::make_unique<tDisplayItem>());
        layout.ApplyToProduct(page);

        EXPECT_EQ(layout.width, c.storedW);
        EXPECT_EQ(page.background, "back.jpg");
        EXPECT_EQ(page.time, 8000);
        EXPECT_EQ(page.transin, 3);
        EXPECT_EQ(page.transtime, 400);
        EXPECT_EQ(page.ontimeout, "2P5");
        EXPECT_EQ(page.entryEvents.GetText(), "$$in=1");
        EXPECT_EQ(page.exitEvents.GetText(), "$$out=1");
        EXPECT_EQ(page.timeoutEvents.GetText(), "$$done=1");
        EXPECT_EQ(page.keyPressEvents.GetText(), "$$mine=1") << "the page keeps its key-press lines";
        EXPECT_EQ(FeedControlsToText(page.feedControls), "3=1-2");
        ASSERT_EQ(page.guides.Count(), 2);
        // In the second case the guide at 51 gives 25.5 and rounds up to 26, which truncation
        // would miss.
        EXPECT_EQ(page.guides.GetGuide(0)->Position, quint16(std::lround(100 * c.sx)));
        EXPECT_EQ(page.guides.GetGuide(1)->Position, quint16(std::lround(51 * c.sy)));

        ASSERT_EQ(page.ItemCount(), 2) << "the page's own items are gone";
        // The photo was added last but has depth 1, so sorting puts it before the text at depth 2.
        const tDisplayItem& photo = *page.GetItem(0);  // sorted by depth
        EXPECT_EQ(photo.filename, "photo.png");
        // Boxes are truncated. In the third case 101, 3, 7, 9 scale to 33.633, 2.001, 2.331, 6.003
        // and become 33, 2, 2, 6.
        EXPECT_EQ((std::array{photo.x, photo.y, photo.w, photo.h}),
                  (std::array{int(101 * c.sx), int(3 * c.sy), int(7 * c.sx), int(9 * c.sy)}));
        EXPECT_EQ(photo.loopCount, 1) << "the layout's loop count is not applied";
        EXPECT_EQ(photo.params, "CLIP:1:x");
        EXPECT_EQ(photo.params2, "MODE[2]");
        EXPECT_EQ(photo.params3, "STATUS[1]");
        EXPECT_EQ(photo.timeline, "tl");
        EXPECT_EQ(photo.mediacrop, "CROP[1,1,1,1,0]");
        EXPECT_EQ(photo.onclick, "B9");
        EXPECT_EQ(photo.clickEvents.GetText(), "$$x=1");

        const tDisplayItem& text = *page.GetItem(1);
        QFont font;
        quint32 colour = 0;
        int h = 0, v = 0;
        bool rtl = false;
        tTextEffects effects;
        text.GetTextFormat(font, colour, h, rtl, effects, v);
        // Uses layout.width as the call left it, since c.layoutW is 0 in the second case and
        // cannot be a divisor. The three cases give 40, 20 and 6 points.
        EXPECT_EQ(font.pointSize(), std::max(1, int(20.0 * c.pageW / layout.width)));
        EXPECT_TRUE(font.bold());
        EXPECT_EQ(colour, 255u);
        EXPECT_EQ(text.GetText(), "Hello");
    }
}

namespace {

// Adds a ready-made stored layout to the database fixture for the tests below.
class LayoutTest : public ModelDatabaseTest {
protected:
    // Saves a new layout with three items. A failed save is reported, but the layout is returned
    // all the same, so callers can go on to use its id.
    tVorlaneTemplate* SavedLayout(const QString& name, int projectId)
    {
        auto* layout = new tVorlaneTemplate(session.get());  // registered: the session owns it
        layout->isNew = true;
        layout->name = name;
        layout->projectId = projectId;
        layout->width = 800;
        layout->height = 600;
        layout->transtime = 250;
        layout->ontimeout = "1";
        layout->entryEvents.SetText("$$a=1\n$$b=2");
        for (int i = 0; i < 3; ++i) {
            // All three are created with depth 3, to make loading prove that it separates them.
            // LayoutItem would then name each of them "n3", so they get distinct names, which the
            // unique index in the failed-save test needs.
            layout->AddItem(LayoutItem(QStringLiteral("f%1.png").arg(i), i, i, 10, 10, 3));
            layout->GetItem(i)->name = QStringLiteral("item %1").arg(i);
        }
        EXPECT_TRUE(layout->Save());
        return layout;
    }
};

}  // namespace

// Follows one layout through insert, load by id, update and load by name.
TEST_F(LayoutTest, SaveLoadKeepsItsProjectAndGivesEachItemItsOwnDepth)
{
    tVorlaneTemplate* layout = SavedLayout("Menu", 6);
    ASSERT_GT(layout->id, 0);
    EXPECT_FALSE(layout->isNew);

    // A second session loads the layout into a new object, so the checks see what was stored and
    // not what the first object still holds.
    auto other = NewSession();
    tVorlaneTemplate* loaded = other->LoadTemplate(layout->id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name, "Menu");
    EXPECT_EQ(loaded->projectId, 6);
    EXPECT_EQ(loaded->transtime, 250);
    EXPECT_EQ(loaded->ontimeout, "1");
    EXPECT_EQ(loaded->entryEvents.GetText(), "$$a=1\n$$b=2");
    ASSERT_EQ(loaded->ItemCount(), 3);
    EXPECT_EQ((std::array{loaded->GetItem(0)->depth, loaded->GetItem(1)->depth, loaded->GetItem(2)->depth}),
              (std::array{3, 4, 5}));
    EXPECT_EQ(loaded->GetItem(0)->onclick, "B9");
    EXPECT_EQ(loaded->GetItem(0)->loopCount, 5);
    EXPECT_EQ(loaded->GetItem(0)->clickEvents.GetText(), "$$x=1");

    loaded->name = "Menu 2";
    ASSERT_TRUE(loaded->Save());
    EXPECT_EQ(Column(QStringLiteral("select ProjectID from layouts where id=%1").arg(layout->id)).value(0), "6")
        << "a layout saved again stays in its project";
    EXPECT_NE(other->LoadTemplateByName("Menu 2"), nullptr);
    // The old name finds nothing, which shows that the second save updated the row and did not
    // insert another one.
    EXPECT_EQ(other->LoadTemplateByName("Menu"), nullptr);
    EXPECT_EQ(other->LoadTemplate(layout->id + 100), nullptr);
}

TEST_F(LayoutTest, AFailedSaveKeepsTheStoredLayout)
{
    tVorlaneTemplate* layout = SavedLayout("Menu", 1);
    const QStringList before = Column(QStringLiteral("select filename from layoutdata where lid=%1").arg(layout->id));
    ASSERT_EQ(before.size(), 3);
    // Makes the database refuse two items of the same name, which lets a save fail halfway
    // through.
    ASSERT_TRUE(Exec("create unique index one_name on layoutdata(name)"));

    // By the time the second item is refused, the layout row has been renamed, the old item rows
    // deleted and the first item inserted. The rollback has to undo all three.
    layout->name = "Renamed";
    layout->GetItem(1)->name = layout->GetItem(0)->name;
    EXPECT_FALSE(layout->Save());
    EXPECT_EQ(Column(QStringLiteral("select filename from layoutdata where lid=%1").arg(layout->id)), before);
    EXPECT_EQ(Column("select name from layouts"), QStringList{"Menu"});

    auto* fresh = new tVorlaneTemplate(session.get());  // registered: the session owns it
    fresh->isNew = true;
    fresh->name = "Fresh";
    // Both items have depth 1 and so the name "n1": the second insert fails after the layout row
    // has already received an id. Afterwards id and isNew must be back at their starting values,
    // and the count shows that the row is gone too.
    fresh->AddItem(LayoutItem("a.png", 0, 0, 1, 1, 1));
    fresh->AddItem(LayoutItem("b.png", 0, 0, 1, 1, 1));
    EXPECT_FALSE(fresh->Save());
    EXPECT_TRUE(fresh->isNew);
    EXPECT_EQ(fresh->id, 0);
    EXPECT_EQ(Column("select count(*) from layouts").value(0), "1");
}

// The names mix upper and lower case, so an order that respects case would put "Alpha" first and
// fail.
TEST_F(LayoutTest, ListFiltersByProjectAndSortsByNameAndDeleteRemovesItems)
{
    SavedLayout("beta", 1);
    SavedLayout("Alpha", 1);
    tVorlaneTemplate* other = SavedLayout("aardvark", 2);

    tTemplateList* all = session->GetTemplateList();
    ASSERT_EQ(all->Count(), 3);
    EXPECT_EQ((QStringList{all->GetName(0), all->GetName(1), all->GetName(2)}),
              (QStringList{"aardvark", "Alpha", "beta"}));
    EXPECT_EQ(all->GetId(0), other->id);

    // Setting the filter changes nothing by itself; the list follows at the next Reload.
    all->projectFilter = true;
    all->projectId = 1;
    all->Reload();
    ASSERT_EQ(all->Count(), 2);
    EXPECT_EQ(all->GetName(0), "Alpha");
    EXPECT_EQ(all->GetName(1), "beta");
    // An index past the end yields an empty name, not an error.
    EXPECT_EQ(all->GetName(2), "");

    ASSERT_TRUE(other->Delete());
    EXPECT_EQ(Column(QStringLiteral("select count(*) from layoutdata where lid=%1").arg(other->id)).value(0), "0");
    EXPECT_EQ(Column("select count(*) from layouts").value(0), "2");
}
