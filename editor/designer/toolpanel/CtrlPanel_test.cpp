// The tool panel's binding to the real designer: selection notices, in-place repaints, filling
// without writing, suspension and application switches, keys, guarded handlers, shared colours.
#include "editor/designer/toolpanel/testdata/ToolPanelFixture.h"

#include "core/controls/items/TransparentLabel.h"
#include "core/controls/items/TransparentShapes.h"
#include "editor/designer/controls/ColourButton.h"
#include "platform/imaging/ColorRef.h"
#include "editor/designer/toolpanel/ContentPanel.h"
#include "editor/designer/toolpanel/DockForm.h"
#include "editor/designer/toolpanel/panels/ItemPanel.h"
#include "editor/library/preview/EditorLog.h"
#include "platform/gui/MessageBox.h"
#include "platform/win/MessageWindow.h"
#include "core/controls/forms/VorlaneButton.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/WaitUntil.h"

#include <QColorDialog>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

namespace {

// Drives a live tool panel through the fixture: a test opens a page, changes items or controls,
// then reads back the page, the designer and the panel's own state. Changes run both ways, since
// editing a panel control writes to the page and telling the panel about items refills its
// controls. Some work is delayed or posted as messages, so those tests wait on a condition or
// flush it before they check. The first fixture class adds a count of item rebuilds, the second
// sends pointer and key events to the tool bar and its designer.
class CtrlPanelTest : public ToolPanelTest {
protected:
    // Counts the designer's item rebuilds the panel asks for.
    void CountRebuilds()
    {
        // The old callback is copied and still called, so counting does not stop the rebuild
        // itself. A second call on the same panel would wrap the wrapper and count each rebuild
        // twice.
        auto original = Panel()->OnItemsChanged;
        Panel()->OnItemsChanged = [this, original] {
            ++rebuilds;
            original();
        };
    }
    // Runs on until a test sets it to zero, which the tests do before each step they measure.
    int rebuilds = 0;
};

// The cases share one page and run in the order 0, 1, 3, 2, so the notices have to go away, come
// back and change their count, not just appear once.
TEST_F(CtrlPanelTest, SelectionNoticesCoverTheItemPanelsUnlessOneItemIsSelected)
{
    OpenPage([this](tVorlaneProduct& p) {
        for (int i = 0; i < 3; ++i)
            p.AddItem(Item(itText, QStringLiteral("T") + QString::number(i), QRect(10 + 100 * i, 10, 80, 40)));
    });
    TCtrlPanel* panel = Panel();
    struct Case {
        // The number of items to select, and what the three item panels should then show: some
        // notice at all, the one for no item, or the one for many. Only a selection of exactly one
        // leaves the panels uncovered.
        int selected;
        bool notice;
        bool noItem, many;
        const char* manyText;
    };
    for (const Case& c : {Case{0, true, true, false, nullptr}, Case{1, false, false, false, nullptr},
                          Case{3, true, false, true, "3 objects are selected."}, Case{2, true, false, true, "2 objects are selected."}}) {
        SCOPED_TRACE(c.selected);
        // Selects the first so many items and clears the rest. Going from 3 to 2 keeps T0 and T1
        // and drops T2.
        for (int i = 0; i < page->ItemCount(); ++i)
            page->GetItem(i)->selected = i < c.selected;
        // The flags were written straight to the items, so the panel is told here before anything
        // is read from it.
        panel->EditPageChange();
        EXPECT_EQ(panel->SelectionCount(), c.selected);
        for (tContentPanel* content : {panel->pnlMediaPos, panel->pnlMedia, panel->pnlCropping}) {
            SCOPED_TRACE(content->Caption.toStdString());
            EXPECT_EQ(content->NoticeShowing(), c.notice);
            // isHidden gives the label's own state, so the check does not depend on whether the
            // panel around it is on screen.
            EXPECT_EQ(!content->NoItemLabel()->isHidden(), c.noItem);
            EXPECT_EQ(!content->ManyLabel()->isHidden(), c.many);
            if (c.manyText) {
                EXPECT_EQ(content->ManyLabel()->text(), c.manyText);
            }
        }
        // The selection notices hide Cropping's own notice, and it cannot come up under them.
        EXPECT_FALSE(panel->pnlCropping->NotSupportedShowing());
        // The request must not outlast a selection change. It is made in the round with nothing
        // selected, yet the next round, with one item and no covering notice, expects it gone
        // after EditPageChange.
        panel->pnlCropping->SetSelectionNotSupported(true);
        EXPECT_EQ(panel->pnlCropping->NotSupportedShowing(), !c.notice);
        EXPECT_EQ(panel->pnlCropping->NotSupportedLabel()->text(), "Cropping not available for selection");
        EXPECT_FALSE(panel->pnlPage->NoticeShowing());
        EXPECT_FALSE(panel->pnlLayers->NoticeShowing());
    }
}

// Takes four kinds of item through the same delayed repaint and checks two separate things:
// whether the control object survives, and whether the designer is asked to rebuild the items.
TEST_F(CtrlPanelTest, InPlaceRepaintKeepsLabelsAndShapesAndRebuildsTheRest)
{
    Picture(QStringLiteral("pic.png"), QSize(64, 48), Qt::blue);
    OpenPage([](tVorlaneProduct& p) {
        p.AddItem(Item(itText, QStringLiteral("Before"), QRect(10, 10, 300, 60)));
        auto source = Item(itTextSource, QString(), QRect(10, 100, 300, 60));
        p.AddItem(std::move(source));
        auto shape = Item(itMedia, QString(), QRect(10, 200, 100, 100));
        shape->SetShapeMode();
        p.AddItem(std::move(shape));
        p.AddItem(Item(itMedia, QStringLiteral("pic.png"), QRect(200, 200, 64, 48)));
    });
    CountRebuilds();
    TCtrlPanel* panel = Panel();
    // The comparison of old and new controls below means nothing unless each item starts with one.
    for (int i = 0; i < page->ItemCount(); ++i)
        ASSERT_NE(page->GetItem(i)->control, nullptr) << i;

    struct Case {
        const char* name;
        int index;
        bool sameControl;
        int rebuilds;
    };
    // Text and shape are updated in the control they have, without a rebuild. The picture keeps
    // its control but still asks for a rebuild, and the feed text ends up with a new control.
    const Case cases[] = {{"text", 0, true, 0}, {"feed text", 1, false, 1}, {"shape", 2, true, 0}, {"picture", 3, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tDisplayItem* item = page->GetItem(c.index);
        // Watched, not compared by address: a new control may take a freed one's place.
        QPointer<QObject> before(item->control.get());
        // Only the text and the shape are changed first; the feed text and the picture are
        // repainted as they stand.
        if (c.index == 0)
            item->SetText(QStringLiteral("After"));
        if (c.index == 2) {
            tShapeSettings settings;
            // The current settings are read first, so that writing them back changes the kind and
            // the line width and nothing else.
            item->GetShape(settings);
            settings.kind = tShapeSettings::Ellipse;
            settings.lineWidth = 7;
            item->SetShape(settings);
        }
        rebuilds = 0;
        // RepaintInPlace takes no argument: it works on the item that FocusedItem names, so the
        // index has to be set first.
        panel->FocusedItem = c.index;
        panel->RepaintInPlace();
        EXPECT_EQ(rebuilds, 0) << "nothing before the wait";
        EXPECT_TRUE(panel->RepaintPending());
        // The repaint is only scheduled by the call. Checking the count before the pending flag
        // clears would find 0 for the feed text and the picture too.
        EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return !panel->RepaintPending(); }, 700));
        EXPECT_EQ(rebuilds, c.rebuilds);
        ASSERT_NE(item->control, nullptr);
        // The QPointer turns null when the old control is destroyed, which makes the left side
        // false. That is the result expected for the feed text.
        EXPECT_EQ(before && item->control.get() == before.data(), c.sameControl);
    }
    // The cast shows that the surviving control is still the overlay label, and its text shows
    // that the repaint reached it.
    auto* label = dynamic_cast<tTransparentOverlayLabel*>(page->GetItem(0)->control.get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Text(), "After");
    auto* shape = dynamic_cast<tTransparentShape*>(page->GetItem(2)->control.get());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->ShapeSettings().kind, tShapeSettings::Ellipse);
    EXPECT_EQ(shape->ShapeSettings().lineWidth, 7);

    // An item without a control is made; an index that is no item does nothing.
    page->GetItem(0)->control.reset();
    rebuilds = 0;
    panel->FocusedItem = 0;
    panel->RepaintInPlace();
    // Runs the pending repaint at once, so the count can be read without waiting out the delay.
    panel->FlushTriggerRepaint();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_NE(page->GetItem(0)->control, nullptr);
    rebuilds = 0;
    // The page has four items, 0 to 3, so 9 is past the end. The call must neither fail nor ask
    // for a rebuild.
    panel->FocusedItem = 9;
    panel->RepaintInPlace();
    panel->FlushTriggerRepaint();
    EXPECT_EQ(rebuilds, 0);
}

// Filling sets the same controls a user edits, so their change handlers could write the values
// back to the page. This test holds the rule that a fill leaves the page, the undo copy and the
// modified flag alone.
TEST_F(CtrlPanelTest, FillingForAnItemChangesNothingAndTakesNoSnapshot)
{
    OpenPage([](tVorlaneProduct& p) {
        p.AddItem(Item(itText, QStringLiteral("Hello"), QRect(10, 10, 200, 50)));
        p.AddItem(Item(itMedia, QStringLiteral("missing.png"), QRect(10, 100, 64, 48)));
    });
    TCtrlPanel* panel = Panel();
    // A copy taken before the first fill and owned by the test; the page is compared with it at
    // the end.
    std::unique_ptr<tVorlaneProduct> before(page->CopyTo(nullptr));
    // Goes back to the text item after the picture, so that values left in the controls by the
    // other kind of item would show up as changes.
    for (int index : {0, 1, 0}) {
        page->GetItem(index)->selected = true;
        panel->FocusedItem = index;
        const int fills = panel->FillCount();
        panel->FillFromItem();
        // Exactly one more: a fill that set off another fill would count twice.
        EXPECT_EQ(panel->FillCount(), fills + 1);
        EXPECT_EQ(panel->Tag, 0);
        page->GetItem(index)->selected = false;
    }
    EXPECT_FALSE(designer->HasUndoCopy());
    EXPECT_FALSE(designer->Modified());
    ASSERT_EQ(page->ItemCount(), before->ItemCount());
    // The parameters are compared item by item, because a value written back could change an item
    // without raising the modified flag.
    for (int i = 0; i < page->ItemCount(); ++i) {
        EXPECT_EQ(page->GetItem(i)->params, before->GetItem(i)->params);
        EXPECT_EQ(page->GetItem(i)->params2, before->GetItem(i)->params2);
    }
    EXPECT_EQ(page->title, before->title);
    EXPECT_EQ(page->background, before->background);
}

// The state changes are passed to the panel by direct calls, so the test needs no second program
// to switch to.
TEST_F(CtrlPanelTest, ApplicationSwitchHidesAndShowsThePanelAndItsFloatingWindows)
{
    OpenPage(nullptr);
    TCtrlPanel* panel = Panel();
    tMyCustomDocForm* item = panel->FloatingWindow(panel->pnlMediaPos);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(item->isVisible());

    panel->ApplicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(item->isVisible());
    // The field itself takes the new text while the panel is hidden, but the page must keep its
    // old title.
    PagePanel()->PName->setText(QStringLiteral("Meanwhile"));
    EXPECT_EQ(page->title, "Designed") << "no handler writes while another program is in front";
    // Leaves the dock monitor time to run while the window is hidden. Without the wait, the
    // floating check would pass before the monitor had a chance to dock anything.
    QTest::qWait(450);
    EXPECT_TRUE(panel->IsFloating(panel->pnlMediaPos)) << "the dock monitor leaves hidden windows alone meanwhile";
    panel->ApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(item->isVisible());
    // The same edit as before now reaches the page, which shows that the handlers were let go
    // along with the windows.
    PagePanel()->PName->setText(QStringLiteral("Back"));
    EXPECT_EQ(page->title, "Back");

    // While the designer is minimised nothing is hidden or shown; restoring acts as coming back.
    panel->ApplicationMinimised(true);
    // With the minimised flag set, going inactive must not suspend the panel, so it stays visible
    // and is not busy.
    panel->ApplicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->Busy());
    panel->ApplicationMinimised(false);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->Busy());
}

// The fill that arrives late must not upset the hiding done by the switch: coming back has to show
// the panel and its floating window and leave nothing busy.
TEST_F(CtrlPanelTest, AChangeJustBeforeASwitchToAnotherProgramDoesNotKeepThePanelHidden)
{
    // Each change has the designer rebuild the items (which fills the panel again) 500 ms later,
    // by then while another program is in front.
    Picture(QStringLiteral("pic.png"), QSize(64, 48), Qt::blue);
    struct Case {
        const char* name;
        int item;
        // Starts the delayed work; it is run just before the switch, with no event processing by
        // the test in between.
        std::function<void(TCtrlPanel*)> change;
    };
    // The text item starts at x 10, so setting 77 is a real change and not a repeat that the
    // control would ignore.
    const Case cases[] = {
        {"a position typed (delayed update)", 0,
         [](TCtrlPanel* panel) { static_cast<TItemPanel*>(panel->pnlMediaPos)->X->setValue(77); }},
        {"a picture repainted in place", 1, [](TCtrlPanel* panel) { panel->RepaintInPlace(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, so nothing still pending from the first can satisfy the wait
        // in the second.
        OpenPage([](tVorlaneProduct& p) {
            p.AddItem(Item(itText, QStringLiteral("Hello"), QRect(10, 10, 200, 50)));
            p.AddItem(Item(itMedia, QStringLiteral("pic.png"), QRect(10, 100, 64, 48)));
        });
        CountItemsChanged();
        Select({c.item});
        tMyCustomDocForm* floating = panel->FloatingWindow(panel->pnlMediaPos);
        ASSERT_NE(floating, nullptr);
        // Taken after the selection and the floating window are set up, so only a fill that
        // follows the change counts.
        const int fills = panel->FillCount();
        c.change(panel);
        panel->ApplicationStateChanged(Qt::ApplicationInactive);
        ASSERT_FALSE(panel->isVisible());
        // Both have to be seen: the designer's rebuild and the panel's fill after it. The limit of
        // 1500 ms leaves room beyond the 500 ms delay.
        ASSERT_TRUE(testsupport::WaitUnderLoad([&] { return itemsChanged > 0 && panel->FillCount() > fills; }, 1500))
            << "the rebuild and the fill ran while hidden";
        panel->ApplicationStateChanged(Qt::ApplicationActive);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(floating->isVisible());
        EXPECT_FALSE(panel->Busy());
    }
}

// A suspension lasts as long as its object. Only the end of the outermost one may show the panel
// again, otherwise a dialog opened from another dialog would bring the panel up too early.
TEST_F(CtrlPanelTest, SuspensionAroundADialogNestsAndResumesOnlyWhatItSuspended)
{
    OpenPage(nullptr);
    TCtrlPanel* panel = Panel();
    {
        TCtrlPanel::tSuspension outer(*panel);
        EXPECT_FALSE(panel->isVisible());
        {
            TCtrlPanel::tSuspension inner(*panel);
        }
        EXPECT_FALSE(panel->isVisible()) << "the inner dialog's end does not show the panel";
        EXPECT_TRUE(panel->Suspended());
    }
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->Suspended());
    // The dock monitor has to be running again too, not just the window visible.
    EXPECT_TRUE(panel->DockMonitor()->isActive());
}

TEST_F(CtrlPanelTest, KeysAndButtonsReachTheDesigner)
{
    OpenPage(nullptr);
    TCtrlPanel* panel = Panel();
    // The typed X goes to the end of the title, and the edit also leaves the undo copy that Ctrl+Z
    // needs below.
    QTest::keyClicks(PagePanel()->PName, QStringLiteral("X"));
    ASSERT_EQ(page->title, "DesignedX");
    ASSERT_TRUE(designer->HasUndoCopy());
    // Ctrl+Z in the panel is the designer's undo (a posted message). The panel's keys work while
    // one of its windows is the active one.
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    // (A text field keeps Ctrl+Z for its own text.)
    panel->PageControl->tabBar()->setFocus();
    int undos = 0;
    // Counting clicks shows that the key goes through the undo button, and that one key press
    // gives one click.
    QObject::connect(panel->UnDo, &TVorlaneButton::clicked, [&] { ++undos; });
    // Through the window, as the window system delivers keys.
    QTest::keyClick(panel->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 1) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // The undo is carried out when the posted message is handled, so the title changes only once
    // events have run.
    EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return page->title == "Designed"; }, 1000)) << page->title.toStdString();

    int previews = 0;
    TPagePanel::ShowPreview = [&](int, const QString&) { ++previews; };
    QTest::keyClick(panel, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(previews, 1);
    // The same keys work in a floating panel's window.
    tMyCustomDocForm* media = panel->FloatingWindow(panel->pnlMedia);
    ASSERT_NE(media, nullptr);
    media->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(media));
    // The count goes from 1 to 2, so the key in the floating window opens one preview and not one
    // for each window.
    QTest::keyClick(media, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(previews, 2);

    struct Case {
        TToolbarButton* button;
        const char* icon;
    };
    for (const Case& c : {Case{panel->B1, "TOOLBAR_CURSOR"}, Case{panel->UnDo, "TOOLBAR_UNDO"},
                          Case{panel->OkSave, "TOOLBAR_BTNSAVE"}, Case{panel->btnSnapToGuides, "TOOLBAR_SNAPGUIDES"}}) {
        EXPECT_EQ(c.button->objectName(), c.icon);
        // Its pictogram stands on the resting face: many pixels are not the face's colour.
        const QImage face = c.button->StateStrip().copy(0, 0, c.button->width(), c.button->height());
        // Counts the fully opaque pixels that differ from the resting grey-blue. Partly
        // transparent pixels are left out, so a soft edge alone cannot pass for a pictogram.
        int drawn = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                drawn += face.pixelColor(x, y).alpha() == 255 && face.pixelColor(x, y) != QColor(236, 240, 246);
        EXPECT_GT(drawn, 40) << c.icon;
    }
    EXPECT_EQ(panel->imgHead->toolTip(), "Double-Click here to re-dock all tabs");
    // The tools stay down one at a time.
    panel->B3->click();
    EXPECT_EQ(panel->ActiveTool(), 2);
    panel->B2->click();
    EXPECT_FALSE(panel->B3->isChecked());
    EXPECT_EQ(panel->ActiveTool(), 1);
}

// The exception must not leave RunGuarded. Its text has to reach both the message box, together
// with the name of the step, and the log file.
TEST_F(CtrlPanelTest, AFailingHandlerIsLoggedAndShown)
{
    OpenPage(nullptr);
    // Has to exist before the failing step, because the message box would otherwise wait for a
    // user.
    testsupport::MessageBoxAnswerer answers;
    // An old log could already hold the same words and let the last check pass by itself.
    QFile::remove(EditorLogFile());
    Panel()->RunGuarded("test step", [] { throw std::runtime_error("disk on fire"); });
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].text, "The tool panel could not complete \"test step\": disk on fire");
    EXPECT_EQ(answers.Asked()[0].caption, "Error");
    QFile log(EditorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("disk on fire"));
}

// Follows the custom colours from the settings to the button, on to Qt's colour dialog and back to
// the settings.
TEST_F(CtrlPanelTest, ColourButtonsShareTheCustomColours)
{
    // A COLORREF keeps red in its lowest byte, so 0000FF is pure red and 00FF00 green. The entry
    // without a name and value is skipped, so three lines give two colours.
    EditorSettings().customcols = {QStringLiteral("ColorA=0000FF"), QStringLiteral("ColorB=00FF00"), QStringLiteral("broken")};
    EXPECT_EQ(ParseUserColours(EditorSettings().customcols), (QList<platform::COLORREF>{0xFF, 0xFF00}));
    OpenPage([](tVorlaneProduct& p) { p.background = QStringLiteral("colour:0"); });
    TColourButton* button = PagePanel()->BGColor;
    // The button's colours are read after its menu has been opened, with events processed so that
    // the popup is up.
    button->menu()->popup(QPoint(0, 0));
    QApplication::processEvents();
    EXPECT_EQ(ParseUserColours(button->UserColours), (QList<platform::COLORREF>{0xFF, 0xFF00}));
    button->menu()->close();

    // The face opens the colour dialog with the shared colours, and keeps what it ends with.
    testsupport::WhenModalOpens([](QWidget* modal) {
        // Runs while the click below is held up by the modal dialog, so it has to be registered
        // before that click.
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 0, 0));
        EXPECT_EQ(QColorDialog::customColor(1), QColor(0, 255, 0));
        // Fills the third slot, after the two colours from the settings. It has to come back as
        // the third entry, ColorC.
        QColorDialog::setCustomColor(2, QColor(1, 2, 3));
        dialog->setCurrentColor(QColor(0, 0, 255));
        dialog->accept();
    });
    button->click();
    EXPECT_EQ(platform::ColorRefToQColor(button->Colour()), QColor(0, 0, 255));
    // Blue sits in the highest byte of a COLORREF: 0xFF0000 is 16711680 in decimal.
    EXPECT_EQ(page->background, "colour:16711680");
    const QList<platform::COLORREF> kept = ParseUserColours(EditorSettings().customcols);
    // The list may hold more than three entries, but index 2 must exist before it is read.
    ASSERT_GE(kept.size(), 3);
    // Red 1, green 2 and blue 3 give 0x030201, as red is the lowest byte.
    EXPECT_EQ(kept[2], 0x030201u);
    EXPECT_EQ(EditorSettings().customcols.value(2), "ColorC=030201");
}

}  // namespace

namespace {

// Sends hover and key events straight to their targets, so the tests do not depend on where the
// real pointer is or which window has the focus.
class ToolBarTest : public ToolPanelTest {
protected:
    // sendEvent delivers before it returns, so the hover has started when this comes back.
    static void Enter(QWidget* w)
    {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &e);
    }
    static void Leave(QWidget* w)
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
    // The keys go to the designer and not to the panel, because the tool bar's shortcuts must also
    // work while the user is on the page.
    void Key(int key, Qt::KeyboardModifiers mods)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(designer.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(designer.get(), &release);
    }
};

TEST_F(ToolBarTest, ButtonsFadeInUnderThePointerOverAQuarterSecondAndOutOverHalfASecond)
{
    OpenPage(nullptr);
    TVorlaneButtonAnimationManager* manager = panel->ButtonAnimation();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->MaxAlphaValue, 192);
    EXPECT_FALSE(manager->FlashEnabled) << "no light sweeps across the tool bar";
    qint64 now = 100000;
    // The manager reads the time through this reference, so setting now moves the fade to an exact
    // moment without any sleeping.
    manager->SetClock([&] { return now; });
    // The resting face is a calm grey-blue and the face under the pointer a warm yellow; the probe
    // lies on the face's left edge, clear of every pictogram and caption.
    const QColor rest(236, 240, 246), hot(255, 233, 168);
    // Gives the colour expected at a share of the fade, channel by channel. At 0.5 red is 245.5,
    // rounded to 246, green 236.5, rounded to 237, and blue 207.
    auto blend = [&](double hotShare) {
        auto mix = [&](int a, int b) { return int(std::lround(a + (b - a) * hotShare)); };
        return QColor(mix(rest.red(), hot.red()), mix(rest.green(), hot.green()), mix(rest.blue(), hot.blue()));
    };
    // Allows a difference of 3 in each channel, so rounding in the drawing does not fail the test.
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
    };
    for (TToolbarButton* button : {panel->Tofront, panel->btnShowGrid, panel->OkSave}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // A toggle that is down would not show the resting face that the probe expects.
        button->setChecked(false);
        const QPoint probe(2, button->height() / 2);
        const QImage before = button->grab().toImage();
        ASSERT_TRUE(near(before.pixelColor(probe), rest)) << before.pixelColor(probe).name().toStdString();

        struct Step {
            int ms;
            double hotShare;
        };
        const qint64 entered = now;
        Enter(button);
        // Fading in takes 250 ms at an even rate: 50 ms gives 0.2 and 125 ms gives 0.5. At 400 ms
        // the share must still be 1.0 and not run past it.
        for (const Step& s : {Step{0, 0.0}, Step{50, 0.2}, Step{125, 0.5}, Step{200, 0.8}, Step{250, 1.0}, Step{400, 1.0}}) {
            now = entered + s.ms;
            const QColor seen = button->grab().toImage().pixelColor(probe);
            EXPECT_TRUE(near(seen, blend(s.hotShare))) << "in, " << s.ms << " ms: " << seen.name().toStdString();
        }
        // The fade out is timed from here, 400 ms after entering, when the hot face is fully in.
        const qint64 left = now;
        Leave(button);
        // Fading out takes 500 ms, so 100 ms leaves 0.8 and 250 ms leaves 0.5. The step at 800 ms
        // checks that it stays at rest.
        for (const Step& s : {Step{0, 1.0}, Step{100, 0.8}, Step{250, 0.5}, Step{400, 0.2}, Step{500, 0.0}, Step{800, 0.0}}) {
            now = left + s.ms;
            const QColor seen = button->grab().toImage().pixelColor(probe);
            EXPECT_TRUE(near(seen, blend(s.hotShare))) << "out, " << s.ms << " ms: " << seen.name().toStdString();
        }
        EXPECT_FALSE(manager->IsFading(button));
        // Nothing of the hot face stays behind: the button looks as before, pixel for pixel.
        EXPECT_EQ(button->grab().toImage(), before);
    }
}

// Each toggle is flipped by a click and flipped back by its key, so it ends as it began and the
// next case starts from the same states.
TEST_F(ToolBarTest, ViewTogglesFlipByClickAndKeyAndTellTheDesignerAboutRulersGuidesAndGrid)
{
    OpenPage(nullptr);
    int told = 0;
    // Stands in for the designer's window and counts the view messages; other messages are
    // ignored.
    win::MessageWindow listener(QStringLiteral("TViewListener"), QString(), true,
                                [&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) -> win::LRESULT {
                                    told += msg == designer_messages::kViewOptions;
                                    return 0;
                                });
    // Kept so that the real designer can be put back for the last part.
    const win::HWND designerWindow = panel->DesignerWindow;
    panel->DesignerWindow = listener.Handle();
    struct Case {
        const char* name;
        TToolbarButton* button;
        int key;
        Qt::KeyboardModifiers mods;
        bool tells;
    };
    // With Shift held, a key arrives as its shifted character, so the two snap cases use the tilde
    // and the colon together with both modifiers.
    const Case cases[] = {
        {"rulers", panel->btnToggleRulers, Qt::Key_R, Qt::ControlModifier, true},
        {"guides", panel->btnShowGuides, Qt::Key_Semicolon, Qt::ControlModifier, true},
        {"grid", panel->btnShowGrid, Qt::Key_QuoteLeft, Qt::ControlModifier, true},
        {"snap to grid", panel->btnsnapgrid, Qt::Key_AsciiTilde, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"snap to guides", panel->btnSnapToGuides, Qt::Key_Colon, Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    auto states = [&] {
        QList<bool> all;
        for (const Case& c : cases)
            all << c.button->isChecked();
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The states of all five are compared, so a toggle that also moved a neighbour would be
        // caught.
        QList<bool> expected = states();
        const int index = int(&c - cases);
        told = 0;
        QTest::mouseClick(c.button, Qt::LeftButton, {}, QPoint(5, 5));
        expected[index] = !expected[index];
        EXPECT_EQ(states(), expected) << "only this toggle flips";
        // For the two snap toggles the count is already 0, so this returns at once. A message that
        // came late would be caught by the check after the 50 ms pause.
        EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return told == (c.tells ? 1 : 0); }, 1000)) << told;
        Key(c.key, c.mods);
        expected[index] = !expected[index];
        EXPECT_EQ(states(), expected);
        QTest::qWait(50);
        // One message for the click and one for the key, or none at all for the snap toggles.
        EXPECT_EQ(told, c.tells ? 2 : 0);
    }

    // The designer itself shows and hides its rulers on the message.
    panel->DesignerWindow = designerWindow;
    QWidget* ruler = designer->RulerTopWidget();
    // The starting state is read and not assumed, so the test holds whether the rulers begin shown
    // or hidden.
    const bool shown = ruler->isVisible();
    panel->btnToggleRulers->click();
    EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return ruler->isVisible() != shown; }, 1000));
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return ruler->isVisible() == shown; }, 1000));
}

// The tools work as one exclusive group: pressing one releases the others, and clicking the one
// that is down does not release it.
TEST_F(ToolBarTest, OneToolIsDownAtATimeAndStaysDownWhenClickedAgain)
{
    OpenPage(nullptr);
    const QList<TToolbarButton*> tools{panel->B1, panel->B2, panel->B3, panel->BVLN, panel->BAddShape};
    // The value ActiveTool should give for each button in the list. The last three share 2, so
    // only their checked states tell them apart.
    const int active[] = {0, 1, 2, 2, 2};
    // The second round starts with the last tool down, so the step from the end of the list back
    // to the first is covered too.
    for (int twice = 0; twice < 2; ++twice) {
        for (int i = 0; i < tools.size(); ++i) {
            QTest::mouseClick(tools[i], Qt::LeftButton, {}, QPoint(5, 5));
            for (int j = 0; j < tools.size(); ++j)
                EXPECT_EQ(tools[j]->isChecked(), i == j) << i << " " << j;
            EXPECT_EQ(panel->ActiveTool(), active[i]);
        }
    }
    // This tool is still down from the loop, so the click is a true second click on the same
    // button.
    QTest::mouseClick(panel->BAddShape, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(panel->BAddShape->isChecked());
    // The view toggles are groups of their own: a tool leaves them as they are.
    const bool grid = panel->btnShowGrid->isChecked();
    // Picks the tool by a direct call, which must release the other tool just as a mouse click
    // does.
    panel->ClickTool(panel->B1);
    EXPECT_EQ(panel->btnShowGrid->isChecked(), grid);
    EXPECT_TRUE(panel->B1->isChecked());
    EXPECT_FALSE(panel->BAddShape->isChecked());
}

}  // namespace
