// "Change Media" on real pages of a real server: what it shows, the page ID checks, what OK saves,
// what Cancel puts back, and the preview's temporary page.
#include "editor/designer/dialogs/changemediaform.h"

#include "core/model/testdata/ModelDatabase.h"
#include "editor/designer/dialogs/TextEditorForm.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/gui/MessageBox.h"
#include "plugins/slidane/myTransitions.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "platform/files/Paths.h"
#include "testsupport/env/ElsewhereFolder.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

namespace {

// Builds an item that belongs to no page yet; the caller hands it over with AddItem. Where content
// goes depends on the type: the text of an itText item, the media file name of the other kinds,
// and nowhere for itTextSource, so those callers pass an empty string.
std::unique_ptr<tDisplayItem> ChangeMediaItem(int type, const QString& name, const QString& content)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(type);
    item->name = name;
    if (type == itText)
        item->SetText(content);
    else if (type != itTextSource)
        item->SetMediaFileName(content);
    item->w = 200;
    item->h = 100;
    return item;
}

// The order of the six items matters: a dialog row has the same number as its item, and the tests
// address both by it. Row 0 is a text, 1 a picture, 2 a text file, 3 a shape, 4 a text source and
// 5 a plug-in.
class ChangeMediaTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        // The page made here holds the ID "OTHER", which PageIdChecks needs as somebody else's ID.
        project = AddProjectWithPages("Shop", {"OTHER"});
        ASSERT_NE(project, nullptr);
        page = session->TakeOver(new tVorlaneProduct(session.get()));
        page->project = project->id;
        page->title = "From layout";
        page->pageId = "P1";
        // A positive time counts seconds, so the dialog starts on its seconds entry with 10 in the
        // spin box; transin is the index in the transition list.
        page->time = 10;
        page->transin = 3;
        page->AddItem(ChangeMediaItem(itText, "Headline", "Welcome"));
        page->AddItem(ChangeMediaItem(itMedia, "Picture", "pics\\old.jpg"));
        page->AddItem(ChangeMediaItem(itTextFile, "Notes", "notes.txt"));
        // A shape is a media item without a file, switched to shape mode; the dialog must show a
        // label for it where a file name would stand.
        auto shape = ChangeMediaItem(itMedia, "Box", "");
        shape->SetShapeMode();
        page->AddItem(std::move(shape));
        page->AddItem(ChangeMediaItem(itTextSource, "Feed", ""));
        // No plug-in of this name is installed, which RowButtonsByKindOfItem relies on. The
        // settings are there to show that Cancel leaves them alone.
        auto plugin = ChangeMediaItem(itMedia, "Slides", "Missing.vln");
        plugin->SetPluginParams("old params");
        page->AddItem(std::move(plugin));
        // Saved up front because the tests load the page again by its row id, and the duplicate ID
        // test looks at saved rows.
        ASSERT_TRUE(page->Save());
    }

    // Runs the dialog; act does what the person does once it is up.
    bool Run(const std::function<void(TfrmChangeMedia&)>& act, bool showTargets = false)
    {
        // A fresh dialog for each run, so nothing typed in one run is left over in the next; only
        // the page carries state between them.
        TfrmChangeMedia dialog;
        // Has to be registered before Execute, which returns only once the dialog is closed. For
        // the same reason act must end by closing it.
        testsupport::WhenModalOpens([&](QWidget* modal) { act(*static_cast<TfrmChangeMedia*>(modal)); }, 10000,
                                    "TfrmChangeMedia");
        return dialog.Execute(page.get(), session.get(), showTargets, mediaFolder);
    }

    // Passed to Execute by Run. A test may replace it before running, as the one with relative
    // folders does.
    QString mediaFolder = testsupport::MakeTempFolder("changemedia");
    tVorlaneProject* project = nullptr;
    std::unique_ptr<tVorlaneProduct> page;
};

// Looks at the untouched dialog while it is open and then cancels, hence the expected false.
TEST_F(ChangeMediaTest, ShowsThePageAndOneRowPerItem)
{
    // Shows that the checks in the lambda were reached: the false from Run alone would also fit a
    // dialog that never came up.
    bool checked = false;
    EXPECT_FALSE(Run([&](TfrmChangeMedia& d) {
        EXPECT_EQ(d.windowTitle(), "Change Media - From layout");
        EXPECT_EQ(d.HeaderCaption(), "Change Media");
        EXPECT_EQ(d.edName()->text(), "From layout");
        EXPECT_EQ(d.edBarcode()->text(), "P1");
        // The list must offer exactly the names the transition plug-in knows, since the stored
        // number is an index into them.
        EXPECT_EQ(d.cbTransitions()->count(), slidane::TransitionNames().size());
        EXPECT_EQ(d.cbTransitions()->currentIndex(), 3);
        EXPECT_EQ(d.cboTime()->currentIndex(), int(TfrmChangeMedia::kTimeInSeconds));
        EXPECT_EQ(d.seDuration()->value(), 10);
        EXPECT_TRUE(d.seDuration()->isEnabled());
        // Run passes showTargets as false unless told otherwise.
        EXPECT_FALSE(d.btnTargets()->isVisible());
        const QStringList keys{"Headline", "Picture", "Notes", "Box", "Feed", "Slides"};
        // The shape and the text source have no value to edit, so their rows carry fixed labels;
        // the others show their text or file name.
        const QStringList values{"Welcome", "pics\\old.jpg", "notes.txt", "Shape", "Text Source", "Missing.vln"};
        ASSERT_EQ(d.ValueListEditor1()->rowCount(), 6);
        for (int row = 0; row < 6; ++row) {
            EXPECT_EQ(d.ValueListEditor1()->item(row, 0)->text(), keys[row]);
            EXPECT_EQ(d.RowValue(row), values[row]);
        }
        EXPECT_EQ(d.ValueListEditor1()->horizontalHeaderItem(0)->text(), "Page Item");
        EXPECT_EQ(d.ValueListEditor1()->horizontalHeaderItem(1)->text(), "Value");
        EXPECT_FALSE(testsupport::SaveScreenshot(&d, "change_media").isEmpty());
        checked = true;
        d.btnCancel()->click();
    }));
    EXPECT_TRUE(checked);
}

// The page keeps the three entries in one number: -1 is infinite, 0 is until the media finishes,
// and a positive number is seconds. Each case opens on one entry and picks another.
TEST_F(ChangeMediaTest, DurationEntriesFollowThePageTimeAndStoreTheirOwn)
{
    const struct {
        int pageTime;
        int entry;
        bool spinEnabled;
        int chosenEntry;
        int spinValue;
        int storedTime;
    } cases[] = {
        {-1, TfrmChangeMedia::kInfinite, false, TfrmChangeMedia::kUntilMediaFinishes, 25, 0},
        {0, TfrmChangeMedia::kUntilMediaFinishes, false, TfrmChangeMedia::kTimeInSeconds, 25, 25},
        {10, TfrmChangeMedia::kTimeInSeconds, true, TfrmChangeMedia::kInfinite, 25, -1},
    };
    for (const auto& c : cases) {
        page->time = c.pageTime;
        EXPECT_TRUE(Run([&](TfrmChangeMedia& d) {
            EXPECT_EQ(d.cboTime()->currentIndex(), c.entry) << c.pageTime;
            EXPECT_EQ(d.seDuration()->isEnabled(), c.spinEnabled) << c.pageTime;
            // The spin box is set to 25 in each case, even while disabled, to show that it counts
            // only with the seconds entry: the cases store 0, 25 and -1.
            d.seDuration()->setValue(c.spinValue);
            d.cboTime()->setCurrentIndex(c.chosenEntry);
            EXPECT_EQ(d.seDuration()->isEnabled(), c.chosenEntry == TfrmChangeMedia::kTimeInSeconds);
            d.btnOK()->click();
        }));
        // Checked twice: in the page object the dialog worked on, and in a second object loaded
        // from the database, which sees only what was really saved.
        EXPECT_EQ(page->time, c.storedTime) << c.pageTime;
        auto reloaded = session->TakeOver(new tVorlaneProduct(session.get()));
        ASSERT_TRUE(reloaded->Load(page->id));
        EXPECT_EQ(reloaded->time, c.storedTime) << "saved on OK";
    }
}

// Checks the length limit at 0, 1 and 2 characters, then the duplicates. "P1" appears twice
// because isNew decides: a page that is not new may keep its own ID, while for a new one the same
// saved row is a conflict.
TEST_F(ChangeMediaTest, PageIdChecks)
{
    page->isNew = false;
    const struct {
        const char* pageId;
        bool isNew;
        const char* message;  // empty: the dialog closes with OK
    } cases[] = {
        {"X", false, "Your Page ID must be at least 2 characters long."},
        {"", false, "Your Page ID must be at least 2 characters long."},
        {"AB", false, ""},
        {"P1", false, ""},  // its own ID, unchanged
        {"OTHER", false, "This page ID is already in use."},
        {"P1", true, "This page ID is already in use."},  // a new page with the saved page's ID
    };
    for (const auto& c : cases) {
        page->isNew = c.isNew;
        // Made anew for each case so that Asked() holds only this case's boxes, and before Run
        // because the box opens inside btnOKClick.
        testsupport::MessageBoxAnswerer answers;
        bool stayedOpen = false;
        const bool ok = Run([&](TfrmChangeMedia& d) {
            d.edBarcode()->setText(QString::fromLatin1(c.pageId));
            d.btnOKClick();
            // Lets pending events run before the dialog's visibility is read.
            QCoreApplication::processEvents();
            stayedOpen = d.isVisible();
            // After a refused ID the dialog is still up, and Run would not return unless it is
            // closed here.
            if (stayedOpen)
                d.reject();
        });
        const auto asked = answers.Asked();
        if (*c.message) {
            EXPECT_FALSE(ok) << c.pageId;
            EXPECT_TRUE(stayedOpen) << c.pageId;
            ASSERT_EQ(asked.size(), 1) << c.pageId;
            EXPECT_EQ(asked[0].text, QString::fromLatin1(c.message));
            EXPECT_EQ(asked[0].caption, "Error");
            // The mask leaves only the icon bits, so the box's buttons do not matter to the
            // comparison.
            EXPECT_EQ(asked[0].flags & platform::MB_ICONMASK, platform::MB_ICONWARNING);
        } else {
            EXPECT_TRUE(ok) << c.pageId;
            EXPECT_TRUE(asked.isEmpty()) << c.pageId;
            EXPECT_EQ(page->pageId, QString::fromLatin1(c.pageId));
            // A successful OK has changed the ID in the page and its row. Without putting "P1"
            // back, the last case would find no saved page with that ID after "AB" and so no
            // duplicate.
            page->pageId = "P1";
            ASSERT_TRUE(page->Save());
        }
    }
    // The first 38 characters end just behind the escaping backslash: 30 up to the blank after
    // "where", 6 for the bracket, bar= and the quote, then the a and the backslash. The rest of
    // the statement is not compared.
    EXPECT_EQ(TfrmChangeMedia::DuplicatePageIdStatement("a\"b", *page).left(38),
              QStringLiteral("select id from products where (bar=\"a\\\"b\")").left(38));
}

// Three runs on the same page, in an order that matters: the first two must leave it as it was, or
// the last one would save their changes.
TEST_F(ChangeMediaTest, OkTakesTheRowsAndCancelPutsEveryItemBack)
{
    // Cancel after a new media file and a new text: both as they were.
    EXPECT_FALSE(Run([&](TfrmChangeMedia& d) {
        d.SetRowValue(1, "pics\\new.jpg");
        // The text editor is a second modal window above the dialog, so its handler must be
        // waiting before the row button is clicked; the click returns when the editor has closed.
        testsupport::WhenModalOpens([](QWidget* modal) {
            auto* editor = static_cast<TfrmTextEditor*>(modal);
            editor->TheText()->setPlainText("Changed");
            editor->btnOK()->click();
        }, 5000, "TfrmTextEditor");
        d.ValueListEditor1EditButtonClick(0);
        EXPECT_EQ(d.RowValue(0), "Changed");
        // The edited text is in the item already, before OK. That is why Cancel has to restore
        // items and cannot just drop the rows.
        EXPECT_EQ(page->GetItem(0)->GetText(), "Changed");
        d.btnCancel()->click();
    }));
    EXPECT_EQ(page->GetItem(0)->GetText(), "Welcome");
    EXPECT_EQ(page->GetItem(1)->GetMediaFileName(), "pics\\old.jpg");
    EXPECT_EQ(page->GetItem(5)->GetPluginParams(), "old params");

    // Escape is Cancel: the row put back too.
    bool stayedOpen = false;
    // If Escape did not close the dialog, the Cancel click ends the run anyway, so the test fails
    // on stayedOpen and does not hang.
    EXPECT_FALSE(Run([&](TfrmChangeMedia& d) {
        d.SetRowValue(1, "pics\\escaped.jpg");
        QTest::keyClick(&d, Qt::Key_Escape);
        stayedOpen = d.isVisible();
        if (stayedOpen)
            d.btnCancel()->click();
    }));
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(page->GetItem(1)->GetMediaFileName(), "pics\\old.jpg");

    // OK: name, transition, page ID and the media rows go into the page, which is saved.
    EXPECT_TRUE(Run([&](TfrmChangeMedia& d) {
        d.edName()->setText("Spring sale");
        d.cbTransitions()->setCurrentIndex(5);
        d.edBarcode()->setText("SPRING");
        d.SetRowValue(1, "pics\\new.jpg");
        d.SetRowValue(2, "other.txt");
        d.btnOK()->click();
    }));
    // Read into a new object, so the comparison is with the database and not with the page in
    // memory. The items need their own LoadItems call.
    auto stored = session->TakeOver(new tVorlaneProduct(session.get()));
    ASSERT_TRUE(stored->Load(page->id));
    ASSERT_TRUE(stored->LoadItems());
    EXPECT_EQ(stored->title, "Spring sale");
    EXPECT_EQ(stored->transin, 5);
    EXPECT_EQ(stored->pageId, "SPRING");
    ASSERT_EQ(stored->ItemCount(), 6);
    EXPECT_EQ(stored->GetItem(1)->GetMediaFileName(), "pics\\new.jpg");
    EXPECT_EQ(stored->GetItem(2)->GetMediaFileName(), "other.txt");
    // This row was not edited in the last run, so "Changed" here would mean that the cancelled
    // text had survived.
    EXPECT_EQ(stored->GetItem(0)->GetText(), "Welcome");
}

// Two items of one name (as layouts often have) each take their own row's file.
TEST_F(ChangeMediaTest, ItemsOfOneNameKeepTheirOwnRows)
{
    page->GetItem(1)->name = "Picture";
    // Becomes item 6, behind the six of SetUp, with the same name as item 1. Matching rows to
    // items by name would mix the two up; only the position tells them apart.
    page->AddItem(ChangeMediaItem(itMedia, "Picture", "pics\\second.jpg"));
    EXPECT_TRUE(Run([&](TfrmChangeMedia& d) {
        d.SetRowValue(6, "pics\\replaced.jpg");
        d.btnOK()->click();
    }));
    EXPECT_EQ(page->GetItem(1)->GetMediaFileName(), "pics\\old.jpg");
    EXPECT_EQ(page->GetItem(6)->GetMediaFileName(), "pics\\replaced.jpg");
}

// The first three rows answer with a message box and open nothing; the media and text file rows
// open the media selector with different captions and filters.
TEST_F(ChangeMediaTest, RowButtonsByKindOfItem)
{
    // Lives around the whole run, as the boxes open while the dialog is up. They are checked
    // afterwards in the order of the clicks.
    testsupport::MessageBoxAnswerer answers;
    QStringList selectorCaptions;
    EXPECT_FALSE(Run([&](TfrmChangeMedia& d) {
        d.ValueListEditor1EditButtonClick(3);  // shape
        d.ValueListEditor1EditButtonClick(4);  // text source
        d.ValueListEditor1EditButtonClick(5);  // plug-in that is not installed
        for (int row : {1, 2}) {
            testsupport::WhenModalOpens([&](QWidget* modal) {
                auto* selector = static_cast<TMediaSelector*>(modal);
                // Caption and filter are joined into one string, so startsWith checks the caption
                // and contains checks the extensions.
                selectorCaptions << selector->windowTitle() + "|" + selector->FilterList.join(u'|');
                selector->reject();
            }, 5000, "TMediaSelector");
            d.ValueListEditor1EditButtonClick(row);
        }
        d.btnCancel()->click();
    }));
    const auto asked = answers.Asked();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0].text + "|" + asked[0].caption, "This item cannot be configured|Shape Item");
    EXPECT_EQ(asked[1].text + "|" + asked[1].caption, "This item cannot be configured|Text Source");
    EXPECT_EQ(asked[2].text + "|" + asked[2].caption, "Unable to load the VLN for this media item|Error");
    ASSERT_EQ(selectorCaptions.size(), 2);
    EXPECT_TRUE(selectorCaptions[0].startsWith("Please select a media file|")) << selectorCaptions[0].toStdString();
    EXPECT_FALSE(selectorCaptions[0].contains(".vln", Qt::CaseInsensitive));
    EXPECT_TRUE(selectorCaptions[0].contains(".jpg"));
    EXPECT_TRUE(selectorCaptions[1].startsWith("Please select a text file|")) << selectorCaptions[1].toStdString();
    // The list the dialog builds is checked directly too. Ending in ".au" also means that no
    // separator is left hanging at its end.
    EXPECT_FALSE(TfrmChangeMedia::MediaRowExtensions().contains("vln", Qt::CaseInsensitive));
    EXPECT_TRUE(TfrmChangeMedia::MediaRowExtensions().endsWith(".au"));
}

// The project's folders stored relative, as the demo's: the plug-ins' folders become paths of the
// program folder, and "..." of a media row lists the media folder there, wherever the editor was
// started.
TEST_F(ChangeMediaTest, FoldersStoredRelativeAreTheProgramFolders)
{
    // Stands for an editor started from some other folder. Its entries must still be empty at the
    // end, so no relative path may have been created there.
    testsupport::tElsewhereFolder elsewhere;
    project->media = "shop\\media\\";
    project->scripts = "shop\\scripts\\";
    project->helpers = "shop\\helpers\\";
    ASSERT_TRUE(project->Save());
    const QString shop = platform::ExeFolder() + "shop/";
    // The folder gets a single empty file; the selector lists by name, so the content does not
    // matter, and the list can be compared as a whole.
    ASSERT_TRUE(QDir().mkpath(shop + "media"));
    QFile picture(shop + "media/new.jpg");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    // Handed to the dialog in its stored form, relative and with backslashes, so that Execute has
    // to resolve it.
    mediaFolder = project->media;
    QStringList folders, listed;
    Run([&](TfrmChangeMedia& d) {
        // Read while the dialog is open, since it is Execute that sets these globals.
        folders << CurrentMediaFolder << CurrentScriptsFolder << CurrentHelpersFolder;
        testsupport::WhenModalOpens([&](QWidget* modal) {
            auto* selector = static_cast<TMediaSelector*>(modal);
            listed = selector->ListedFiles();
            selector->reject();
        }, 5000, "TMediaSelector");
        d.ValueListEditor1EditButtonClick(1);
        d.btnCancel()->click();
    });
    // The stored "shop\media\" must come out as the program folder followed by "shop/media/", with
    // forward slashes and one at the end.
    EXPECT_EQ(folders, (QStringList{shop + "media/", shop + "scripts/", shop + "helpers/"}));
    EXPECT_EQ(listed, QStringList{"new.jpg"});
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
}

TEST_F(ChangeMediaTest, APlugInsSettingsComeFromItsOwnDialog)
{
    testsupport::TestPlugin plugin("Full");
    ASSERT_TRUE(plugin.Ok());
    // Points item 5 at a plug-in that does load, in place of the missing one from SetUp.
    page->GetItem(5)->SetMediaFileName(plugin.FileName());
    page->GetItem(5)->SetPluginParams("SETTINGS");
    // The plug-in asks for a file while it loads: the media selector opens on the dialog's media
    // folder, preset to the plug-in's name; Cancel answers 0 and leaves the plug-in's buffer alone.
    QString selectorCaption, preset;
    // Forgets earlier calls, because the counts below must cover this run only.
    plugin.ClearCalls();
    EXPECT_TRUE(Run([&](TfrmChangeMedia& d) {
        testsupport::WhenModalOpens([&](QWidget* modal) {
            auto* selector = static_cast<TMediaSelector*>(modal);
            selectorCaption = selector->windowTitle();
            preset = selector->ChosenFile;
            selector->reject();
        }, 5000, "TMediaSelector");
        d.ValueListEditor1EditButtonClick(5);
        d.btnOK()->click();
    }));
    EXPECT_EQ(selectorCaption, "Pick");
    EXPECT_EQ(preset, "old");
    // filter keeps the recorded calls that contain the given text. The plug-in noted the answer 0
    // and its buffer still holding "old".
    EXPECT_EQ(plugin.Calls().filter("chooseMedia=").join(""), "chooseMedia=0 buffer=old");
    EXPECT_TRUE(plugin.Calls().filter("VlnConfigure").size() == 1) << plugin.Calls().join("\n").toStdString();
    // With the blank in the search text, a call whose name merely begins with VlnGetParams would
    // not be counted.
    EXPECT_EQ(plugin.Calls().filter("VlnGetParams ").size(), 1);
    EXPECT_EQ(page->GetItem(5)->GetPluginParams(), "SETTINGS");
    EXPECT_EQ(plugin.Calls().filter("VlnCloseMedia").size(), 1) << "the host is freed";
}

TEST_F(ChangeMediaTest, PreviewShowsATemporaryCopyAndDeletesItAgain)
{
    int previewed = 0;
    QStringList during;
    EXPECT_FALSE(Run([&](TfrmChangeMedia& d) {
        // The temporary page exists only while this callback runs, so the database is queried here
        // and not after the preview.
        d.Previewer = [&](int pageId, const QString& folder) {
            previewed = pageId;
            during = Column(QStringLiteral("select title from products where id=%1").arg(pageId));
            during << folder;
            during << Column(QStringLiteral("select count(*) from dispitem where prodid=%1").arg(pageId));
        };
        d.edName()->setText("Trying");
        d.btnPreviewClick();
        d.btnCancel()->click();
    }));
    // Without this stop, a preview that never ran would leave the id at 0, and the counts of 0
    // expected below could pass for the wrong reason.
    ASSERT_NE(previewed, 0);
    EXPECT_NE(previewed, page->id);
    // The copy carries the typed name, though it was not saved, and all six items; the folder
    // arrives with a slash added.
    EXPECT_EQ(during, (QStringList{"Trying", mediaFolder + u'/', "6"}));
    // Both tables are checked, since deleting only the page would leave its items behind.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from products where id=%1").arg(previewed)), QStringList{"0"});
    EXPECT_EQ(Column(QStringLiteral("select count(*) from dispitem where prodid=%1").arg(previewed)), QStringList{"0"});
    EXPECT_EQ(page->title, "From layout") << "the page itself is untouched";
}

// A plug-in's file choice: at most capacity - 1 characters of the chosen name, terminated.
TEST_F(ChangeMediaTest, ChooseMediaCallbackCutsTheNameToTheBuffer)
{
    QFile picture(mediaFolder + "/picture.jpg");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    // The callback is static and has no dialog to ask, so it finds its folder through this global.
    // It is cleared at the end so that later tests do not inherit it.
    CurrentMediaFolder = mediaFolder;
    const struct {
        int capacity;
        const char16_t* expected;
    } cases[] = {{8, u"picture"}, {32, u"picture.jpg"}, {1, u""}};
    // The capacity includes the terminating zero: 8 leaves room for the 7 characters of "picture",
    // 32 takes all 11 of "picture.jpg", and 1 holds only the zero.
    for (const auto& c : cases) {
        // The real buffer has 32 characters in each case, so only the capacity passed can cut the
        // name. The "old" in it shows, with capacity 1, that an empty name was really written.
        char16_t buffer[32] = u"old";
        testsupport::WhenModalOpens([](QWidget* modal) {
            auto* selector = static_cast<TMediaSelector*>(modal);
            selector->SelectFiles({"picture.jpg"});
            selector->ChooseOK(false);
        }, 5000, "TMediaSelector");
        // A shortened name still counts as a choice: the answer is 1 in each case.
        EXPECT_EQ(TfrmChangeMedia::ChooseMediaCallback(u"Pick", buffer, u".jpg|.png", c.capacity), 1) << c.capacity;
        EXPECT_EQ(QString::fromUtf16(buffer), QString::fromUtf16(c.expected)) << c.capacity;
    }
    CurrentMediaFolder.clear();
}

// Needs no fixture and no database: with both pointers null, Execute must return before it uses
// either or opens a window.
TEST(ChangeMediaNoPage, AnswersFalseWithoutAPage)
{
    TfrmChangeMedia dialog;
    EXPECT_FALSE(dialog.Execute(nullptr, nullptr, true, QString()));
}

}  // namespace
