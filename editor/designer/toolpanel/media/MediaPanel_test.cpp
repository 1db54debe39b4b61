// The Media panel driven offscreen inside the real page designer, on pages saved to and loaded from
// the real server program.
#include "editor/designer/toolpanel/media/MediaPanel.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/designer/ProductEditor.h"
#include "editor/designer/controls/AngleEdit.h"
#include "editor/designer/controls/ColourButton.h"
#include "editor/designer/dialogs/Colourpicker.h"
#include "editor/designer/dialogs/TextEditorForm.h"
#include "editor/designer/dialogs/frmMediaPreview.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/media/MediaFilePage.h"
#include "editor/designer/toolpanel/media/ShapePage.h"
#include "editor/designer/toolpanel/media/TextPage.h"
#include "editor/designer/toolpanel/panels/ItemPanel.h"
#include "editor/designer/toolpanel/testdata/ToolPanelFixture.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/MediaCaching.h"
#include "platform/gui/SystemColors.h"
#include "platform/imaging/ColorRef.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestPlugins.h"
#include "testsupport/env/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMouseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QDialog>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One item of a test page: its kind, its content (text or file name), its name and any settings.
struct tMediaItemSpec {
    int type;
    // The typed text for itText, a file name for the file kinds, and empty for shapes, which have
    // no file.
    QString content;
    // This default counts as a placeholder, so a new file name may replace it, for example with
    // "Image 1". Tests that depend on the name pass their own.
    QString name = QStringLiteral("Unnamed 1");
    // Runs after the name is set and before the item joins the page, so whatever it stores goes
    // through the save and load as well. An empty function is skipped.
    std::function<void(tDisplayItem&)> setup = {};
};

// Everything of an item the panel may write.
QStringList Stored(const tDisplayItem& item)
{
    // The loop count is turned into text so that one list comparison covers all the fields, and a
    // failure prints them together.
    return {item.filename, item.params, item.params2, item.params3, item.mediacrop, item.name, QString::number(item.loopCount)};
}

// Opens a page made from a list of specs in the real designer and hands the tests its three editor
// pages. A test calls Open, then Select, then works the controls and reads the item back through
// Item, Format or Shape. A test that opens several pages drops the designer after each round.
class MediaPanelTest : public ToolPanelTest {
protected:
    void SetUp() override
    {
        ToolPanelTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be asked for before going on.
        if (HasFatalFailure())
            return;
        // The test plug-ins ask for a media file whenever they load: the user cancels.
        chooserAnswerer = std::make_unique<QTimer>();
        QObject::connect(chooserAnswerer.get(), &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->inherits("TMediaSelector"))
                static_cast<QDialog*>(modal)->reject();
        });
        // Timers keep firing inside a modal dialog's own event loop. A selector that opens is
        // therefore rejected about 20 ms later, and the call that opened it returns instead of
        // blocking the test.
        chooserAnswerer->start(20);
    }
    void TearDown() override
    {
        // The polling stops before the base class takes the rest of the fixture down.
        chooserAnswerer.reset();
        ToolPanelTest::TearDown();
    }

    // An 80 x 60 picture of one colour in the media folder.
    void Picture(const QString& name, QColor colour = Qt::red) { DesignerTest::Picture(name, QSize(80, 60), colour); }

    // Saves the items as a page, loads it back and opens the designer on it; items stand in a row.
    void Open(const QList<tMediaItemSpec>& specs)
    {
        OpenPage([&](tVorlaneProduct& made) {
            int at = 0;
            for (const tMediaItemSpec& spec : specs) {
                // Items are 100 wide and start 120 apart, so the first three stand at x = 20, 140
                // and 260 with a gap of 20 between neighbours and no overlap.
                auto item = ToolPanelTest::Item(spec.type, spec.content, QRect(20 + 120 * at++, 40, 100, 80));
                item->name = spec.name;
                if (spec.setup)
                    spec.setup(*item);
                made.AddItem(std::move(item));
            }
        });
        if (HasFatalFailure())
            return;
        // These are plain pointers into the current designer, set again by each Open. After
        // designer.reset() they must not be used until the next Open.
        mp = static_cast<TMediaPanel*>(panel->pnlMedia);
        text = mp->TextPage;
        file = mp->MediaFilePage;
        shape = mp->ShapePage;
        // The designer's own handler is kept and called after counting, so the page still reacts
        // as usual while itemsChanged shows how often the items were reported as changed.
        auto designerHandler = panel->OnItemsChanged;
        panel->OnItemsChanged = [this, designerHandler] {
            ++itemsChanged;
            designerHandler();
        };
    }

    // Selects the item as the designer does for a click on it (the designer's own mouse-up takes
    // an undo copy, which would hide whether the panel took one).
    void Select(int index)
    {
        // Exactly one item ends up selected, which matches the count of 1 passed to
        // ShowSelectionState. The focused index is set before FillFromItem because the filling
        // works on the focused item.
        for (int i = 0; i < page->ItemCount(); ++i)
            page->GetItem(i)->selected = i == index;
        panel->ShowSelectionState(TCtrlPanel::ssOne, 1);
        panel->FocusedItem = index;
        panel->FillFromItem();
        panel->ShowMediaTab();
        QApplication::processEvents();
    }
    tDisplayItem& Item(int index) { return *page->GetItem(index); }
    // Rebuilding an item replaces its control, while a repaint in place keeps it. Tests compare
    // this pointer, or watch it with a QPointer, to tell the two apart.
    QObject* Control(int index) { return page->GetItem(index)->control.get(); }
    // Reads the format from the item and not from the controls, so the tests see what was really
    // stored.
    tTextFormat Format(int index) { return ReadTextFormat(Item(index)); }
    tShapeSettings Shape(int index)
    {
        // Starts from default settings, which GetShape then fills from the item.
        tShapeSettings s;
        Item(index).GetShape(s);
        return s;
    }
    // Lets the queued reports and the 500 ms timers run.
    void Settle() { testsupport::WaitUntil([] { return false; }, 700); }

    std::unique_ptr<QTimer> chooserAnswerer;
    TMediaPanel* mp = nullptr;
    TTextPage* text = nullptr;
    TMediaFilePage* file = nullptr;
    TShapePage* shape = nullptr;

    // A click of the left button on the middle of the control, given to its window as the window
    // system gives it: what lies over the control there takes it.
    static void ClickOnScreen(QWidget* control)
    {
        QWidget* window = control->window();
        // A failed ASSERT here leaves only this helper, so the calling test goes on and has to
        // notice that nothing was clicked.
        ASSERT_TRUE(window->isVisible());
        // The click goes to the native window and not to the widget, so Qt looks up which widget
        // lies at that point. A click sent straight to the widget would reach it even when another
        // one covers it.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, control->mapTo(window, control->rect().center()));
    }
};

// ---- filling

TEST_F(MediaPanelTest, EachKindOfItemGetsItsPageAndFillingWritesNothingBack)
{
    Picture(QStringLiteral("pic.png"));
    testsupport::TestPlugin plugin(QStringLiteral("Full"));
    ASSERT_TRUE(plugin.Ok());
    // The size, rotation and shadow angle differ from the defaults (50, 0 and 45), so the checks
    // at the end can only pass if the sliders and dials were filled from the item.
    auto asShape = [](tDisplayItem& item) {
        item.SetShapeMode();
        tShapeSettings s;
        s.kind = tShapeSettings::Octagon;
        s.cornerCut = 200;
        s.rotation = 30;
        s.shadowAngle = 100;
        item.SetShape(s);
    };
    auto withEffects = [](tDisplayItem& item) {
        tTextEffects effects = DefaultTextEffects();
        effects.shadowOn = true;
        effects.shadowAngle = 135;
        QFont font(QStringLiteral("Liberation Serif"));
        font.setPointSize(30);
        // The arguments after the font are the colour, the horizontal alignment (1, right), the
        // right-to-left flag, the effects and the vertical alignment (2). The checks on H2, V2 and
        // spR2L below rely on these numbers.
        item.SetTextFormat(font, 0x00FF00, 1, true, effects, 2);
    };
    Open({{itText, QStringLiteral("Hello"), QStringLiteral("T"), withEffects},
          {itTextFile, QStringLiteral("notes.txt")},
          {itTextSource, QString()},
          {itMedia, QStringLiteral("pic.png"), QStringLiteral("P"), [](tDisplayItem& i) { i.SetClipParams(QStringLiteral("m.bmp")); }},
          {itMedia, plugin.FileName()},
          {itMedia, QStringLiteral("clip.avi")},
          {itMedia, QStringLiteral("tune.mp3")},
          {itMedia, QStringLiteral("anim.gif")},
          {itMedia, QString(), QStringLiteral("S"), asShape}});
    // The rows stand in the same order as the items opened above, and the loop uses one index for
    // both. A new item needs its row at the same place.
    struct {
        QString editorPage;
        QString mediaType;  // of the "Media File" page, where it shows
        bool loopBot = false;
    } const cases[] = {
        {"Text", ""}, {"Text", ""}, {"Text", ""},
        {"Media File", "Normal Media"}, {"Media File", "Vorlane Media"}, {"Media File", "Normal Media", true},
        {"Media File", "Quicktime Options"}, {"Media File", "Quicktime Options"}, {"Shape", ""},
    };
    for (int i = 0; i < page->ItemCount(); ++i) {
        SCOPED_TRACE(i);
        // Taken before the item is selected, so that a write made while the page fills shows up as
        // a difference.
        const QStringList before = Stored(Item(i));
        Select(i);
        // Waits longer than the panel's 500 ms timers, so that a delayed write would have happened
        // before the comparison.
        Settle();
        EXPECT_EQ(mp->EditorPageName(), cases[i].editorPage);
        // Text and shape items have no expected media type page, and their empty entry skips these
        // checks.
        if (!cases[i].mediaType.isEmpty()) {
            EXPECT_EQ(file->MediaType->currentWidget()->objectName(), cases[i].mediaType);
            EXPECT_EQ(file->LoopBot->isVisibleTo(file), cases[i].loopBot);
        }
        EXPECT_EQ(Stored(Item(i)), before);
        EXPECT_FALSE(designer->HasUndoCopy());
    }
    // What the controls show of the stored values.
    Select(0);
    EXPECT_EQ(text->FontSelector->currentFont().family(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(text->spnFontSize->value(), 30);
    EXPECT_EQ(text->Fontcolor->Colour(), 0x00FF00u);
    EXPECT_TRUE(text->H2->isChecked());  // stored 1: right
    EXPECT_TRUE(text->V2->isChecked());
    EXPECT_TRUE(text->spR2L->isChecked());
    EXPECT_TRUE(text->cboShadow->isChecked());
    EXPECT_EQ(text->ShadowAngle->Angle(), 135);
    // The setup never sets a stroke width, so the 2 comes from DefaultTextEffects.
    EXPECT_EQ(text->tbStroke->value(), 2);
    Select(3);
    EXPECT_EQ(file->CropFilename->text(), QStringLiteral("m.bmp"));
    Select(4);
    EXPECT_TRUE(file->pnlVLN->isVisibleTo(file));
    EXPECT_FALSE(file->lblVLNName->text().isEmpty());
    Select(8);
    EXPECT_EQ(shape->tbShapeExtra->value(), 200);
    EXPECT_EQ(shape->ShapeRotate->Angle(), 30);
    EXPECT_EQ(shape->ShapeShadowAngle->Angle(), 100);
    Settle();
    EXPECT_FALSE(designer->HasUndoCopy());
}

// ---- text items

TEST_F(MediaPanelTest, TypingWritesEveryKeyAndRepaintsHalfASecondAfterTheLastOrOnLeaving)
{
    Open({{itText, QStringLiteral("Hi")}});
    Select(0);
    // Opening and selecting may already have reported changes, so the count starts again here.
    itemsChanged = 0;
    text->TheText->moveCursor(QTextCursor::End);
    // Each insertion stands for one key press and must reach the item at once, before any repaint:
    // "Hi" becomes "Hi!", then "Hi!?", then "Hi!?x".
    for (const QString& key : {QStringLiteral("!"), QStringLiteral("?"), QStringLiteral("x")}) {
        text->TheText->insertPlainText(key);
        EXPECT_EQ(Item(0).GetText(), text->TheText->toPlainText());
    }
    EXPECT_EQ(Item(0).GetText(), QStringLiteral("Hi!?x"));
    QApplication::processEvents();
    QObject* label = Control(0);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(panel->RepaintPending()) << "no repaint while typing";
    // The repaint is due 500 ms after the last key, and waiting up to 1000 ms leaves room for a
    // slow machine.
    ASSERT_TRUE(testsupport::WaitUnderLoad([this] { return !panel->RepaintPending(); }, 1000));
    // The label is repainted in place: the same control, no rebuild of the items.
    EXPECT_EQ(Control(0), label);
    EXPECT_EQ(itemsChanged, 0);
    // Leaving the memo repaints at once.
    text->TheText->insertPlainText(QStringLiteral("y"));
    EXPECT_TRUE(panel->RepaintPending());
    QFocusEvent out(QEvent::FocusOut);
    // sendEvent delivers the event before it returns, so the next line can check the pending
    // repaint without running the event loop.
    QApplication::sendEvent(text->TheText, &out);
    EXPECT_FALSE(panel->RepaintPending()) << "the pending repaint went with the leave";
    // Waits past the time at which the cancelled repaint would have come, to show that nothing
    // rebuilds the label later.
    Settle();
    EXPECT_EQ(Control(0), label);
    // Typing takes no undo snapshot.
    EXPECT_FALSE(designer->HasUndoCopy());
}

// The button beside the memo and the designer's edit command must open the same dialog, with the
// panel suspended while it is open and back afterwards.
TEST_F(MediaPanelTest, TheBiggerEditBoxAndTheEditCommandEditTheTypedText)
{
    Open({{itText, QStringLiteral("short")}});
    Select(0);
    // The rows run in order on one item. The last one cancels, so it expects the text that the row
    // before it stored.
    struct {
        std::function<void()> open;
        QString typed;
        bool ok;
        QString expected;
    } const cases[] = {
        {[this] { text->btnUsebig->click(); }, "a longer\ntext", true, "a longer\ntext"},
        {[this] { panel->EditFocusedItem(); }, "from the edit command", true, "from the edit command"},
        {[this] { panel->EditFocusedItem(); }, "cancelled", false, "from the edit command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        bool suspendedMeanwhile = false;
        QString caption;
        // The handler has to be in place before the dialog is opened, because opening it blocks
        // until the dialog closes. The handler notes what it sees in locals, which are checked
        // afterwards.
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* editor = static_cast<TfrmTextEditor*>(modal);
                caption = editor->windowTitle();
                suspendedMeanwhile = panel->Suspended();
                editor->TheText()->setPlainText(c.typed);
                (c.ok ? editor->btnOK() : editor->btnCancel())->click();
            },
            5000, "TfrmTextEditor");
        c.open();
        EXPECT_EQ(caption, "Edit Text");
        EXPECT_TRUE(suspendedMeanwhile);
        EXPECT_FALSE(panel->Suspended());
        EXPECT_EQ(text->TheText->toPlainText(), c.expected);
        EXPECT_EQ(Item(0).GetText(), c.expected);
    }
}

TEST_F(MediaPanelTest, TextOutsideAnyCodePageIsKeptThroughTheServer)
{
    // The samples cover accented Latin letters, Chinese characters with symbols, two right-to-left
    // scripts, and a line break with a character that takes two UTF-16 units.
    const QString texts[] = {QStringLiteral("Gr\u00FC\u00DFe \u00E0 \u00E9t\u00E9"), QStringLiteral("\u6771\u4EAC \u2013 \u2713"),
                             QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627"),
                             QStringLiteral("line one\nline \U0001F600 two")};
    for (const QString& typed : texts) {
        Open({{itText, QStringLiteral("old")}});
        Select(0);
        text->TheText->setPlainText(typed);
        EXPECT_EQ(Item(0).GetText(), typed);
        ASSERT_TRUE(page->Save());
        // A second product object loads the page by its id, so the comparison uses text that went
        // through the save and the load, not the copy in the designer's memory.
        tVorlaneProduct reloaded(session.get());
        ASSERT_TRUE(reloaded.Load(page->id));
        ASSERT_EQ(reloaded.ItemCount(), 1);
        EXPECT_EQ(reloaded.GetItem(0)->GetText(), typed);
        // Closes this designer before the next round opens its own page.
        designer.reset();
    }
}

TEST_F(MediaPanelTest, TheSourceRadiosChangeTheKindAndWhatCanBeEdited)
{
    // Each row switches a fresh item from one kind to another. The stored file name is compared
    // only by its ending, because a prefix that depends on the kind stands before the colon.
    struct {
        int from;
        QString content;
        int radio;  // 0 text, 1 file, 2 external
        int kind;
        QString contentAfter;  // what the stored item ends with (an external source keeps the content)
        bool memo, fileName, sourcePick;
    } const cases[] = {
        {itText, "Hello", 1, itTextFile, ":story.txt", false, true, false},
        {itText, "Hello", 2, itTextSource, ":Hello", false, false, true},
        {itTextSource, "", 0, itText, ":", true, false, false},
        {itTextFile, "a.txt", 2, itTextSource, ":a.txt", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio);
        Open({{c.from, c.content}});
        Select(0);
        if (c.radio == 1)
            text->FName->setText(QStringLiteral("story.txt"));  // disabled: as stored by an earlier pick
        // The order of this array gives the radio numbers in the table their meaning.
        QRadioButton* radios[] = {text->IsText, text->IsFile, text->IsSource};
        radios[c.radio]->click();
        EXPECT_EQ(Item(0).GetItemType(), c.kind);
        EXPECT_TRUE(Item(0).filename.endsWith(c.contentAfter)) << Item(0).filename.toStdString();
        // GetText gives text only for typed-text items. After switching "Hello" to an external
        // source the stored value still ends with ":Hello", yet GetText is empty.
        if (c.kind != itText) {
            EXPECT_EQ(Item(0).GetText(), QString());
        }
        EXPECT_EQ(text->TheText->isEnabled(), c.memo);
        EXPECT_EQ(text->btnUsebig->isEnabled(), c.memo);
        EXPECT_EQ(text->FName->isEnabled(), c.fileName);
        EXPECT_EQ(text->TextFile->isEnabled(), c.fileName);
        EXPECT_EQ(text->btnSourcePick->isEnabled(), c.sourcePick);
        // SetFieldEnabled changes the background together with the enabled state, so both are
        // checked.
        EXPECT_EQ(text->FName->palette().color(QPalette::Base),
                  platform::ToQColor(c.fileName ? platform::clWindow : platform::clBtnFace));
        // Only the switch to a file puts other content in place of the typed text, so this is the
        // row where undo has something to bring back.
        if (c.radio == 1) {
            EXPECT_EQ(Item(0).GetMediaFileName(), QStringLiteral("story.txt"));
            // One undo brings the typed text back.
            designer->RestoreUndoCopy();
            EXPECT_EQ(page->GetItem(0)->GetItemType(), itText);
            EXPECT_EQ(page->GetItem(0)->GetText(), QStringLiteral("Hello"));
        }
        designer.reset();
    }
}

TEST_F(MediaPanelTest, StyleTogglesGoTogetherWithRightToLeft)
{
    Open({{itText, QStringLiteral("abc")}});
    Select(0);
    // Each row lists the state of all three styles after its click, so it includes what earlier
    // clicks left on. Strike stays on through the second and third click and goes off with the
    // fourth.
    struct {
        QToolButton* toggle;
        bool strike, rtl, bold;
    } const steps[] = {
        {text->spStrike, true, false, false},
        {text->spR2L, true, true, false},
        {text->spBold, true, true, true},
        {text->spStrike, false, true, true},
    };
    for (const auto& s : steps) {
        // A QPointer turns null when its object is destroyed. Comparing addresses would be less
        // certain, since a new label could be given the address of the old one.
        const QPointer<QObject> before = Control(0);
        s.toggle->click();
        const tTextFormat f = Format(0);
        EXPECT_EQ(f.font.strikeOut(), s.strike);
        EXPECT_EQ(f.rightToLeft, s.rtl);
        EXPECT_EQ(f.font.bold(), s.bold);
        // The memo follows the stored direction, so the text is typed the way the item shows it.
        EXPECT_EQ(text->TheText->layoutDirection(), s.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_TRUE(before.isNull()) << "the label is made anew";
        EXPECT_NE(Control(0), nullptr);
    }
    // Alignment: "Align center" stores 2 and "Align right" 1.
    text->H1->click();
    EXPECT_EQ(Format(0).hAlign, 2);
    text->H2->click();
    EXPECT_EQ(Format(0).hAlign, 1);
    text->V1->click();
    EXPECT_EQ(Format(0).vAlign, 1);
    EXPECT_TRUE(Format(0).font.bold() && Format(0).rightToLeft) << "one part changes, the rest stays";
}

TEST_F(MediaPanelTest, CrawlAndDirectionRebuildTheTextSpeedAndWrapOnlyStore)
{
    // The rows build on each other. The expected movement is the crawl switch, direction, speed
    // and wrap in that order, so the direction 2 set in the second row is still expected after
    // crawling is switched off.
    Open({{itText, QStringLiteral("ticker")}});
    Select(0);
    struct {
        const char* what;
        std::function<void()> act;
        tTextMovement expected;
        bool rebuilt;
    } const cases[] = {
        {"crawl on", [this] { text->cboCrawl->click(); }, {true, 0, 500, false}, true},
        {"direction up", [this] { text->cboCrawlDirection->setCurrentIndex(2); }, {true, 2, 500, false}, true},
        {"speed", [this] { text->trackCrawlSpeed->setValue(1200); }, {true, 2, 1200, false}, false},
        {"wrap", [this] { text->cboWrap->click(); }, {true, 2, 1200, true}, false},
        {"crawl off", [this] { text->cboCrawl->click(); }, {false, 2, 1200, true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QPointer<QObject> before = Control(0);
        // Without this check a missing label would look like one that had been rebuilt, because
        // the pointer would be null in both cases.
        ASSERT_NE(before, nullptr);
        c.act();
        EXPECT_EQ(Item(0).GetTextMovement(), c.expected);
        EXPECT_EQ(before.isNull(), c.rebuilt);
        EXPECT_NE(Control(0), nullptr);
    }
}

TEST_F(MediaPanelTest, EffectsAndTheShadowDial)
{
    Open({{itText, QStringLiteral("fx")}});
    Select(0);
    text->cboStroke->click();
    text->tbStroke->setValue(7);
    // Colours are stored with red in the lowest byte, so 0x0000FF is pure red here, not blue.
    text->btnStroke->SetColour(0x0000FF);
    text->txtBgImageText->setText(QStringLiteral("bg.png"));
    text->ShadowAngle->SetAngle(200);
    // The dial reports its angle through the event queue, so the loop has to run before the format
    // is read.
    Settle();
    const tTextEffects e = Format(0).effects;
    EXPECT_TRUE(e.outlineOn);
    EXPECT_EQ(e.outlineWidth, 7);
    EXPECT_EQ(e.outlineColour, 0x0000FFu);
    EXPECT_EQ(e.pictureFile, QStringLiteral("bg.png"));
    EXPECT_EQ(e.shadowAngle, 200);
    // Turning the dial stores 200 degrees but leaves the shadow switched off.
    EXPECT_FALSE(e.shadowOn);
}

// ---- media items

TEST_F(MediaPanelTest, ChangingTheFileResetsPluginSettingsOnlyWhenAPluginComesOrGoes)
{
    Picture(QStringLiteral("a.png"));
    Picture(QStringLiteral("b.jpg"));
    // Plug-in parameters and mask settings share one field, so a change that involves a plug-in on
    // either side must clear it to "VLN:". Between two pictures it stays: "CLIP:0:cut.bmp" holds
    // the transparent colour 0 and the mask name. "Some.VLN" shows that the case of the extension
    // does not matter.
    struct {
        QString from;
        std::function<void(tDisplayItem&)> setup;
        QString to;
        QString params;
        QString mediaType;
    } const cases[] = {
        {"a.png", [](tDisplayItem& i) { i.SetClipParams(QStringLiteral("cut.bmp")); }, "b.jpg", "CLIP:0:cut.bmp", "Normal Media"},
        {"a.png", [](tDisplayItem& i) { i.SetClipParams(QStringLiteral("cut.bmp")); }, "Some.VLN", "VLN:", "Vorlane Media"},
        {"x.vln", [](tDisplayItem& i) { i.SetPluginParams(QStringLiteral("speed=3")); }, "a.png", "VLN:", "Normal Media"},
        {"x.vln", [](tDisplayItem& i) { i.SetPluginParams(QStringLiteral("speed=3")); }, "y.vln", "VLN:", "Vorlane Media"},
        {"a.png", {}, "song.wav", "", "Quicktime Options"},
        {"a.png", {}, "loop.gif", "", "Normal Media"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        Open({{itMedia, c.from, QStringLiteral("Named"), c.setup}});
        Select(0);
        // Setting the field fires the same change handler as typing, so the whole path that stores
        // a file name runs.
        file->FName2->setText(c.to);
        EXPECT_EQ(Item(0).GetMediaFileName(), c.to);
        EXPECT_EQ(Item(0).params, c.params);
        EXPECT_EQ(file->MediaType->currentWidget()->objectName(), c.mediaType);
        // Each row needs an item with its own starting file and parameters, so the page is opened
        // again.
        designer.reset();
    }
}

// The colour controls are of use only with a mask that is not a PNG. An empty field or one with
// just spaces counts as no mask, the extension is compared without regard to case, and "png.bmp"
// shows that the extension decides and not the name.
TEST_F(MediaPanelTest, APngMaskNeedsNoTransparentColour)
{
    Picture(QStringLiteral("a.png"));
    Open({{itMedia, QStringLiteral("a.png")}});
    Select(0);
    struct {
        QString mask;
        bool pickable;
    } const cases[] = {{"", false}, {"   ", false}, {"mask.png", false}, {"MASK.PnG", false}, {"mask.bmp", true},
                       {"mask.jpg", true}, {"png.bmp", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask.toStdString());
        file->CropFilename->setText(c.mask);
        EXPECT_EQ(file->Pic->isEnabled(), c.pickable);
        EXPECT_EQ(file->transColor->isEnabled(), c.pickable);
        EXPECT_EQ(file->AutoTrans->text(), c.pickable ? QString() : QStringLiteral("Automatic"));
        // The mask name is stored exactly as entered, even when it is only spaces.
        EXPECT_EQ(Item(0).GetClipParams(), c.mask);
    }
    // The colour is stored beside the mask.
    file->CropFilename->setText(QStringLiteral("mask.bmp"));
    file->transColor->SetColour(0x00FF00);
    // The green 0x00FF00 is 65280 in decimal, and it stands between the tag and the mask name.
    EXPECT_EQ(Item(0).params, QStringLiteral("CLIP:65280:mask.bmp"));
}

// Runs the picker as a user would: a click on the button, a pointer move over the picture, then
// either a cancel or a press on the green half. Afterwards it checks undo and a mask file that is
// gone.
TEST_F(MediaPanelTest, PickTakesTheTransparentColourFromTheMaskPicture)
{
    Picture(QStringLiteral("a.png"));
    // The mask: blue on the left, green on the right. The item's colour so far is red.
    QImage mask(100, 40, QImage::Format_RGB32);
    mask.fill(Qt::blue);
    // Columns 0 to 49 stay blue and 50 to 99 turn green. BMP keeps the colours exact, so the
    // sampled pixel can be compared without tolerance.
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 50; x < mask.width(); ++x)
            mask.setPixel(x, y, qRgb(0, 255, 0));
    ASSERT_TRUE(mask.save(media + QStringLiteral("mask.bmp")));
    // As COLORREF values keep red in the lowest byte, 0x0000FF is red and 0x00FF00 is green.
    const platform::COLORREF red = 0x0000FF, green = 0x00FF00;
    Open({{itMedia, QStringLiteral("a.png"), QStringLiteral("P"), [&](tDisplayItem& i) {
               i.SetClipParams(QStringLiteral("mask.bmp"));
               i.SetClipNumber(int(red));
           }}});
    // The designer off the screen's middle, the Toolbox at the screen's right edge: the picker
    // opens over the designer, whole on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    designer->setGeometry(screen.left(), screen.top(), screen.width() * 3 / 4, screen.height() * 3 / 4);
    QApplication::processEvents();
    struct {
        const char* name;
        bool ok;
    } const cases[] = {{"cancelled", false}, {"green picked", true}};
    // The cancelled round comes first and must leave the item red without an undo copy. The second
    // round relies on that when it expects to start from red.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select(0);
        ASSERT_TRUE(file->Pic->isEnabled());
        EXPECT_EQ(file->transColor->Colour(), red);
        bool shown = false;
        testsupport::WhenModalOpens([&](QWidget* modal) {
            auto* picker = dynamic_cast<TTransColorPicker*>(modal);
            // A failed ASSERT here leaves only the lambda, and shown stays false. The check after
            // the click then stops the test itself.
            ASSERT_NE(picker, nullptr);
            shown = true;
            EXPECT_TRUE(panel->Suspended());
            EXPECT_EQ(picker->windowTitle(), QStringLiteral("Select the transparent colour"));
            // The mask picture itself, and the item's colour until the pointer samples another.
            EXPECT_EQ(picker->Bitmap().size(), mask.size());
            EXPECT_EQ(QColor(picker->Bitmap().pixel(10, 20)), QColor(Qt::blue));
            EXPECT_EQ(QColor(picker->Bitmap().pixel(90, 20)), QColor(0, 255, 0));
            EXPECT_EQ(picker->ChosenColour(), red);
            const QRect at = picker->frameGeometry();
            EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
            // One pixel of tolerance allows for the rounding of the centre when a width or height
            // is odd.
            EXPECT_NEAR(at.center().x(), designer->frameGeometry().center().x(), 1);
            EXPECT_NEAR(at.center().y(), designer->frameGeometry().center().y(), 1);
            QWidget* img = picker->Img();
            // Three quarters across lies in the green half however large the picture is drawn: at
            // full size that is x = 75 of 100.
            const QPoint onGreen(img->width() * 3 / 4, img->height() / 2);
            QMouseEvent move(QEvent::MouseMove, QPointF(onGreen), img->mapToGlobal(QPointF(onGreen)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            // Moving without a button pressed is enough to sample the colour, and it does not
            // close the picker.
            QApplication::sendEvent(img, &move);
            EXPECT_EQ(picker->ChosenColour(), green);
            if (c.ok) {
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(onGreen), img->mapToGlobal(QPointF(onGreen)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                // Pressing the button accepts the sampled colour and ends the dialog, so no OK
                // button is needed.
                QApplication::sendEvent(img, &press);
            } else {
                picker->reject();
            }
        });
        // Where a person clicks: the window decides which control is under the pointer.
        ClickOnScreen(file->Pic);
        ASSERT_TRUE(shown);
        EXPECT_FALSE(panel->Suspended());
        EXPECT_EQ(platform::COLORREF(Item(0).GetClipNumber()), c.ok ? green : red);
        EXPECT_EQ(file->transColor->Colour(), c.ok ? green : red);
        EXPECT_EQ(Item(0).GetClipParams(), QStringLiteral("mask.bmp"));
        // An undo copy may appear only when a colour was really taken, not merely because the
        // picker was open.
        EXPECT_EQ(designer->HasUndoCopy(), c.ok);
    }
    // One snapshot, taken before the colour changed: undo brings red back.
    designer->RestoreUndoCopy();
    EXPECT_EQ(platform::COLORREF(page->GetItem(0)->GetClipNumber()), red);

    // A mask named but not in the media folder opens nothing.
    ASSERT_TRUE(QFile::remove(media + QStringLiteral("mask.bmp")));
    // Selects the item again so that the panel is filled from the page as undo left it.
    Select(0);
    bool opened = false;
    testsupport::WhenModalOpens([&](QWidget* modal) {
        opened = true;
        // Should a dialog open after all, closing it lets the click return, so the test fails
        // instead of hanging.
        modal->close();
    }, 300);
    file->Pic->click();
    // The watch for a dialog ends after 300 ms, and waiting 400 ms makes sure it is over before
    // the result is read.
    testsupport::WaitUntil([] { return false; }, 400);
    EXPECT_FALSE(opened);
    EXPECT_EQ(platform::COLORREF(page->GetItem(0)->GetClipNumber()), red);
}

// A blank name or "Unnamed" with a number counts as a placeholder, while "Unnamed x" and "Logo"
// are kept. The new name takes the word for the kind of file and a number that is still free,
// compared without regard to case: with "image 1" present the item becomes "Image 2". A GIF leaves
// even a placeholder as it is.
TEST_F(MediaPanelTest, APlaceholderNameGivesWayToTheKindsNextFreeName)
{
    Picture(QStringLiteral("a.png"));
    struct {
        QString name;
        QStringList others;
        QString to;
        QString expected;
    } const cases[] = {
        {"Unnamed 3", {}, "a.png", "Image 1"},
        {"Unnamed 3", {"Image 1", "Image 2"}, "a.png", "Image 3"},
        {"Unnamed 3", {"Image 2", "Image 1"}, "a.png", "Image 3"},  // whatever the order of the items
        {"  ", {"image 1"}, "a.png", "Image 2"},
        {"Logo", {}, "a.png", "Logo"},
        {"Unnamed x", {}, "a.png", "Unnamed x"},
        {"Unnamed 3", {}, "clip.mpg", "Video 1"},
        {"Unnamed 3", {}, "intro.swf", "Flash 1"},
        {"Unnamed 3", {}, "ticker.vln", "VLN 1"},
        {"Unnamed 3", {}, "loop.gif", "Unnamed 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // The item under test is the first on the page, and the items whose names are already
        // taken follow it.
        QList<tMediaItemSpec> specs{{itMedia, QStringLiteral("b.bmp"), c.name}};
        for (const QString& other : c.others)
            specs.append(tMediaItemSpec{itMedia, QStringLiteral("other.bmp"), other});
        Open(specs);
        Select(0);
        file->FName2->setText(c.to);
        EXPECT_EQ(Item(0).name, c.expected);
        // The Item panel shows the name the item now has, and typing there goes on from it.
        auto* items = static_cast<TItemPanel*>(panel->pnlMediaPos);
        EXPECT_EQ(items->ItemName->text(), c.expected);
        // Moves the cursor to the end without selecting, so that the "!" is added to the name and
        // does not replace it.
        items->ItemName->end(false);
        QTest::keyClicks(items->ItemName, QStringLiteral("!"));
        EXPECT_EQ(Item(0).name, c.expected + "!");
        designer.reset();
    }
}

// Both spin boxes stand for the one loop count of the item, so a change in one has to show in the
// other without leaking into the next item.
TEST_F(MediaPanelTest, LoopSpinsShowOneCountAndSoundAndGifsGetTheirLoopPage)
{
    Open({{itMedia, QStringLiteral("anim.gif")}, {itMedia, QStringLiteral("clip.avi")}});
    Select(0);
    EXPECT_EQ(file->MediaType->currentWidget(), file->QuicktimeOptions);
    file->LoopMOV->setValue(4);
    EXPECT_EQ(Item(0).loopCount, 4);
    EXPECT_EQ(file->LoopAVI->value(), 4);
    Select(1);
    // The clip still has its initial count of 1, so the 4 set on the GIF has not been carried
    // over.
    EXPECT_EQ(file->LoopMOV->value(), 1);
    EXPECT_TRUE(file->LoopBot->isVisibleTo(file));
    // Zero is a valid count. The reload below shows that it is kept as 0 and not replaced by a
    // default.
    file->LoopAVI->setValue(0);
    EXPECT_EQ(Item(1).loopCount, 0);
    EXPECT_EQ(Item(0).loopCount, 4);
    ASSERT_TRUE(page->Save());
    tVorlaneProduct reloaded(session.get());
    ASSERT_TRUE(reloaded.Load(page->id));
    EXPECT_EQ(reloaded.GetItem(0)->loopCount, 4);
    EXPECT_EQ(reloaded.GetItem(1)->loopCount, 0);
}

TEST_F(MediaPanelTest, TheExternalSourceSwitchGreysTheFileName)
{
    Picture(QStringLiteral("a.png"));
    Open({{itMedia, QStringLiteral("a.png")}});
    Select(0);
    // Going to external, back and to external again tests both directions and ends in the external
    // state, which the selection after the loop expects to find stored.
    struct {
        QRadioButton* radio;
        bool external;
    } const steps[] = {{file->mediaSource, true}, {file->mediaFile, false}, {file->mediaSource, true}};
    for (const auto& s : steps) {
        s.radio->click();
        EXPECT_EQ(Item(0).IsRSSMedia(), s.external);
        EXPECT_EQ(file->FName2->isEnabled(), !s.external);
        EXPECT_EQ(file->btnGetFile->isEnabled(), !s.external);
        EXPECT_EQ(file->btnMediaRSS->isEnabled(), s.external);
        EXPECT_EQ(file->FName2->palette().color(QPalette::Base),
                  platform::ToQColor(s.external ? platform::clBtnFace : platform::clWindow));
    }
    // Selected again, the item shows the switch as stored.
    Select(0);
    EXPECT_TRUE(file->mediaSource->isChecked());
    EXPECT_FALSE(file->FName2->isEnabled());
    // Switching to an external source keeps the file name, so switching back finds it again.
    EXPECT_EQ(Item(0).GetMediaFileName(), QStringLiteral("a.png"));
}

// Shapes and GIFs have no settings dialog. The button must show one message, change nothing and
// bring the tool panel back.
TEST_F(MediaPanelTest, MediaOptionsOnShapesAndGifsOnlyExplains)
{
    Open({{itMedia, QString(), QStringLiteral("S"), [](tDisplayItem& i) { i.SetShapeMode(); }},
          {itMedia, QStringLiteral("anim.gif")}});
    for (int i = 0; i < 2; ++i) {
        Select(i);
        const QStringList before = Stored(Item(i));
        // Stands ready before the click, because the message box blocks the click until it is
        // answered.
        testsupport::MessageBoxAnswerer answerer;
        (i == 0 ? file->Button3 : file->btnEditOpt)->click();
        ASSERT_EQ(answerer.Asked().size(), 1);
        EXPECT_EQ(answerer.Asked()[0].text, QStringLiteral("This type of media cannot be configured in this way"));
        EXPECT_EQ(answerer.Asked()[0].caption, QStringLiteral("Media Error"));
        EXPECT_EQ(Stored(Item(i)), before);
        EXPECT_FALSE(panel->Suspended());
    }
}

// A cancel must leave the item and the undo state alone, while OK stores the settings after taking
// a single undo copy.
TEST_F(MediaPanelTest, MediaOptionsOnOtherMediaEditTheirPlaybackSettingsInThePreview)
{
    Picture(QStringLiteral("a.png"));
    Open({{itMedia, QStringLiteral("a.png"), QStringLiteral("Pic")}});
    // A copy from before the first dialog. The expected result is built from it, so a change to
    // any other setting shows as a difference.
    const tMediaSettings before = Item(0).GetMediaSettings();
    struct {
        const char* name;
        bool ok;
    } const cases[] = {{"cancelled", false}, {"volume switched on", true}};
    // The cancelled round comes first, because the next one leaves an undo copy behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select(0);
        bool shown = false;
        testsupport::WhenModalOpens([&](QWidget* modal) {
            auto* preview = dynamic_cast<TfrmMediaPreview*>(modal);
            ASSERT_NE(preview, nullptr);
            shown = true;
            // The editing form: OK beside Close.
            EXPECT_FALSE(preview->btnOK()->isHidden());
            EXPECT_TRUE(panel->Suspended());
            if (c.ok) {
                preview->cboVolume()->setChecked(true);
                preview->btnOK()->click();
            } else {
                preview->btnClose()->click();
            }
        });
        file->btnEditOpt->click();
        EXPECT_TRUE(shown);
        EXPECT_EQ(Item(0).GetMediaSettings().volumeControlOn, c.ok);
        // The dialog hands back the same file name, so the settings are stored without going
        // through the file name field.
        EXPECT_EQ(Item(0).GetMediaFileName(), QStringLiteral("a.png"));
        EXPECT_EQ(designer->HasUndoCopy(), c.ok);
        EXPECT_FALSE(panel->Suspended());
    }
    // Nothing but the switch changed.
    tMediaSettings expected = before;
    expected.volumeControlOn = true;
    EXPECT_EQ(Item(0).GetMediaSettings(), expected);
}

TEST_F(MediaPanelTest, TheCroppingNoticeFollowsTheKindOfTheFileName)
{
    Picture(QStringLiteral("a.png"));
    Open({{itMedia, QStringLiteral("a.png"), QStringLiteral("Pic")}, {itText, QStringLiteral("Hi"), QStringLiteral("T")}});
    // Belongs to another panel, which has to follow changes made in the Media File page's name
    // field.
    tContentPanel* cropping = panel->pnlCropping;
    Select(0);
    EXPECT_FALSE(cropping->NotSupportedShowing());
    // Sound and an unknown extension bring the notice up, and video and pictures take it away. The
    // rows alternate, so each one has to change what the row before it left.
    struct {
        QString file;
        bool notice;
    } const cases[] = {{"song.wav", true}, {"clip.mpg", false}, {"what.xyz", true}, {"b.png", false}};
    for (const auto& c : cases) {
        // The item is not selected again, so the notice has to react to the name change alone.
        file->FName2->setText(c.file);
        EXPECT_EQ(cropping->NotSupportedShowing(), c.notice) << c.file.toStdString();
    }
    // A text item cannot be cropped.
    Select(1);
    EXPECT_TRUE(cropping->NotSupportedShowing());
    EXPECT_EQ(cropping->NoticeText(), QStringLiteral("Cropping not available for selection"));
}

// Runs a real test plug-in and checks that its configure function is called, that an undo copy is
// taken and that the panel comes back.
TEST_F(MediaPanelTest, ConfigureHandsThePluginsSettingsToTheItem)
{
    testsupport::TestPlugin plugin(QStringLiteral("Full"));
    ASSERT_TRUE(plugin.Ok());
    Open({{itMedia, plugin.FileName(), QStringLiteral("P"), [](tDisplayItem& i) { i.SetPluginParams(QStringLiteral("old")); }}});
    Select(0);
    // The plug-in must be on the page as a live window before it can be configured.
    ASSERT_NE(dynamic_cast<QWidget*>(Control(0)), nullptr);
    // Loading already caused calls, so the list is emptied to leave only those made by the button.
    plugin.ClearCalls();
    file->Conf->click();
    EXPECT_TRUE(plugin.Calls().join(u'\n').contains(QStringLiteral("VlnConfigure")));
    EXPECT_TRUE(designer->HasUndoCopy());
    EXPECT_FALSE(panel->Suspended());
}

// ---- shapes

TEST_F(MediaPanelTest, AShapeWithoutSettingsShowsTheDefaults)
{
    Open({{itMedia, QString(), QStringLiteral("S"), [](tDisplayItem& i) { i.SetShapeMode(); }}});
    Select(0);
    // No settings were stored, so the values from here on are the defaults of the shape settings.
    EXPECT_EQ(shape->cboShapeStyle->currentText(), QStringLiteral("Rectangle"));
    EXPECT_TRUE(shape->cboFillColor->isChecked());
    // Fill is ticked but cannot be changed while Background is off. The clicks below show that
    // Background controls only whether the box is enabled, not its tick.
    EXPECT_FALSE(shape->cboFillColor->isEnabled());
    EXPECT_EQ(shape->btnFillCol->Colour(), 0xFFFFFFu);
    EXPECT_EQ(shape->btnFillCol2->Colour(), 0xFFFFFFu);
    EXPECT_FALSE(shape->cboOutlineShape->isChecked());
    EXPECT_EQ(shape->tbShapeOutline->value(), 3);
    EXPECT_FALSE(shape->btnShadowShape->isChecked());
    EXPECT_EQ(shape->tbShadowDistance->value(), 10);
    EXPECT_EQ(shape->ShapeShadowAngle->Angle(), 45);
    EXPECT_EQ(shape->btnShadowCol->Colour(), 0x808080u);
    EXPECT_FALSE(shape->pnlShapeExtras->isVisibleTo(shape));
    EXPECT_FALSE(text->btnUsebig->isEnabled());
    // Background enables Fill and takes it away again without touching its tick.
    shape->cboShapeBG->click();
    EXPECT_TRUE(shape->cboFillColor->isEnabled());
    EXPECT_TRUE(Shape(0).backgroundOn);
    shape->cboShapeBG->click();
    EXPECT_FALSE(shape->cboFillColor->isEnabled());
    EXPECT_TRUE(shape->cboFillColor->isChecked());
    EXPECT_TRUE(Shape(0).fillOn);
    // A dial and a colour write with the rest of the settings.
    shape->ShapeRotate->SetAngle(90);
    shape->btnShadowCol->SetColour(0x123456);
    // The dial's report is queued, so the events have to run before the rotation is read.
    QApplication::processEvents();
    EXPECT_EQ(Shape(0).rotation, 90);
    EXPECT_EQ(Shape(0).shadowColour, 0x123456u);
}

// One slider serves several size settings, and its range, title and end labels change with the
// figure. Figures without such a setting hide it.
TEST_F(MediaPanelTest, EachFigureGetsItsOwnSizeSlider)
{
    Open({{itMedia, QString(), QStringLiteral("S"), [](tDisplayItem& i) { i.SetShapeMode(); }}});
    Select(0);
    // The figure number is both the row in the list and the kind stored in the item. The sunburst
    // picks one of its styles from 1 to 8, while the other sliders run from 3 to 300.
    struct {
        int figure;
        bool shown;
        int low, high, value;
        QString title, left, right;
    } const cases[] = {
        {7, true, 1, 8, 1, "Sunburst Style", "", ""},
        {3, true, 3, 300, 50, "Hex Edge Size", "   Small", "Big   "},
        {4, true, 3, 300, 50, "Rounded Edge Size", "   Small", "Big   "},
        {6, true, 3, 300, 3, "Line Thickness", "   Thin", "Thick   "},
        {5, false, 0, 0, 0, "", "", ""},
        {0, false, 0, 0, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.figure);
        shape->cboShapeStyle->setCurrentIndex(c.figure);
        EXPECT_EQ(Shape(0).kind, c.figure);
        EXPECT_EQ(shape->pnlShapeExtras->isVisibleTo(shape), c.shown);
        // A hidden slider may keep its old range and labels, so they are not checked.
        if (!c.shown)
            continue;
        EXPECT_EQ(shape->tbShapeExtra->minimum(), c.low);
        EXPECT_EQ(shape->tbShapeExtra->maximum(), c.high);
        EXPECT_EQ(shape->tbShapeExtra->value(), c.value);
        EXPECT_EQ(shape->lblExtratitle->text(), c.title);
        EXPECT_EQ(shape->lblM->text(), c.left);
        EXPECT_EQ(shape->lblN->text(), c.right);
    }
    // The hexagon's slider moves only the hexagon's size.
    shape->cboShapeStyle->setCurrentIndex(3);
    // Only cornerCut may become 120. The rounding and the line thickness keep their defaults of 50
    // and 3, although the same slider edits them for other figures.
    shape->tbShapeExtra->setValue(120);
    EXPECT_EQ(Shape(0).cornerCut, 120);
    EXPECT_EQ(Shape(0).cornerRadius, 50);
    EXPECT_EQ(Shape(0).lineWidth, 3);
}

// Changing a slider's range moves a value that no longer fits. Going from the hexagon at 250 to
// the star's range of 1 to 8 would push it to 8, and a handler that wrote this back would damage
// an item that was merely selected.
TEST_F(MediaPanelTest, SettingUpTheSliderForAnotherShapeWritesNothing)
{
    // The pointer to member chooses which size field of the settings receives the value, so one
    // helper sets up all three figures.
    auto figure = [](int kind, int32_t tShapeSettings::*field, int value) {
        return [=](tDisplayItem& i) {
            i.SetShapeMode();
            tShapeSettings s;
            s.kind = uint8_t(kind);
            s.*field = value;
            i.SetShape(s);
        };
    };
    Open({{itMedia, QString(), QStringLiteral("H"), figure(3, &tShapeSettings::cornerCut, 250)},
          {itMedia, QString(), QStringLiteral("S"), figure(7, &tShapeSettings::starVariant, 2)},
          {itMedia, QString(), QStringLiteral("L"), figure(6, &tShapeSettings::lineWidth, 280)}});
    const QStringList before[] = {Stored(Item(0)), Stored(Item(1)), Stored(Item(2))};
    const int positions[] = {250, 2, 280};
    // Returns to the first item at the end, so that the step from the thick line back to the
    // hexagon is covered too.
    for (int i : {0, 1, 2, 0}) {
        Select(i);
        EXPECT_EQ(shape->tbShapeExtra->value(), positions[i]);
    }
    Settle();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Stored(Item(i)), before[i]) << i;
    EXPECT_FALSE(designer->HasUndoCopy());
}

// ---- the pages as a person sees them

TEST_F(MediaPanelTest, EachPageShowsTheItemsOwnColourOrNameWhereAPersonLooks)
{
    Picture(QStringLiteral("pic.png"));
    testsupport::TestPlugin plugin(QStringLiteral("Full"));
    ASSERT_TRUE(plugin.Ok());
    // Colours no control has of its own: each can only come from the item.
    const QColor textColour(20, 200, 120), clipColour(200, 30, 160), fillColour(250, 140, 10);
    Open({{itText, QStringLiteral("Hello"), QStringLiteral("T"),
           [&](tDisplayItem& i) {
               // Reads the whole format and writes it back with only the colour replaced, so the
               // rest of the text keeps its defaults.
               QFont font;
               quint32 colour = 0;
               int hAlign = 0, vAlign = 0;
               bool rightToLeft = false;
               tTextEffects effects;
               i.GetTextFormat(font, colour, hAlign, rightToLeft, effects, vAlign);
               i.SetTextFormat(font, platform::QColorToColorRef(textColour), hAlign, rightToLeft, effects, vAlign);
           }},
          {itMedia, QStringLiteral("pic.png"), QStringLiteral("P"),
           [&](tDisplayItem& i) {
               i.SetClipParams(QStringLiteral("m.bmp"));
               i.SetClipNumber(int(platform::QColorToColorRef(clipColour)));
           }},
          {itMedia, plugin.FileName()},
          {itMedia, QString(), QStringLiteral("S"), [&](tDisplayItem& i) {
               i.SetShapeMode();
               tShapeSettings s;
               s.kind = tShapeSettings::Star;
               s.fillColour1 = platform::QColorToColorRef(fillColour);
               i.SetShape(s);
           }}});
    struct Page {
        const char* picture;
        QWidget* control;  // where the item's colour or name shows
        QColor colour;     // invalid: the control shows the item's name in dark letters
    };
    // The rows follow the order of the items opened above. An invalid colour marks the plug-in
    // row, where dark letters are counted instead of a colour.
    const Page pages[] = {{"media_panel_text", text->Fontcolor, textColour},
                          {"media_panel_picture", file->transColor, clipColour},
                          {"media_panel_plugin", file->lblVLNName, QColor()},
                          {"media_panel_shape", shape->btnFillCol, fillColour}};
    panel->PageControl->setCurrentWidget(mp);
    for (int i = 0; i < 4; ++i) {
        const Page& page = pages[i];
        SCOPED_TRACE(page.picture);
        Select(i);
        // At least 330 by 200, or larger if the page asks for more, so that the control is not cut
        // off in the picture.
        mp->resize(mp->sizeHint().expandedTo(QSize(330, 200)));
        QApplication::processEvents();
        // The picture a person would see, kept for one to look at.
        const QImage seen = mp->grab().toImage();
        EXPECT_FALSE(testsupport::SaveScreenshot(mp, QString::fromLatin1(page.picture)).isEmpty());
        ASSERT_TRUE(page.control->isVisibleTo(mp));
        const QRect place(page.control->mapTo(mp, QPoint(0, 0)), page.control->size());
        // Without this check pixels outside the picture would be read, and the count would say
        // nothing about the control.
        ASSERT_TRUE(seen.rect().contains(place)) << "the control lies outside the panel";
        int matching = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x) {
                const QColor pixel = seen.pixelColor(x, y);
                // The comparison adds 1 for each pixel that fits. A colour must match exactly,
                // while letters count wherever the grey value is below 100, because their edges
                // are smoothed.
                matching += page.colour.isValid() ? pixel.rgb() == page.colour.rgb() : qGray(pixel.rgb()) < 100;
            }
        if (page.colour.isValid()) {
            // The colour button's swatch (28 x 14 within a grey line) in the item's colour.
            EXPECT_GE(matching, 250) << matching;
        } else {
            // The plug-in's name in letters.
            EXPECT_EQ(file->lblVLNName->text(), "TestPluginFull");
            // Thin letters have few really dark pixels, so a low limit is enough to tell a drawn
            // name from an empty label.
            EXPECT_GE(matching, 30) << matching;
        }
    }
}

}  // namespace
