// The Page panel on real pages: filling, writing back, the page ID check and proposal, OK and
// the preview's round trip through the database.
#include "editor/designer/toolpanel/testdata/ToolPanelFixture.h"

#include "editor/designer/controls/ColourButton.h"
#include "editor/designer/toolpanel/panels/ItemPanel.h"
#include "platform/imaging/ColorRef.h"
#include "core/controls/devices/SerialBarcode.h"
#include "editor/pages/GetPageID.h"
#include "platform/gui/MessageBox.h"
#include "plugins/slidane/myTransitions.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/WaitUntil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Drives the Page panel's own widgets and commands as a user would, then compares the page object
// in memory, and where it matters the database rows, with what should have happened. A test opens
// a page through the fixture, fetches the panel, changes fields and reads the result back. The
// designer works on the page through a plain pointer and the page outlives it, so tests can
// destroy the designer first and then look at what the closing panel wrote. Loops over cases
// destroy the designer at the end of a round so that the next page starts with a fresh panel.
class PagePanelTest : public ToolPanelTest {};

// The page keeps wallpaper and colour in one string: the word "colour:" in any case plus a number,
// or else a file name. The panel splits that string over two controls, and this test follows it in
// both directions.
TEST_F(PagePanelTest, BackgroundReadsAsWallpaperOrColourAndAnEmptyWallpaperWritesTheColour)
{
    struct Case {
        const char* background;
        const char* field;  // what the wallpaper field shows
        QRgb colour;        // the colour button (only for colour backgrounds)
    };
    // The number holds red in its lowest byte: 255 is 0x0000FF and reads as red, 65280 is 0x00FF00
    // and green, 16711680 is 0xFF0000 and blue. Text that is no number reads as 0, which is black.
    const Case cases[] = {
        {"colour:255", "", qRgb(255, 0, 0)},
        {"Colour:65280", "", qRgb(0, 255, 0)},
        {"COLOUR:16711680", "", qRgb(0, 0, 255)},
        {"colour:banana", "", qRgb(0, 0, 0)},
        {"beach.jpg", "beach.jpg", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background);
        OpenPage([&](tVorlaneProduct& p) { p.background = c.background; });
        TPagePanel* panel = PagePanel();
        EXPECT_EQ(panel->PageBG->text(), c.field);
        // An empty expected field marks the colour cases. For beach.jpg the colour in the table is
        // a filler and is not compared.
        if (QString(c.field).isEmpty()) {
            EXPECT_EQ(platform::ColorRefToQColor(panel->BGColor->Colour()).rgb(), c.colour);
        }
        // The string must survive filling letter for letter. "Colour:65280" may not come back in
        // another spelling, and "colour:banana" may not turn into a number just because the page
        // was shown.
        EXPECT_EQ(page->background, c.background);
        EXPECT_FALSE(designer->Modified()) << "showing the page changed it";
        designer.reset();
    }

    // Typing a file name and deleting it again gives the colour back.
    OpenPage([](tVorlaneProduct& p) { p.background = QStringLiteral("colour:255"); });
    TPagePanel* panel = PagePanel();
    // Key clicks arrive one character at a time, so the page's background follows each partial
    // name until it reads "sky.png". The colour button keeps 255 meanwhile, which is what clearing
    // the field falls back on.
    QTest::keyClicks(panel->PageBG, QStringLiteral("sky.png"));
    EXPECT_EQ(page->background, "sky.png");
    panel->PageBG->clear();
    EXPECT_EQ(page->background, "colour:255");
    EXPECT_TRUE(designer->HasUndoCopy());

    // A colour picked in the drop-down empties the wallpaper and becomes the background.
    panel->PageBG->setText(QStringLiteral("sky.png"));
    // Blue becomes 0xFF0000 in the stored form, hence 16711680. Emptying the wallpaper field as
    // part of the pick must not bring back the earlier colour 255.
    panel->BGColor->PickColour(platform::QColorToColorRef(QColor(0, 0, 255)));
    EXPECT_EQ(panel->PageBG->text(), "");
    EXPECT_EQ(page->background, "colour:16711680");
}

// One number carries both the choice and the seconds: -1 is endless, 0 lasts until the media ends,
// and a positive value is a time in seconds.
TEST_F(PagePanelTest, PageTimeSelectsItsEntryAndTheListWritesTheTime)
{
    struct Case {
        int time;
        int entry;
        bool secondsEnabled;
    };
    for (const Case& c : {Case{-1, TPagePanel::kInfinite, false}, Case{0, TPagePanel::kUntilMediaEnds, false},
                          Case{45, TPagePanel::kSeconds, true}}) {
        SCOPED_TRACE(c.time);
        OpenPage([&](tVorlaneProduct& p) { p.time = c.time; });
        TPagePanel* panel = PagePanel();
        EXPECT_EQ(panel->cboTime->currentIndex(), c.entry);
        EXPECT_EQ(panel->TimeSec->isEnabled(), c.secondsEnabled);
        EXPECT_EQ(panel->lblSec->isEnabled(), c.secondsEnabled);
        // For -1 and 0 the seconds box has no value that belongs to the page, so only a positive
        // time is compared.
        if (c.time > 0) {
            EXPECT_EQ(panel->TimeSec->value(), c.time);
        }
        designer.reset();
    }

    OpenPage([](tVorlaneProduct& p) { p.time = 0; });
    TPagePanel* panel = PagePanel();
    panel->TimeSec->setValue(12);  // not while "Until media finishes" is chosen
    EXPECT_EQ(page->time, 0);
    // Choosing the seconds entry takes over the 12 already waiting in the box, although it was not
    // written to the page when it was entered.
    panel->cboTime->setCurrentIndex(TPagePanel::kSeconds);
    EXPECT_EQ(page->time, 12);
    panel->TimeSec->setValue(20);
    EXPECT_EQ(page->time, 20);
    panel->cboTime->setCurrentIndex(TPagePanel::kInfinite);
    EXPECT_EQ(page->time, -1);
    EXPECT_FALSE(panel->TimeSec->isEnabled());
}

TEST_F(PagePanelTest, TransitionIsTakenModuloTheNamesAndAShortTimeTakesTheProjectDefault)
{
    const int names = int(slidane::TransitionNames().size());
    // The cases below are worked out for 55 names, so a different count stops the test here
    // instead of failing in the loop with puzzling numbers.
    ASSERT_EQ(names, 55);
    struct Case {
        int transin, entry;
        int transtime, shownTime;
    };
    // 57 modulo 55 selects entry 2 and 110 modulo 55 selects entry 0, while 54 is the last valid
    // entry and stays. The times 4 and 5 sit on either side of the limit: 4 is replaced by 1500
    // and 5 is kept.
    for (const Case& c : {Case{57, 2, 3, 1500}, Case{3, 3, 4, 1500}, Case{110, 0, 5, 5}, Case{54, 54, 2000, 2000}}) {
        SCOPED_TRACE(c.transin);
        OpenPage([&](tVorlaneProduct& p) {
            p.transin = c.transin;
            p.transtime = c.transtime;
        });
        TPagePanel* panel = PagePanel();
        EXPECT_EQ(panel->ShowEffect->currentIndex(), c.entry);
        EXPECT_EQ(panel->spTransTime->value(), c.shownTime);
        // A time the player would not run is replaced in the page at once.
        EXPECT_EQ(page->transtime, c.shownTime);
        designer.reset();
    }
}

TEST_F(PagePanelTest, ChangesWriteThePageWithAnUndoSnapshotButTimeoutSettingsTakeNone)
{
    // The starting values give the later steps something to change: with timeout action 0 the
    // target field begins disabled, and with remote editing on, one click turns it off.
    OpenPage([](tVorlaneProduct& p) {
        p.SetTimeoutAction(0);
        p.aireditorenable = true;
    });
    TPagePanel* panel = PagePanel();
    EXPECT_FALSE(panel->OnTimeoutText->isEnabled());
    panel->cbTimeout->setCurrentIndex(2);
    EXPECT_TRUE(panel->OnTimeoutText->isEnabled());
    EXPECT_TRUE(panel->spdTimeoutPage->isEnabled());
    panel->OnTimeoutText->setText(QStringLiteral("next"));
    EXPECT_EQ(page->GetTimeoutAction(), 2);
    EXPECT_EQ(page->GetTimeoutTarget(), "next");
    // This has to be checked before the name is edited, because that edit takes a snapshot and
    // would hide one taken by the timeout settings.
    EXPECT_FALSE(designer->HasUndoCopy()) << "timeout settings take no snapshot";

    QTest::keyClicks(panel->PName, QStringLiteral(" Two"));
    EXPECT_EQ(page->title, "Designed Two");
    EXPECT_TRUE(designer->HasUndoCopy());
    panel->AirEdit->click();
    EXPECT_FALSE(page->aireditorenable);
    panel->cbxIgnoreErrors->click();
    EXPECT_TRUE(page->GetPageErrors());
    panel->ShowEffect->setCurrentIndex(7);
    EXPECT_EQ(page->transin, 7);
    panel->spTransTime->setValue(2500);
    EXPECT_EQ(page->transtime, 2500);
    // The notes are cut when they reach the page: of 300 characters the first 255 are kept.
    panel->PInfo->setPlainText(QString(300, u'n'));
    EXPECT_EQ(page->info.size(), 255);
}

// Covers an ID used in the same project, one used only in another project, the page's own current
// ID and an unused one. Only the first is refused, and the page then keeps "designed".
TEST_F(PagePanelTest, PageIdIsCheckedAgainstThePagesOfTheSameProjectOnly)
{
    auto* otherProject = AddProjectWithPages(QStringLiteral("Other Project"), {"ELSEWHERE"});
    ASSERT_NE(otherProject, nullptr);
    StoreOtherPage(QStringLiteral("TAKEN"), project->id);
    struct Case {
        const char* typed;
        bool refused;
    };
    for (const Case& c : {Case{"TAKEN", true}, Case{"ELSEWHERE", false}, Case{"designed", false},
                          Case{"FRESH", false}}) {
        SCOPED_TRACE(c.typed);
        OpenPage(nullptr);
        TPagePanel* panel = PagePanel();
        // Created anew in each round, so the number of questions counted below belongs to this
        // case alone.
        testsupport::MessageBoxAnswerer answers;
        // Setting the text does not store the ID. The check is what moves it into the page, so it
        // is called explicitly here.
        panel->BCode->setText(c.typed);
        panel->BCodeChange();
        EXPECT_EQ(panel->DuplicateFound(), c.refused);
        EXPECT_EQ(page->pageId, c.refused ? QStringLiteral("designed") : QString(c.typed));
        ASSERT_EQ(answers.Asked().size(), c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(answers.Asked()[0].text, "This Page ID is already in use.  Please enter a different Page ID");
        }
        designer.reset();
        // Removes the row of this round's page. Left behind, it could count as another page with
        // the ID "designed" when that case comes up.
        ASSERT_TRUE(Exec(QStringLiteral("delete from products where title=\"Designed\"")));
    }
}

// The proposal is the file name without folder and without its last four characters, cut to 12
// characters, plus an underscore and the first free number. An image is preferred to a plug-in
// listed before it, a plug-in is used when there is nothing else, and "page" stands in when there
// is no media.
TEST_F(PagePanelTest, ProposalTakesTheFirstMediaFileAndTheFirstFreeNumber)
{
    struct Case {
        const char* name;
        QStringList files;  // media items in list order
        QStringList taken;  // page IDs already used (any project)
        const char* proposal;
    };
    // "Summer Sale Banner" cut to 12 characters ends in a space, which stays: "Summer Sale _1".
    // Dropping four characters from "movie.mpeg" leaves the dot, so the result is "movie._1",
    // whereas "dog.png" gives "dog_1".
    const Case cases[] = {
        {"image", {"Summer Sale Banner.jpg"}, {}, "Summer Sale _1"},
        {"image taken", {"Summer Sale Banner.jpg"}, {"Summer Sale _1"}, "Summer Sale _2"},
        {"no media", {}, {}, "page_1"},
        {"no media taken", {}, {"page_1", "page_2"}, "page_3"},
        {"plug-in then image", {"Clock.vln", "dog.png"}, {}, "dog_1"},
        {"only a plug-in", {"Clock.vln"}, {}, "Clock_1"},
        {"long extension", {"movie.mpeg"}, {}, "movie._1"},
        {"in a folder", {"Sub\\Folder\\Autumn Leaves Poster.png"}, {}, "Autumn Leave_1"},
    };
    // The taken IDs are stored in a different project on purpose. A proposal has to be free
    // everywhere, while the check of a typed ID looks only at the page's own project.
    auto* elsewhere = AddProjectWithPages(QStringLiteral("Elsewhere"), {});
    ASSERT_NE(elsewhere, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears other pages from the round before, so that the IDs in use are the ones this case
        // lists.
        ASSERT_TRUE(Exec(QStringLiteral("delete from products where title=\"Other\"")));
        for (const QString& id : c.taken)
            StoreOtherPage(id, elsewhere->id);
        OpenPage([&](tVorlaneProduct& p) {
            p.pageId.clear();
            for (const QString& file : c.files)
                p.AddItem(Item(itMedia, file, QRect(0, 0, 10, 10)));
        });
        EXPECT_EQ(PagePanel()->SuggestPageId(), c.proposal);
        designer.reset();
    }
}

TEST_F(PagePanelTest, OkAsksForAMissingPageIdWithTheProposalAndClosesTheDesigner)
{
    // Another page of the project without an ID: no ID is no one's, and no duplicate.
    StoreOtherPage(QString(), project->id);
    testsupport::MessageBoxAnswerer answers;
    OpenPage([](tVorlaneProduct& p) {
        p.pageId.clear();
        p.background = QStringLiteral("colour:255");
    });
    TPagePanel* panel = PagePanel();
    QString preset;
    // Must be set up before OK is clicked: the click does not return until the modal dialog is
    // closed, so only this callback can fill it in. The proposed text is copied out first, before
    // it is overwritten, and compared afterwards.
    testsupport::WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmGetPageID*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Page Designer");
        preset = dialog->edPageID->text();
        dialog->edPageID->setText(QStringLiteral("CHOSEN"));
        dialog->btnOk->click();
    });
    Panel()->OkSave->click();
    EXPECT_EQ(preset, "page_1");
    EXPECT_EQ(panel->BCode->text(), "CHOSEN");
    EXPECT_EQ(page->pageId, "CHOSEN");
    // The designer may close after the click has returned, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return !designer->isVisible(); }, 2000));
    EXPECT_EQ(designer->ModalResult(), TProductEditor::kModalOk);
    EXPECT_TRUE(answers.Asked().isEmpty()) << "no ID is in use by another page";
}

// An edit undone leaves the field as the page is; OK then saves the page as it is, and nothing
// written when the panel closes after the save changes it again.
TEST_F(PagePanelTest, AnUndoneEditLeavesTheFieldsAndTheSavedPageAsTheyWere)
{
    testsupport::MessageBoxAnswerer answers;
    OpenPage(nullptr);
    TPagePanel* panel = PagePanel();
    int saves = 0;
    // Replaces the designer's saving with a plain save of the page, so that the number of saves
    // can be counted and no other question comes up.
    designer->SaveChanges = [&](QWidget*) {
        ++saves;
        return page->Save();
    };
    // Typing makes one change per key, each with its own undo step. After "X" and "Note", one undo
    // therefore removes just the last letter and leaves "Not", with the name still "DesignedX".
    QTest::keyClicks(panel->PName, QStringLiteral("X"));
    QTest::keyClicks(panel->PInfo, QStringLiteral("Note"));
    EXPECT_EQ(page->title, "DesignedX");
    Panel()->UnDo->click();
    // Lets pending events run before the page and the field are compared, so the panel has had its
    // chance to show the restored page.
    QApplication::processEvents();
    EXPECT_EQ(page->title, "DesignedX") << "one undo takes back the last change, the note";
    EXPECT_EQ(page->info, "Not");
    EXPECT_EQ(panel->PInfo->toPlainText(), "Not") << "the field shows what the page holds";
    Panel()->OkSave->click();
    ASSERT_TRUE(testsupport::WaitUnderLoad([&] { return !designer->isVisible(); }, 2000));
    EXPECT_EQ(designer->ModalResult(), TProductEditor::kModalOk);
    EXPECT_EQ(saves, 1);
    // Reads the row itself: the page in memory being right would not show that the save wrote the
    // same values.
    EXPECT_EQ(Column(QStringLiteral("select title from products where id=") + QString::number(page->id)),
              QStringList{"DesignedX"});
    EXPECT_EQ(Column(QStringLiteral("select info from products where id=") + QString::number(page->id)), QStringList{"Not"});

    // The same with the name: undone, shown, saved and kept.
    designer.reset();
    // Empties the table so that the first half's page cannot take part in the second half's ID
    // check.
    ASSERT_TRUE(Exec(QStringLiteral("delete from products")));
    OpenPage(nullptr);
    panel = PagePanel();
    designer->SaveChanges = [&](QWidget*) { return page->Save(); };
    QTest::keyClicks(panel->PName, QStringLiteral("X"));
    Panel()->UnDo->click();
    QApplication::processEvents();
    EXPECT_EQ(page->title, "Designed");
    EXPECT_EQ(panel->PName->text(), "Designed");
    Panel()->OkSave->click();
    ASSERT_TRUE(testsupport::WaitUnderLoad([&] { return !designer->isVisible(); }, 2000));
    const int row = page->id;
    // Destroying the designer closes the panel, which writes its fields into the page one last
    // time. A field still holding "DesignedX" would show up in the title checked next.
    designer.reset();
    EXPECT_EQ(page->title, "Designed") << "closing the panel wrote no stale field into the page";
    EXPECT_EQ(Column(QStringLiteral("select title from products where id=") + QString::number(row)), QStringList{"Designed"});
    EXPECT_TRUE(answers.Asked().isEmpty());
}

TEST_F(PagePanelTest, OkWithADuplicatePageIdStaysOpen)
{
    StoreOtherPage(QStringLiteral("TAKEN"), project->id);
    OpenPage(nullptr);
    testsupport::MessageBoxAnswerer answers;
    PagePanel()->BCode->setText(QStringLiteral("TAKEN"));
    Panel()->OkSave->click();
    // Gives a delayed close time to happen; without the wait the designer would look open even if
    // it were about to close.
    QTest::qWait(50);
    EXPECT_TRUE(designer->isVisible());
    EXPECT_TRUE(Panel()->isVisible());
    EXPECT_EQ(page->pageId, "designed");
    // One message, not two: leaving the field and pressing OK must not both complain about the
    // same ID.
    ASSERT_EQ(answers.Asked().size(), 1);
}

// Preview has to store the edited page so that the player can read it, and then undo that. A new
// page must leave no rows behind, and a stored one must get its earlier row and items back, while
// the page in memory keeps the edits in both cases.
TEST_F(PagePanelTest, PreviewLeavesTheDatabaseAsItWas)
{
    struct Case {
        const char* name;
        bool stored;
    };
    for (const Case& c : {Case{"new page", false}, Case{"stored page", true}}) {
        SCOPED_TRACE(c.name);
        OpenPage([](tVorlaneProduct& p) { p.AddItem(Item(itText, QStringLiteral("Hello"), QRect(10, 10, 200, 50))); }, c.stored);
        const int storedRow = c.stored ? page->id : 0;
        // The designer's edits since the page was stored.
        QTest::keyClicks(PagePanel()->PName, QStringLiteral(" Edited"));
        // Added straight to the page object, so this second item exists in memory only and the
        // stored row still has one.
        page->AddItem(Item(itText, QStringLiteral("Second"), QRect(10, 80, 200, 50)));

        QStringList seen;
        // Takes the player's place and queries the database during the preview, the only time the
        // edited rows are there. The results are kept in a list and compared after the click
        // returns.
        TPagePanel::ShowPreview = [&](int row, const QString&) {
            seen = Column(QStringLiteral("select title from products where id=") + QString::number(row));
            seen << Column(QStringLiteral("select count(*) from dispitem where prodid=") + QString::number(row));
            EXPECT_FALSE(Panel()->isVisible()) << "the panel is suspended while the player shows";
        };
        Panel()->Preview->click();
        EXPECT_EQ(seen, (QStringList{"Designed Edited", "2"})) << "the player shows the page as edited";
        EXPECT_TRUE(Panel()->isVisible());
        EXPECT_EQ(page->title, "Designed Edited");
        EXPECT_EQ(page->ItemCount(), 2);
        // For a stored page, memory and database now differ on purpose: "Designed Edited" with two
        // items here, "Designed" with one item in the row.
        if (c.stored) {
            EXPECT_FALSE(page->isNew);
            EXPECT_EQ(Column(QStringLiteral("select title from products where id=") + QString::number(storedRow)),
                      QStringList{"Designed"});
            EXPECT_EQ(Column(QStringLiteral("select count(*) from dispitem where prodid=") + QString::number(storedRow)),
                      QStringList{"1"});
        } else {
            // The page must count as new again, or a later save would take it for one that already
            // has a row. The pattern "Designed%" also catches a leftover row under the edited
            // title.
            EXPECT_TRUE(page->isNew);
            EXPECT_EQ(Column(QStringLiteral("select count(*) from products where title like \"Designed%\"")), QStringList{"0"});
            EXPECT_EQ(Column(QStringLiteral("select count(*) from dispitem")), QStringList{"0"});
        }
        designer.reset();
        // Both tables are emptied because the counts above cover whole tables and would include
        // rows of an earlier round.
        ASSERT_TRUE(Exec(QStringLiteral("delete from dispitem")));
        ASSERT_TRUE(Exec(QStringLiteral("delete from products")));
    }
}

// Cancel differs from OK in the result the designer reports, not in whether the fields reach the
// page object: the closing panel still writes them there.
TEST_F(PagePanelTest, CloseWritesTheFieldsAndCancelClosesWithoutOk)
{
    OpenPage(nullptr);
    TPagePanel* panel = PagePanel();
    panel->BCode->setText(QStringLiteral("NEWID"));  // not yet left: not yet stored
    EXPECT_EQ(page->pageId, "designed");
    Panel()->CancelQuit->click();
    EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return !designer->isVisible(); }, 2000));
    EXPECT_EQ(designer->ModalResult(), TProductEditor::kModalCancel);
    // The typed ID is looked for only after the designer is gone, since the write happens when the
    // panel closes.
    designer.reset();
    EXPECT_EQ(page->pageId, "NEWID");
}

TEST_F(PagePanelTest, CancelledPageIdQuestionLeavesTheDesignerUsableAndClosable)
{
    OpenPage([](tVorlaneProduct& p) { p.pageId.clear(); });
    // An edit is needed so that closing the designer asks whether to save; the answer Yes then
    // leads to the question for the missing page ID.
    QTest::keyClicks(PagePanel()->PName, QStringLiteral("!"));
    ASSERT_TRUE(designer->Modified());
    {
        testsupport::MessageBoxAnswerer answers({platform::IDYES});
        // Names the dialog it waits for, because the save question comes up before it and must be
        // left to the answerer.
        testsupport::WhenModalOpens([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); }, 5000, "TfrmGetPageID");
        designer->close();
        QApplication::processEvents();
        EXPECT_EQ(answers.Asked().size(), 1);
    }
    EXPECT_TRUE(designer->isVisible());
    EXPECT_TRUE(Panel()->isVisible());
    // Giving up must also undo the panel's inner state. If it stayed suspended or its tag stayed
    // set, the panel could be visible and yet not usable for the second attempt.
    EXPECT_FALSE(Panel()->Suspended());
    EXPECT_EQ(Panel()->Tag, 0);

    // The question comes again, and this time the page gets its ID and the designer closes.
    testsupport::MessageBoxAnswerer answers({platform::IDYES});
    testsupport::WhenModalOpens(
        [](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmGetPageID*>(modal);
            dialog->edPageID->setText(QStringLiteral("AGAIN"));
            dialog->btnOk->click();
        },
        5000, "TfrmGetPageID");
    // Closing through the window with Yes ends like the OK button, with the OK result and the ID
    // stored.
    designer->close();
    EXPECT_TRUE(testsupport::WaitUnderLoad([&] { return !designer->isVisible(); }, 2000));
    EXPECT_EQ(designer->ModalResult(), TProductEditor::kModalOk);
    EXPECT_EQ(page->pageId, "AGAIN");
}

TEST_F(PagePanelTest, TheBarcodeReaderFillsThePageIdAndIsOnOnlyWhileItMay)
{
    struct Case {
        quint8 mode;
        bool enabledAtShow;
    };
    for (const Case& c : {Case{tSerialBarcodeReader::ModeNone, true}, Case{tSerialBarcodeReader::ModeKeyboard, false}}) {
        SCOPED_TRACE(int(c.mode));
        // Declared inside the loop and used by the designer through a pointer, so the designer has
        // to be destroyed before the round ends.
        tSerialBarcodeReader reader;
        reader.SetMode(c.mode);
        // Switched on beforehand, so that finding it off in keyboard mode proves the panel turned
        // it off.
        reader.SetEnabled(true);
        ASSERT_FALSE(page);
        page = std::make_unique<tVorlaneProduct>(session.get());
        page->project = project->id;
        page->pageId = QStringLiteral("before");
        // The designer is put together by hand because the reader must be in place before it is
        // shown: the panel hands over its scan handler when it first fills.
        designer = std::make_unique<TProductEditor>();
        designer->BarcodeReader = &reader;
        designer->MediaCache = cache.get();
        designer->Project = project.get();
        designer->Page = page.get();
        designer->Session = session.get();
        designer->show();
        QApplication::processEvents();
        TPagePanel* panel = PagePanel();
        EXPECT_EQ(reader.Enabled(), c.enabledAtShow);
        // A reader that types like a keyboard is on only while the Page ID field has the focus.
        panel->activateWindow();
        // Focus changes reach a field only while its window is active, so the checks below depend
        // on this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Panel()));
        panel->BCode->setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(reader.Enabled());
        panel->PName->setFocus();
        QApplication::processEvents();
        // Leaving the field turns a keyboard reader off again, while the other mode stays on
        // throughout.
        EXPECT_EQ(reader.Enabled(), c.enabledAtShow);

        // Moves to another tab first, so that the scan has to bring the Page tab back by itself.
        Panel()->PageControl->setCurrentIndex(Panel()->PageControl->count() - 1);
        ASSERT_TRUE(reader.OnBarcode);
        reader.OnBarcode(&reader, QStringLiteral("SCANNED"));
        EXPECT_EQ(panel->BCode->text(), "SCANNED");
        EXPECT_EQ(Panel()->PageControl->currentWidget(), Panel()->pnlPage);
        EXPECT_EQ(page->pageId, "before") << "stored when the field is left or at OK";
        designer.reset();
        EXPECT_FALSE(reader.Enabled()) << "the closing panel turns the reader off";
        EXPECT_EQ(page->pageId, "SCANNED");
        // The next round builds its own page and begins by asserting that none is left. The
        // designer, which points to this one, is already gone.
        page.reset();
    }
}

}  // namespace

// A scan goes by the keyboard focus: into the selected item's jump target if that field has it,
// otherwise into the page ID, even when another text field such as the item's name is focused.
TEST_F(PagePanelTest, AScanIntoTheItemsJumpTargetBecomesItsTarget)
{
    struct {
        const char* name;
        bool targetFocused;
        int action;
        QString target, pageId;
    } const cases[] = {
        {"the jump target has the focus", true, 1, "SCANNED", "before"},
        {"the item's name has the focus", false, 1, "page7", "SCANNED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPage([](tVorlaneProduct& p) {
            p.pageId = QStringLiteral("before");
            auto item = Item(itText, QStringLiteral("Go"), QRect(10, 10, 100, 40));
            // The click setting is a single string in which the first letter gives the action and
            // the rest the target: "Bpage7" reads as action 1 with target "page7".
            item->onclick = QStringLiteral("Bpage7");
            p.AddItem(std::move(item));
        });
        Select({0});
        auto* items = static_cast<TItemPanel*>(panel->pnlMediaPos);
        ASSERT_EQ(page->GetItem(0)->GetClickAction(), c.action);
        // The Item panel may float in a window of its own.
        QWidget* window = items->window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // A reader that types like a keyboard is on while the jump target has the focus, as while the
        // Page ID has it.
        tSerialBarcodeReader reader;
        reader.SetMode(tSerialBarcodeReader::ModeKeyboard);
        // Set after the panel is open, so the focus change that follows is what switches the
        // reader on or leaves it off.
        panel->BarcodeReader = &reader;
        QLineEdit* focused = c.targetFocused ? items->OnClickText : items->ItemName;
        focused->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(focused->hasFocus());
        EXPECT_EQ(reader.Enabled(), c.targetFocused);
        // Calls the handler directly, without a reader, since the focus alone decides where the
        // code goes.
        PagePanel()->OnBarcodeScanned(nullptr, QStringLiteral("SCANNED"));
        EXPECT_EQ(page->GetItem(0)->GetClickTarget(), c.target);
        EXPECT_EQ(PagePanel()->BCode->text(), c.pageId);
        items->X->setFocus();
        QApplication::processEvents();
        EXPECT_FALSE(reader.Enabled()) << "off again once the field is left";
        // The reader is local to this round while the panel lives on past it, so the pointer is
        // cleared before the reader is destroyed.
        panel->BarcodeReader = nullptr;
    }
}
