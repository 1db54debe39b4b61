// The Item panel and the item clipboard, driven in the real designer on real pages.
#include "editor/designer/toolpanel/panels/ItemPanel.h"

#include "editor/designer/toolpanel/common/ItemClipboard.h"
#include "editor/designer/toolpanel/testdata/ToolPanelFixture.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/WaitUntil.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Adds typed access to the Item panel to the shared tool panel fixture. The tests change panel
// fields or item objects and then compare the two, so a failure shows which direction of the
// copying broke.
class ItemPanelTest : public ToolPanelTest {
protected:
    // The cast is unchecked, so pnlMediaPos has to hold a TItemPanel. It is looked up again on
    // each call and so follows `panel` when a test closes one designer and opens another.
    TItemPanel& Item() const { return *static_cast<TItemPanel*>(panel->pnlMediaPos); }
    void Type(QWidget* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
};

}  // namespace

TEST_F(ItemPanelTest, FillingShowsTheItemAndWritesNothingBack)
{
    OpenPage({{itText, QStringLiteral("Hello"), QRect(10, 20, 300, 40), QStringLiteral("Greeting")},
              {itMedia, QStringLiteral("logo.png"), QRect(-5, 7, 64, 32), QStringLiteral("Logo")}});
    page->GetItem(1)->SetLocked(true);
    page->GetItem(1)->onclick = QStringLiteral("Bpage7");
    // The page is stored and opened again, so the values checked below have been through storage
    // and are not just the ones set on the old objects.
    ASSERT_TRUE(page->Save());
    OpenPage(pageRow);
    Select({1});
    EXPECT_EQ(Item().ItemName->text(), QStringLiteral("Logo"));
    // The x of -5 shows that the spin boxes take positions left of the page edge; a minimum of 0
    // would turn it into 0.
    EXPECT_EQ((QList<int>{Item().X->value(), Item().Y->value(), Item().W->value(), Item().H->value()}),
              (QList<int>{-5, 7, 64, 32}));
    EXPECT_TRUE(Item().cbxItemLocked->isChecked());
    // The first letter of the stored click string picks the action and the rest is the target:
    // "Bpage7" fills as action 1 with "page7".
    EXPECT_EQ(Item().onClicktype->currentIndex(), 1);
    EXPECT_EQ(Item().OnClickText->text(), QStringLiteral("page7"));
    // Filling sets the same widgets a person edits. If their change handlers took that for an
    // edit, there would be an undo copy and a modified page here.
    EXPECT_FALSE(designer->HasUndoCopy());
    EXPECT_FALSE(designer->Modified());
    // The notice covers the panel unless exactly one item is selected.
    EXPECT_EQ(Item().NoticeText(), QString());
    Select({0, 1});
    EXPECT_EQ(Item().NoticeText(), QStringLiteral("2 objects are selected."));
    Select({});
    EXPECT_EQ(Item().NoticeText(), QStringLiteral("No item has been selected."));
}

TEST_F(ItemPanelTest, EditsGoIntoTheFocusedItemAfterAnUndoSnapshot)
{
    OpenPage({{itMedia, QStringLiteral("logo.png"), QRect(10, 20, 64, 32), QStringLiteral("Logo")}});
    Select({0});
    tDisplayItem* item = page->GetItem(0);
    CountItemsChanged();
    Item().X->setValue(40);
    EXPECT_EQ(item->x, 40);
    EXPECT_TRUE(designer->HasUndoCopy());
    EXPECT_EQ(itemsChanged, 0);  // the rebuild waits for the delayed update
    // Waits for the delayed update to arrive once. The exact count matters, because the next check
    // expects a single further rebuild.
    EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return itemsChanged == 1; }, 1000));
    emit Item().H->editingFinished();  // leaving the spin rebuilds at once
    EXPECT_EQ(itemsChanged, 2);

    Item().ItemName->setText(QStringLiteral("Badge"));
    EXPECT_EQ(item->name, QStringLiteral("Badge"));
    // A click toggles the box and runs the handlers for a person's click as well, which setting
    // the checked state from code would not do.
    Item().cbxItemLocked->click();
    EXPECT_TRUE(item->IsLocked());
    // The action keeps the target and the target keeps the action.
    Item().onClicktype->setCurrentIndex(1);
    Item().OnClickText->setText(QStringLiteral("next"));
    // Changes only the action, from 1 to 3. The target "next" typed under action 1 must still be
    // there afterwards, and typing it must not have reset the action.
    Item().onClicktype->setCurrentIndex(3);
    EXPECT_EQ(item->GetClickAction(), 3);
    EXPECT_EQ(item->GetClickTarget(), QStringLiteral("next"));

    Item().btnFullScreen->click();
    // The item stood at 40, 20 with 64 by 32 before the click. All four values are replaced, by
    // the page's origin and its 1024 by 768.
    EXPECT_EQ(QRect(item->x, item->y, item->w, item->h), QRect(0, 0, 1024, 768));
}

TEST_F(ItemPanelTest, TheClickTargetIsEnabledOnlyForJumpToPage)
{
    OpenPage({{itMedia, QStringLiteral("logo.png"), QRect(10, 20, 64, 32), QStringLiteral("Logo")}});
    Select({0});
    // Both colours come from the default palette, so the test holds under any desktop theme. Note
    // that `window` is the Base colour, the one an enabled field shows.
    const QColor window = QPalette().color(QPalette::Base);
    const QColor face = QPalette().color(QPalette::Button);
    for (int action = 0; action <= 4; ++action) {
        Item().onClicktype->setCurrentIndex(action);
        const bool on = action == 1;
        EXPECT_EQ(Item().OnClickText->isEnabled(), on) << action;
        EXPECT_EQ(Item().PickPage->isEnabled(), on) << action;
        // A disabled field is told apart by its background too: its own Base colour is replaced by
        // the Button colour and has to come back for action 1.
        EXPECT_EQ(Item().OnClickText->palette().color(QPalette::Base), on ? window : face) << action;
    }
    // A filled item runs the rule too.
    page->GetItem(0)->onclick = QStringLiteral("Fsomewhere");
    // The string was set on the item behind the panel's back, so the item is selected again to
    // fill the fields. The target text is shown even though the field is disabled.
    Select({0});
    EXPECT_FALSE(Item().OnClickText->isEnabled());
    EXPECT_EQ(Item().OnClickText->text(), QStringLiteral("somewhere"));
}

TEST_F(ItemPanelTest, ANameInUseIsWarnedAboutOnLeavingTheFieldButKept)
{
    OpenPage({{itMedia, QStringLiteral("a.png"), QRect(0, 0, 10, 10), QStringLiteral("Logo")},
              {itMedia, QStringLiteral("b.png"), QRect(0, 0, 10, 10), QStringLiteral("Other")}});
    Select({1});
    // Item 1 is renamed while item 0 keeps "Logo". The comparison ignores case and surrounding
    // blanks, so " logo " clashes; a name of blanks only does not. "Other" does not either, since
    // the one item that had it is the item being renamed.
    const struct {
        const char* typed;
        bool warned;
    } cases[] = {{"Logo", true}, {" logo ", true}, {"LOGO", true}, {"Logo2", false}, {"   ", false}, {"Other", false}};
    for (const auto& c : cases) {
        // A new answerer for each case starts its list of messages from zero, so a warning from
        // one case cannot count for the next.
        testsupport::MessageBoxAnswerer answers;
        Item().ItemName->setText(QString::fromUtf8(c.typed));
        // Setting the text only writes the name; the check for duplicates runs on leaving the
        // field, which is called directly here instead of moving the focus.
        Item().ItemNameExit();
        EXPECT_EQ(answers.Asked().size(), c.warned ? 1 : 0) << c.typed;
        if (c.warned) {
            // The size check above does not stop the test, so value(0) is used: it gives an empty
            // entry when no message came, where indexing would run past the end.
            EXPECT_EQ(answers.Asked().value(0).text, QStringLiteral("Warning: This item name is already in use..."));
        }
        // The typed name is stored as it is, blanks included, even after a warning.
        EXPECT_EQ(page->GetItem(1)->name, QString::fromUtf8(c.typed)) << c.typed;
    }
}

TEST_F(ItemPanelTest, OriginalSizeIsThePictureLessItsCrop)
{
    Picture(QStringLiteral("big.png"), QSize(800, 600));
    // Only big.png gets a picture. The text item and gone.png are there for the two refusals at
    // the end.
    OpenPage({{itMedia, QStringLiteral("big.png"), QRect(0, 0, 100, 100), QStringLiteral("Big")},
              {itText, QStringLiteral("Hi"), QRect(0, 0, 100, 100), QStringLiteral("Text")},
              {itMedia, QStringLiteral("gone.png"), QRect(0, 0, 100, 100), QStringLiteral("Gone")}});
    // The first and third crop values come off the width, the second and fourth off the height:
    // 800 - 10 - 10 = 780 and 600 - 10 - 10 = 580. In the last case 500 + 300 uses up the whole
    // width of 800.
    const struct {
        tCrop crop;
        QSize size;
    } cases[] = {
        {{10, 10, 10, 10, false}, QSize(780, 580)},
        {{0, 0, 0, 0, false}, QSize(800, 600)},
        {{0, 5, 0, 0, true}, QSize(800, 595)},
        // A crop that leaves nothing falls back to the whole picture.
        {{500, 0, 300, 700, false}, QSize(800, 600)},
    };
    for (const auto& c : cases) {
        page->GetItem(0)->SetCrop(c.crop);
        // The crop was set on the item directly, so selecting it again brings the panel up to date
        // before the button is pressed.
        Select({0});
        Item().Button5->click();
        EXPECT_EQ(QSize(page->GetItem(0)->w, page->GetItem(0)->h), c.size);
        EXPECT_EQ(QSize(Item().W->value(), Item().H->value()), c.size);
    }
    // Without snapshots the picture itself is measured, in the media folder the project stores
    // relative to the program folder.
    designer->ToolPanel()->MediaCache = nullptr;
    // Removes the crop of the last case. With it, 800 by 600 would come from the fallback and
    // would say nothing about the measured picture.
    page->GetItem(0)->SetCrop({});
    Select({0});
    {
        testsupport::MessageBoxAnswerer answers;
        Item().Button5->click();
        EXPECT_TRUE(answers.Asked().isEmpty());
    }
    EXPECT_EQ(QSize(page->GetItem(0)->w, page->GetItem(0)->h), QSize(800, 600));
    const struct {
        int index;
        const char* message;
    } refusals[] = {{1, "This type of media does not have an original size"},
                    {2, "Unable to extract the original size for this media item."}};
    for (const auto& r : refusals) {
        testsupport::MessageBoxAnswerer answers;
        Select({r.index});
        Item().Button5->click();
        ASSERT_EQ(answers.Asked().size(), 1) << r.index;
        EXPECT_EQ(answers.Asked()[0].text, QString::fromUtf8(r.message));
        // A refused request leaves the item's width at its former 100.
        EXPECT_EQ(page->GetItem(r.index)->w, 100);
    }
}

// ---- the item clipboard

TEST_F(ItemPanelTest, PastedItemsTakeFreeNamesMoveByAGridStepUnlessShiftIsHeldAndComeToTheFront)
{
    OpenPage({{itMedia, QStringLiteral("logo.png"), QRect(100, 50, 64, 32), QStringLiteral("Logo")},
              {itMedia, QStringLiteral("logo.png"), QRect(0, 0, 64, 32), QStringLiteral("Copy (1) Logo")},
              {itText, QStringLiteral("Hi"), QRect(10, 10, 64, 32), QStringLiteral("Caption")}});
    EditorSettings().gridsizex = 20;
    // The steps are therefore 20 across and 16 down, which takes the first copy from 100, 50 to
    // 120, 66.
    EditorSettings().gridsizey = 3;  // below 5 reads as 16
    // The cases build on each other: index 3 is the item pasted by the first case. Copying "Copy
    // (2) Logo" gives "Copy (3) Logo" and not a nested prefix, because the number is counted up
    // from the bare name. With `keep` the position stays as copied.
    const struct {
        int copied;
        bool keep;
        const char* name;
        QPoint at;
    } cases[] = {
        {0, false, "Copy (2) Logo", QPoint(120, 66)},
        {3, true, "Copy (3) Logo", QPoint(120, 66)},
        {2, true, "Copy (1) Caption", QPoint(10, 10)},
    };
    for (const auto& c : cases) {
        Select({c.copied});
        panel->CopyItems();
        EXPECT_FALSE(panel->ItemClipboardEmpty());
        // A pasted item is appended, so the old count is also its index, and the highest index is
        // the front.
        const int before = page->ItemCount();
        panel->PasteItems(c.keep);
        ASSERT_EQ(page->ItemCount(), before + 1) << c.name;
        const tDisplayItem* pasted = page->GetItem(before);
        EXPECT_EQ(pasted->name, QString::fromUtf8(c.name));
        EXPECT_EQ(QPoint(pasted->x, pasted->y), c.at) << c.name;
        EXPECT_EQ(panel->FocusedItem, before);
        EXPECT_EQ(Item().ItemName->text(), QString::fromUtf8(c.name));
        // The paste replaces the selection: the copied item is deselected and only the new one
        // stays selected.
        for (int i = 0; i < page->ItemCount(); ++i)
            EXPECT_EQ(page->GetItem(i)->selected, i == before) << i;
    }
    // The copies stay in front when the page is stored and read again.
    ASSERT_TRUE(page->Save());
    EXPECT_EQ(StoredNames(), (QStringList{"Logo", "Copy (1) Logo", "Caption", "Copy (2) Logo", "Copy (3) Logo",
                                          "Copy (1) Caption"}));
}

TEST_F(ItemPanelTest, CopiedItemsPasteIntoAnotherDesignerInOrder)
{
    OpenPage({{itMedia, QStringLiteral("a.png"), QRect(1, 2, 3, 4), QStringLiteral("Back")},
              {itMedia, QStringLiteral("b.png"), QRect(5, 6, 7, 8), QStringLiteral("Middle")},
              {itText, QStringLiteral("Front text"), QRect(9, 10, 11, 12), QStringLiteral("Front")}});
    page->GetItem(2)->onclick = QStringLiteral("Bnext");
    page->GetItem(2)->clickEvents.SetText(QStringLiteral("SET a=1"));
    page->GetItem(2)->mediacrop = QStringLiteral("[crop]\r\n1");
    Select({0, 2});
    panel->CopyItems();
    // Kept as a value of its own, because the item belongs to the page that is closed before the
    // comparison.
    const QString frontFile = page->GetItem(2)->filename;

    // A reader of the system clipboard that knows only the format sees both items in list order.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The data is parsed here with plain JSON calls and without the clipboard's own reader, so a
    // change of the format that both writer and reader follow still fails the test.
    const QJsonObject root = QJsonDocument::fromJson(data->data(QLatin1String(kItemClipboardMimeType))).object();
    const QJsonArray items = root.value(QLatin1String("items")).toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject().value(QLatin1String("name")).toString(), QStringLiteral("Back"));
    EXPECT_EQ(items[1].toObject().value(QLatin1String("name")).toString(), QStringLiteral("Front"));
    EXPECT_EQ(items[1].toObject().value(QLatin1String("x")).toInt(), 9);

    // The designer they came from closes; another opens on another page and pastes them.
    CloseDesigner();
    OpenPage(SavePage({{itMedia, QStringLiteral("c.png"), QRect(0, 0, 5, 5), QStringLiteral("Resident")}}, 1024, 768,
                      QStringLiteral("second")));
    // The new panel has copied nothing itself, so what it finds can only come from the system
    // clipboard.
    ASSERT_FALSE(panel->ItemClipboardEmpty());
    panel->PasteItems(true);
    // "Back" and "Front" keep their names, as neither is in use on this page. The unselected
    // "Middle" was not copied.
    ASSERT_EQ(Names(), (QStringList{"Resident", "Back", "Front"}));
    const tDisplayItem* front = page->GetItem(2);
    EXPECT_EQ(QRect(front->x, front->y, front->w, front->h), QRect(9, 10, 11, 12));
    EXPECT_EQ(front->filename, frontFile);
    EXPECT_EQ(front->onclick, QStringLiteral("Bnext"));
    EXPECT_EQ(front->clickEvents.GetText(), QStringLiteral("SET a=1"));
    EXPECT_EQ(front->mediacrop, QStringLiteral("[crop]\r\n1"));
    EXPECT_TRUE(designer->HasUndoCopy());
}

TEST_F(ItemPanelTest, ClipboardDataThatIsNotOursOrIsDamagedPastesNothing)
{
    OpenPage({{itMedia, QStringLiteral("a.png"), QRect(0, 0, 5, 5), QStringLiteral("Resident")}});
    // A message is due only for data in the item format that cannot be read; plain text and a
    // valid but empty list stay silent. The x of 4294967296 is 2 to the power 32: cut down to 32
    // bits it would become 0 and look like a good coordinate, so the range has to be checked
    // before narrowing.
    const struct {
        const char* label;
        QByteArray data;  // empty: plain text only
        bool reported;
    } cases[] = {
        {"plain text", {}, false},
        {"not JSON", "{items:", true},
        {"other format", R"({"format":"else","version":1,"items":[]})", true},
        {"later version", R"({"format":"vorlane-display-items","version":2,"items":[]})", true},
        {"coordinate beyond 32 bits",
         R"({"format":"vorlane-display-items","version":1,"items":[{"filename":"","params":"","params2":"","name":"n",)"
         R"("onclick":"","params3":"","timeline":"","mediacrop":"","x":4294967296,"y":0,"w":0,"h":0,"depth":0,)"
         R"("loopcount":1,"initialloopcount":1,"clickevents":""}]})",
         true},
        {"missing field", R"({"format":"vorlane-display-items","version":1,"items":[{"name":"n"}]})", true},
        {"no items", R"({"format":"vorlane-display-items","version":1,"items":[]})", false},
    };
    for (const auto& c : cases) {
        auto* mime = new QMimeData;
        mime->setText(QStringLiteral("hello"));
        if (!c.data.isEmpty())
            mime->setData(QLatin1String(kItemClipboardMimeType), c.data);
        // The clipboard takes ownership of the data object, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
        // Damaged data counts as empty too, so the answer depends on whether the data can be read
        // and not just on the format being present.
        EXPECT_TRUE(panel->ItemClipboardEmpty()) << c.label;
        testsupport::MessageBoxAnswerer answers;
        panel->PasteItems(false);
        EXPECT_EQ(page->ItemCount(), 1) << c.label;
        EXPECT_EQ(answers.Asked().size(), c.reported ? 1 : 0) << c.label;
    }
    // None of the attempts took an undo snapshot: data that pastes nothing leaves no undo step
    // behind.
    EXPECT_FALSE(designer->HasUndoCopy());
}

TEST_F(ItemPanelTest, CutCopiesThenDeletesTheSelection)
{
    OpenPage({{itMedia, QStringLiteral("a.png"), QRect(0, 0, 5, 5), QStringLiteral("Keep")},
              {itMedia, QStringLiteral("b.png"), QRect(0, 0, 5, 5), QStringLiteral("Cut me")}});
    Select({1});
    panel->CutItems();
    EXPECT_EQ(Names(), QStringList{"Keep"});
    // The pasted item is again called "Cut me" without a copy prefix, because the deletion had
    // freed the name.
    panel->PasteItems(true);
    EXPECT_EQ(Names(), (QStringList{"Keep", "Cut me"}));
}
