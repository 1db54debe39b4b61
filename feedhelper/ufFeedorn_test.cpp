/*
 * Drives the feed window and its edit dialog through real widgets, window messages and files in
 * temporary folders. The window tests call makeHome first, because the form reads its feed list
 * from the folder that VORLANE_HOME names. Calls that open a modal dialog block until it closes,
 * so each test registers a WhenModalOpens handler or a MessageBoxAnswerer beforehand and checks
 * the outcome after the call returns. The dialog tests skip the window and pass feeds from a
 * TRSSFeedList straight to EditFeed.
 */
#include "feedhelper/ufFeedorn.h"

#include "feedhelper/uFeedornMedia.h"
#include "feedhelper/ufFeedornEditItem.h"
#include "platform/settings/IniFile.h"
#include "platform/gui/MessageBox.h"
#include "platform/win/Messages.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/screen/TextInk.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/screen/WindowThread.h"
#include "text/CopyDataReceivingWindow.h"
#include "text/DatetimeCalc.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <atomic>

namespace {

// A program folder of its own with a feed list of three feeds (no network: their URLs point
// nowhere and they wait a long time between tries).
QString makeHome()
{
    // Set before the caller constructs its form. Each call makes another folder, so tests do not
    // see each other's lists.
    const QString home = testsupport::MakeTempFolder("form");
    qputenv("VORLANE_HOME", home.toLocal8Bit());
    platform::IniFile ini(home + "/RSSMediaList.ini");
    for (int i = 0; i < 3; ++i) {
        const QString s = QStringLiteral("item_%1").arg(i);
        // IDs count from 1 while the sections count from 0: item_1 holds ID 2 and "Feed 2". The
        // tests below depend on this shift when they read the file back.
        ini.WriteInteger(s, "ID", i + 1);
        ini.WriteString(s, "Name", QStringLiteral("Feed %1").arg(i + 1));
        ini.WriteString(s, "URL", "");
        ini.WriteInteger(s, "Frequency", 600);
        // A current cache, so no update runs while a test looks at the statuses.
        QDir().mkpath(home + "/RSSdata");
        // arg replaces both %1 marks with the same number, so the first feed's cache is "1 -
        // Feed_1.xml". The name is made of the ID and the feed name with its space as an
        // underscore.
        QFile cache(home + QStringLiteral("/RSSdata/%1 - Feed_%1.xml").arg(i + 1));
        if (cache.open(QIODevice::WriteOnly))
            cache.write("<rss><channel><feedornlastmod>" + QByteArray::number(DateTimeToDosDate(UtcNow()))
                        + "</feedornlastmod><item><title>T</title></item></channel></rss>");
    }
    return home;
}

// Polls pred until it holds, or returns false once more than timeoutMs has passed. Events are
// processed between polls, so the form's timers and queued calls go on working on this thread.
// pred runs once per round and may have side effects, such as waking the updater.
template <typename Pred>
bool waitFor(Pred pred, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Replaces the selection rather than adding to it. The rows have to exist, since topLevelItem
// returns null for an index outside the list.
void selectRows(TfrmFeedorn& form, std::initializer_list<int> rows)
{
    form.ListView->clearSelection();
    for (int r : rows)
        form.ListView->topLevelItem(r)->setSelected(true);
}

}  // namespace

// Checks the window first through its widgets and then through the pixels of a grabbed image,
// which catches text that is set but not drawn.
TEST(FeedornForm, ShowsFeedsAndLooksRight)
{
    makeHome();
    TfrmFeedorn form(false);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(win::FindWindow("TfrmFeedorn", "Feedorn"), form.Handle());
    // SendMessage returns only after the window has handled the message, so the visibility can be
    // checked on the next line without waiting.
    win::SendMessage(form.Handle(), RegisterHelperMessage(1), 0, 0);
    ASSERT_TRUE(form.isVisible());
    ASSERT_EQ(form.ListView->topLevelItemCount(), 3);
    EXPECT_EQ(form.ListView->topLevelItem(1)->text(1), QStringLiteral("Feed 2"));
    EXPECT_EQ(form.ListView->topLevelItem(1)->text(3), QStringLiteral("600"));
    // Nothing is selected yet; the button has to follow the selection made below.
    EXPECT_FALSE(form.btnEdit->isEnabled());
    selectRows(form, {0});
    EXPECT_TRUE(form.btnEdit->isEnabled());
    EXPECT_TRUE(form.btnDelete->isEnabled());
    EXPECT_FALSE(testsupport::SaveScreenshot(&form, "Feedorn_main").isEmpty());

    // What a person sees: the header's red wedge at the left with the white caption over it, and
    // the feeds' rows as dark text on white, the chosen one on the highlight.
    QApplication::processEvents();
    // A fixed 32-bit format, so that pixel() reads plain RGB whatever format the grab produced.
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor wedge(shot.pixel(3, 3));
    EXPECT_GT(wedge.red(), 90);
    EXPECT_LT(wedge.green(), 40);
    const QRect caption = testsupport::LightInk(shot, QRect(0, 0, 200, 50));
    EXPECT_GE(caption.height(), 10) << "the caption is written in white";
    EXPECT_GE(caption.width(), 40);
    // Gives a cell's rectangle in the coordinates of the grabbed form: the column's place comes
    // from the header, the row's from the item, and both are relative to the viewport until mapTo
    // shifts them.
    auto cell = [&](int row, int column) {
        QTreeWidgetItem* item = form.ListView->topLevelItem(row);
        const QRect r = form.ListView->visualItemRect(item);
        const int left = form.ListView->header()->sectionViewportPosition(column);
        const QRect inView(left, r.top(), form.ListView->header()->sectionSize(column), r.height());
        return QRect(form.ListView->viewport()->mapTo(&form, inView.topLeft()), inView.size());
    };
    // Counts pixels with a grey value below 100. The loops include bottom() and right(), which in
    // a QRect are still inside the area.
    auto darkInk = [&](const QRect& area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(shot.pixel(x, y)) < 100;
        return dark;
    };
    EXPECT_GT(darkInk(cell(1, 1)), 10) << "\"Feed 2\" is written in its row";
    EXPECT_EQ(darkInk(cell(1, 2)), 0) << "an empty URL";
    // Three row heights below row 2 is where row 5 would be, and the list ends at row 2.
    const QRect empty = cell(2, 1).translated(0, 3 * cell(2, 1).height());
    EXPECT_EQ(darkInk(empty), 0) << "nothing below the last feed";
    // Column 2 holds the URL, which is empty, so the centre pixel shows the background and not a
    // letter.
    const QRect chosen = cell(0, 2);
    EXPECT_EQ(QColor(shot.pixel(chosen.center())), form.ListView->palette().color(QPalette::Highlight));
    EXPECT_EQ(QColor(shot.pixel(cell(1, 2).center())), QColor(Qt::white));

    // The edit dialog: the same header, its labels written.
    form.EditDialog()->resize(form.EditDialog()->size());
    EXPECT_FALSE(testsupport::SaveScreenshot(form.EditDialog(), "Feedorn_edit").isEmpty());
    const QImage edit = form.EditDialog()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(testsupport::LightInk(edit, QRect(0, 0, 200, 50)).height(), 10);
    QWidget* name = form.EditDialog()->edtName;
    // The strip to the left of the name field, as high as the field itself, is where the caption
    // is drawn. The field starts 8 + 96 = 104 pixels from the dialog's edge, so x runs from 0 to
    // 103.
    const QPoint nameAt = name->mapTo(form.EditDialog(), QPoint(0, 0));
    int labelInk = 0;
    for (int y = nameAt.y(); y < nameAt.y() + name->height(); ++y)
        for (int x = 0; x < nameAt.x(); ++x)
            labelInk += qGray(edit.pixel(x, y)) < 100;
    EXPECT_GT(labelInk, 10) << "\"Name:\" beside its box";
}

// A new feed joins the list before its dialog is answered. Cancel therefore leaves four feeds, the
// last marked Deleted, beside three rows, until the updater takes the marked one out.
TEST(FeedornForm, NewCancelledAddsNoRowAndTheUpdaterRemovesIt)
{
    makeHome();
    TfrmFeedorn form(true);
    ASSERT_TRUE(form.isVisible());
    // Registered before btnNewClick, which does not return while the dialog is open.
    testsupport::WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }, 5000, "TfrmEditItem");
    form.btnNewClick();
    EXPECT_EQ(form.ListView->topLevelItemCount(), 3);
    EXPECT_EQ(form.FeedList().Count(), 4);
    EXPECT_TRUE(form.FeedList().GetFeed(3)->Deleted);
    EXPECT_FALSE(form.Changes());
    // Removed at the updater's next step (woken here rather than waiting out its 30 s pause).
    EXPECT_TRUE(waitFor([&] {
        // Woken again on every poll, so the wait does not depend on a single wake arriving at the
        // right moment.
        form.FeedList().WakeUpdater();
        return form.FeedList().Count() == 3;
    }));

    // Confirmed: a row, and the list counts as changed.
    testsupport::WhenModalOpens(
        [](QWidget* modal) {
            auto* d = static_cast<TfrmEditItem*>(modal);
            d->edtName->setText("Added");
            d->edtURL->setText("http://127.0.0.1:1/x.xml");
            d->btnOK->click();
        },
        5000, "TfrmEditItem");
    form.btnNewClick();
    EXPECT_EQ(form.ListView->topLevelItemCount(), 4);
    EXPECT_EQ(form.ListView->topLevelItem(3)->text(1), QStringLiteral("Added"));
    // The row reads 4 although a cancelled feed was added and removed before it.
    EXPECT_EQ(form.ListView->topLevelItem(3)->text(0), QStringLiteral("4"));
    EXPECT_TRUE(form.Changes());
}

// Rows 0 and 2 are not adjacent, so a deletion that ignored how the rows shift after the first
// removal would hit the wrong feed or miss one.
TEST(FeedornForm, DeletingSeveralRowsThenCancelRestoresTheList)
{
    const QString home = makeHome();
    TfrmFeedorn form(false);
    TfrmFeedorn* f = &form;
    // Atomic, because the editor window's procedure counts on its own thread while the test reads
    // here.
    std::atomic<int> hided{0};
    const win::UINT hidedMessage = RegisterHelperMessage(3);
    testsupport::WindowThread editor("TEditorProbe", "editor", [&](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
        if (m == hidedMessage)
            ++hided;
        return win::DefWindowProc(h, m, w, l);
    });
    // The first parameter carries the window to be told when the form hides; NotifyWindow returns
    // it below.
    win::SendMessage(f->Handle(), RegisterHelperMessage(1), editor.Handle(), 0);
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.NotifyWindow(), editor.Handle());

    testsupport::MessageBoxAnswerer answers({platform::IDYES});
    selectRows(form, {0, 2});
    form.btnDeleteClick();
    // One question covers both rows.
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].caption, QStringLiteral("Delete Feeds"));
    EXPECT_EQ(answers.Asked()[0].text, QStringLiteral("Are you sure you want to delete these feeds?"));
    EXPECT_EQ(form.ListView->topLevelItemCount(), 1);
    EXPECT_TRUE(form.Changes());

    // Cancel: the updater is stopped first, then the file is read again with every feed scheduled.
    form.btnCancelClick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_NE(form.Updater(), nullptr);
    // Back to three feeds in the list, after the deletion had left one row.
    ASSERT_EQ(form.FeedList().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(form.FeedList().GetFeed(i)->Deleted);
        EXPECT_EQ(form.FeedList().GetFeed(i)->Status(), fsScheduled);
    }
    EXPECT_TRUE(waitFor([&] { return hided.load() == 1; }));
    // The wait above ends at the first message. This further pause gives a second one time to
    // arrive, so that the next check proves there was exactly one.
    QTest::qWait(200);
    EXPECT_EQ(hided.load(), 1);
    EXPECT_EQ(form.NotifyWindow(), 0u);
    // Still running, hidden: the quit message ends it now.
    QSignalSpy finished(&form, &TfrmFeedorn::Finished);
    // Finished is emitted while the message is being handled, so the count can be checked at once.
    win::SendMessage(form.Handle(), win::RegisterWindowMessage("VORLANE_HELPER_QUIT"), 0, 0);
    EXPECT_EQ(finished.count(), 1);
    (void)home;
}

// OK on a full disk: the list file keeps the list it held (not an empty one), the window says
// why and stays open with the edits, and OK saves them once there is room.
TEST(FeedornForm, OkWithAListThatCannotBeSavedSaysSoAndKeepsTheEdits)
{
    const QString home = makeHome();
    QFile file(home + "/RSSMediaList.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    TfrmFeedorn form(true);
    // Changed directly in the feed, without the dialog; 42 differs from the 600 in the file, so
    // the saved value shows which list was written.
    form.FeedList().GetFeed(1)->Frequency = 42;
    QSignalSpy finished(&form, &TfrmFeedorn::Finished);
    {
        testsupport::MessageBoxAnswerer answers;
        {
            // The limit covers only the click and ends with the inner block, before the checks and
            // the second save. Three sections with four keys each need well over 64 bytes, so the
            // write cannot fit.
            testsupport::FileSizeLimit full(64);
            form.btnSave->click();
        }
        ASSERT_EQ(answers.Asked().size(), 1);
        EXPECT_EQ(answers.Asked()[0].caption, QStringLiteral("Error"));
        EXPECT_TRUE(answers.Asked()[0].text.startsWith(QStringLiteral("The feed list could not be saved: ")))
            << answers.Asked()[0].text.toStdString();
        EXPECT_TRUE(answers.Asked()[0].text.contains(QStringLiteral("RSSMediaList.ini")));
    }
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.ListView->topLevelItemCount(), 3);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up here.
    EXPECT_EQ(QDir(home).entryList({"RSSMediaList*"}, QDir::Files | QDir::Hidden), QStringList{"RSSMediaList.ini"});

    // The same button again, now without the limit: the edit made before the failure has to reach
    // the file.
    form.btnSave->click();
    EXPECT_EQ(finished.count(), 1);
    platform::IniFile ini(home + "/RSSMediaList.ini");
    EXPECT_EQ(ini.ReadInteger("item_1", "Frequency", 0), 42);
    // The last section is read as well, to show that the list was written to its end.
    EXPECT_EQ(ini.ReadString("item_2", "Name", ""), QStringLiteral("Feed 3"));
}

// Follows one edit of two feeds from the dialog's layout through the feeds and the list view to
// the saved file, with the third feed as the control.
TEST(FeedornForm, EditSeveralAndSave)
{
    const QString home = makeHome();
    TfrmFeedorn form(true);
    selectRows(form, {0, 1});
    testsupport::WhenModalOpens(
        [](QWidget* modal) {
            auto* d = static_cast<TfrmEditItem*>(modal);
            EXPECT_TRUE(d->gbInformation->isHidden());
            EXPECT_FALSE(d->gbManagement->isHidden());
            // A hidden group still gets its geometry, so both boxes report y = 54: management has
            // moved up into the free place.
            EXPECT_EQ(d->gbManagement->y(), d->gbInformation->y());
            // Management ends at 54 + 110 = 164 and the filter starts 10 lower, at 174.
            EXPECT_EQ(d->gbFilter->y(), d->gbManagement->geometry().bottom() + 1 + 10);
            // The filter ends at 174 + 84 = 258; with the footer's 41 and a gap of 20 the dialog
            // is 319 high.
            EXPECT_EQ(d->height(), d->gbFilter->geometry().bottom() + 1 + 41 + 20);
            testsupport::SaveScreenshot(d, "Feedorn_edit_several");
            d->seFrequency->setValue(42);
            d->cbClearOutOfDateFeedsAfter->setChecked(true);
            d->seClearAfterHours->setValue(5);
            // The spaces are there to be trimmed by OK; the feeds must hold "sport".
            d->edtFilterWith->setText(" sport ");
            d->btnOK->click();
        },
        5000, "TfrmEditItem");
    form.btnEditClick();
    for (int i = 0; i < 2; ++i) {
        TRSSFeed* feed = form.FeedList().GetFeed(i);
        // The names must survive, because EditFeeds does not write the hidden fields.
        EXPECT_EQ(feed->Name, QStringLiteral("Feed %1").arg(i + 1));
        EXPECT_EQ(feed->Frequency, 42);
        EXPECT_EQ(feed->Clear, 5);
        EXPECT_EQ(feed->Include, QStringLiteral("sport"));
    }
    // Not selected, so it keeps the frequency from makeHome.
    EXPECT_EQ(form.FeedList().GetFeed(2)->Frequency, 600);
    EXPECT_EQ(form.ListView->topLevelItem(0)->text(3), QStringLiteral("42"));
    QSignalSpy finished(&form, &TfrmFeedorn::Finished);
    form.btnSaveClick();
    // Started with "/CONFIG": closing the window ends the program.
    EXPECT_EQ(finished.count(), 1);
    platform::IniFile ini(home + "/RSSMediaList.ini");
    EXPECT_EQ(ini.ReadInteger("item_1", "Frequency", 0), 42);
    EXPECT_EQ(ini.ReadInteger("item_1", "Clear", 0), 5);
    // The fallback is 0, so reading -1 proves that the key was written to the file for the feed
    // that was not edited.
    EXPECT_EQ(ini.ReadInteger("item_2", "Clear", 0), -1);
}

// Runs one dialog twice on the same feed, so the second run also shows that the values stored by
// the first come back into the fields.
TEST(FeedornEditDialog, FieldsAndChecks)
{
    const QString home = testsupport::MakeTempFolder("dialog");
    TRSSFeedList list(home);
    TRSSFeed* feed = list.NewFeed();
    feed->Name = "Old";
    feed->URL = "http://old/";
    feed->Clear = -1;
    TfrmEditItem dialog(nullptr);
    testsupport::MessageBoxAnswerer answers;
    testsupport::WhenModalOpens(
        [](QWidget* modal) {
            auto* d = static_cast<TfrmEditItem*>(modal);
            EXPECT_FALSE(d->cbClearOutOfDateFeedsAfter->isChecked());
            // A Clear of -1 leaves the box unchecked and shows the default hours.
            EXPECT_EQ(d->seClearAfterHours->value(), 15);
            EXPECT_EQ(d->height(), 399);
            // Typing a colon (or any of the nine) has no effect.
            d->edtName->setFocus();
            // Puts the caret after "Old" without selecting, so the keys append to the name rather
            // than replace it.
            d->edtName->end(false);
            // Real key events are needed, since setText would not reach edtNameChange. The colon
            // and the asterisk are removed as they arrive, which turns "Old: New*" into "Old New".
            QTest::keyClicks(d->edtName, ": New*");
            EXPECT_EQ(d->edtName->text(), QStringLiteral("Old New"));
            // An empty URL keeps the dialog open.
            d->edtURL->setText("  ");
            d->btnOK->click();
            EXPECT_TRUE(d->isVisible());
            d->edtURL->setText("http://new/");
            d->cbClearOutOfDateFeedsAfter->setChecked(true);
            d->seClearAfterHours->setValue(5);
            d->btnOK->click();
        },
        5000, "TfrmEditItem");
    ASSERT_TRUE(dialog.EditFeed(*feed));
    // The first OK asked once and the second passed without a message.
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].text, QStringLiteral("Your feed must have a valid URL"));
    EXPECT_EQ(answers.Asked()[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(feed->Name, QStringLiteral("Old New"));
    EXPECT_EQ(feed->URL, QStringLiteral("http://new/"));
    EXPECT_EQ(feed->Clear, 5);

    testsupport::WhenModalOpens(
        [](QWidget* modal) {
            auto* d = static_cast<TfrmEditItem*>(modal);
            EXPECT_TRUE(d->cbClearOutOfDateFeedsAfter->isChecked());
            EXPECT_EQ(d->seClearAfterHours->value(), 5);
            // Unchecking has to store -1 whatever the hours box still shows.
            d->cbClearOutOfDateFeedsAfter->setChecked(false);
            d->edtName->clear();
            d->btnOK->click();
            // No name: stays open; a preset fills it.
            d->ApplyPreset(0);
            d->btnOK->click();
        },
        5000, "TfrmEditItem");
    ASSERT_TRUE(dialog.EditFeed(*feed));
    EXPECT_EQ(feed->Clear, -1);
    // The count runs over both dialogs: one message for the blank URL and one for the missing
    // name.
    EXPECT_EQ(answers.Asked().size(), 2);
    const TFeedPreset& preset = TfrmEditItem::Presets()[0];
    EXPECT_EQ(feed->Name, QString::fromUtf8(preset.group) + " - " + QString::fromUtf8(preset.caption));
    EXPECT_TRUE(feed->CacheMedia);
    EXPECT_EQ(TfrmEditItem::Presets().size(), 11u);
}

// The dialog is made once and reused: a new feed after one that clears its stories after some
// hours offers the default 15 hours, and checking "After " stores those.
TEST(FeedornEditDialog, ANewFeedOffersTheDefaultHoursAfterAnEditedOne)
{
    const QString home = testsupport::MakeTempFolder("reuse");
    TRSSFeedList list(home);
    TRSSFeed* clearing = list.NewFeed();
    clearing->Name = "Clearing";
    clearing->Clear = 5;
    TfrmEditItem dialog(nullptr);
    // The handlers capture these locals by reference. They run inside EditFeed, while the locals
    // are still alive.
    int hoursShown = 0;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            hoursShown = static_cast<TfrmEditItem*>(modal)->seClearAfterHours->value();
            static_cast<QDialog*>(modal)->reject();
        },
        5000, "TfrmEditItem");
    // Cancelled, so the feed keeps its 5 hours while the dialog's spin box is left showing 5, the
    // state the second half needs.
    EXPECT_FALSE(dialog.EditFeed(*clearing));
    EXPECT_EQ(hoursShown, 5);

    TRSSFeed* fresh = list.NewFeed();
    // Starts as true, the opposite of what is expected, so the check fails if the handler does not
    // run.
    bool checkedShown = true;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* d = static_cast<TfrmEditItem*>(modal);
            checkedShown = d->cbClearOutOfDateFeedsAfter->isChecked();
            hoursShown = d->seClearAfterHours->value();
            testsupport::SaveScreenshot(d, "Feedorn_edit_new_after_clearing");
            d->edtName->setText("Fresh");
            d->edtURL->setText("http://127.0.0.1:1/fresh.xml");
            // Only the box is checked and the hours are left alone, so what gets stored is the
            // value the dialog offered.
            d->cbClearOutOfDateFeedsAfter->setChecked(true);
            d->btnOK->click();
        },
        5000, "TfrmEditItem");
    ASSERT_TRUE(dialog.EditFeed(*fresh));
    EXPECT_FALSE(checkedShown);
    // hoursShown still held 5 from the first dialog, so 15 can only come from the second one.
    EXPECT_EQ(hoursShown, 15);
    EXPECT_EQ(fresh->Clear, 15);
}
