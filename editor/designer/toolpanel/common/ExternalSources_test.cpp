// The tool panel's external-source commands with the real feed helper: started from the project,
// copied there when allowed, refused where it must not be.
#include "editor/designer/toolpanel/common/ExternalSources.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/designer/dialogs/FeedControls.h"
#include "editor/designer/dialogs/frmRSSConfig.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/servers/FeedHelperRun.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/QtPrinters.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"
#include "platform/win/Messages.h"
#include "text/HelperUse.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

// The texts are spelled out here again, so a change of wording in the command fails these tests.
const QString kRequired = QStringLiteral("This feature requires the Feedorn plugin to be added to this project.");
const QString kAdd = kRequired + QStringLiteral("\r\nDo you wish to add this feature?");
const QString kReplace =
    kRequired + QStringLiteral("\r\nThe project's helpers folder already holds a different \"Feedorn\". Do you wish to "
                               "replace it?");
const QString kFailed = QStringLiteral("An error occured adding the Feedorn plugin to your project.");

// The marker keeps a file that cannot be opened apart from an empty one, so an Unchanged check
// also fails if the file has vanished.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Also called when no helper runs; the wait's condition then holds from the start.
void EndHelper()
{
    // A quit that names no program ends it whoever uses it.
    win::PostMessage(tRSSInterface::HelperWindow(), HelperQuitMessage(), 0, 0);
    ASSERT_TRUE(testsupport::WaitUnderLoad([] { return !tRSSInterface::HelperRunning(); }, 5000));
}

// What lies in the project's helpers folder before the command.
enum class tBefore { Nothing, OurHelper, OurHelperNotRunnable, Foreign, ForeignReadOnly };

// Runs the real helper from temporary project folders. The helper is one program shared by the
// whole session, so each test has to begin and end with none running.
class HelperInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a helper already running, EnsureFeedHelperRuns would return true at its first check
        // and the cases would prove nothing.
        ASSERT_FALSE(tRSSInterface::HelperRunning());
        home = platform::ExeFolder();
        ours = ReadAll(testsupport::BinFolder() + "/Feedorn");
    }
    void TearDown() override
    {
        // The helper is ended before its file is removed.
        EndHelper();
        QFile::remove(home + "helpers/Feedorn");
    }

    // The program's own helper where the editor looks for it first.
    void GiveProgramTheHelper(bool give)
    {
        // QFile::copy does not overwrite, so a file left by the previous case has to go first.
        // With give false, this removal is all that is done.
        QFile::remove(home + "helpers/Feedorn");
        if (give) {
            ASSERT_TRUE(QDir().mkpath(home + "helpers"));
            ASSERT_TRUE(QFile::copy(testsupport::BinFolder() + "/Feedorn", home + "helpers/Feedorn"));
        }
    }

    // A project helpers folder of the test, holding what before says.
    QString MakeProject(tBefore before)
    {
        // The path ends with a slash because the file name is appended directly. For Nothing the
        // folder is not even created, so a test can check that the command did not create it
        // either.
        const QString folder = testsupport::MakeTempFolder("extsources") + "/helpers/";
        const QString file = folder + "Feedorn";
        if (before == tBefore::Nothing)
            return folder;
        EXPECT_TRUE(QDir().mkpath(folder));
        if (before == tBefore::OurHelper || before == tBefore::OurHelperNotRunnable) {
            EXPECT_TRUE(QFile::copy(testsupport::BinFolder() + "/Feedorn", file));
            // Dropping the execute bits makes the command pass over the file as a helper to start.
            // Its contents still match and it stays writable, so it counts as our own copy and is
            // renewed without a question.
            if (before == tBefore::OurHelperNotRunnable)
                QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        } else {
            QFile other(file);
            EXPECT_TRUE(other.open(QIODevice::WriteOnly));
            // Text that differs from the helper, in a file that is not executable, leads to the
            // question about replacing.
            other.write("someone else's notes");
            other.close();
            // Without any write bit the target counts as blocked, whatever it contains.
            if (before == tBefore::ForeignReadOnly)
                QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        return folder;
    }

    // The program folder, where GiveProgramTheHelper puts the editor's copy.
    QString home;
    // The bytes of the built helper, which a copied file has to match.
    QByteArray ours;
};

// Each row is one project state, one install mode and the person's replies, with the outcome
// expected. Taking the row with the lost mode: the file is not runnable, its contents are the
// same, Allowed asks nothing, so it is copied over and started with no message.
TEST_F(HelperInstall, StartsCopiesOrRefusesAsTheProjectAndThePersonSay)
{
    // None means no file is there, Ours means an executable file with the helper's bytes,
    // Unchanged means the bytes from before the call.
    enum tAfter { None, Ours, Unchanged };
    const struct {
        const char* name;
        tBefore before;
        bool programHasHelper;
        tHelperInstall install;
        // The replies to give, in order. asked below lists each text that has to appear, so it
        // also counts plain messages: the read-only row has one reply but two texts, the question
        // and then the failure.
        QList<int> answers;
        bool runs;
        QStringList asked;
        tAfter after;
    } cases[] = {
        {"the project's helper starts without asking", tBefore::OurHelper, false, tHelperInstall::AskFirst, {}, true,
         {}, Ours},
        {"without the program's helper the person is told", tBefore::Nothing, false, tHelperInstall::AskFirst, {},
         false, {kRequired}, None},
        {"No leaves the project as it was", tBefore::Nothing, true, tHelperInstall::AskFirst, {platform::IDNO}, false,
         {kAdd}, None},
        {"Yes copies the helper in and starts it", tBefore::Nothing, true, tHelperInstall::AskFirst,
         {platform::IDYES}, true, {kAdd}, Ours},
        {"a read-only file is not replaced", tBefore::ForeignReadOnly, true, tHelperInstall::AskFirst,
         {platform::IDYES}, false, {kAdd, kFailed}, Unchanged},
        {"a different file is replaced only after asking", tBefore::Foreign, true, tHelperInstall::AskFirst,
         {platform::IDYES}, true, {kReplace}, Ours},
        {"allowed: copied without asking", tBefore::Nothing, true, tHelperInstall::Allowed, {}, true, {}, Ours},
        {"allowed: a different file is kept when the person says No", tBefore::Foreign, true,
         tHelperInstall::Allowed, {platform::IDNO}, false, {kReplace}, Unchanged},
        {"allowed: a read-only file is left silently", tBefore::ForeignReadOnly, true, tHelperInstall::Allowed, {},
         false, {}, Unchanged},
        {"allowed: our own copy that lost its mode is renewed", tBefore::OurHelperNotRunnable, true,
         tHelperInstall::Allowed, {}, true, {}, Ours},
        {"never: nothing is copied", tBefore::Nothing, true, tHelperInstall::Never, {}, false, {}, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GiveProgramTheHelper(c.programHasHelper);
        const QString project = MakeProject(c.before);
        // Read before the command runs, since Unchanged compares with it afterwards.
        const QByteArray before = ReadAll(project + "Feedorn");
        testsupport::MessageBoxAnswerer answers(c.answers);
        QList<bool> suspensions;
        EXPECT_EQ(EnsureFeedHelperRuns(project, c.install, nullptr, [&](bool on) { suspensions << on; }), c.runs);
        // The return value and the real state of the helper have to agree, so a true without a
        // running helper fails.
        EXPECT_EQ(tRSSInterface::HelperRunning(), c.runs);
        QStringList asked;
        for (const auto& q : answers.Asked()) {
            asked << q.text;
            EXPECT_EQ(q.caption, "Helper Required");
        }
        EXPECT_EQ(asked, c.asked);
        // The panel is suspended around every question and resumed afterwards.
        if (!asked.isEmpty()) {
            // Checked only for rows that showed something. A silent copy under Allowed suspends
            // the panel too, while a project helper that simply starts does not.
            EXPECT_EQ(suspensions, (QList<bool>{true, false}));
        }
        const QFileInfo file(project + "Feedorn");
        switch (c.after) {
        case None: EXPECT_FALSE(file.exists()); break;
        case Ours:
            // Matching bytes are not enough: the row with the lost mode starts with the right
            // contents and has to gain the execute permission.
            EXPECT_TRUE(file.isExecutable());
            EXPECT_TRUE(ReadAll(file.filePath()) == ours);
            break;
        case Unchanged: EXPECT_EQ(ReadAll(file.filePath()), before); break;
        }
        // Otherwise the next row would find this row's helper running and return true at once.
        EndHelper();
    }
}

// Neither the program nor the project has a helper file, so true can come only from the one
// already running. The project's folder must not appear as a side effect.
TEST_F(HelperInstall, ARunningHelperIsTakenAsItIs)
{
    GiveProgramTheHelper(false);
    testsupport::FeedHelperRun running;
    // The function tells Start when the helper is up, so the command below cannot run too early.
    ASSERT_TRUE(running.Start({}, [] { return tRSSInterface::HelperRunning(); }));
    const QString project = MakeProject(tBefore::Nothing);
    testsupport::MessageBoxAnswerer answers;
    EXPECT_TRUE(EnsureFeedHelperRuns(project, tHelperInstall::AskFirst, nullptr));
    EXPECT_TRUE(answers.Asked().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(project));
}

// The file is runnable, so the command tries to start it and returns that result. It does not go
// on to offer a copy, although the mode is AskFirst, hence no message.
TEST_F(HelperInstall, AProgramThatShowsNoHelperWindowIsGivenUpWithoutAMessage)
{
    // Something runnable named Feedorn that ends at once and never opens the helper's window.
    const QString project = MakeProject(tBefore::Nothing);
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(QFile::copy("/bin/true", project + "Feedorn"));
    testsupport::MessageBoxAnswerer answers;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(EnsureFeedHelperRuns(project, tHelperInstall::AskFirst, nullptr));
    // The limit in milliseconds grows with the load allowance: an allowance of 2 would give 8000.
    EXPECT_LT(clock.elapsed(), 4000 + 2000 * testsupport::kLoadAllowance);
    EXPECT_TRUE(answers.Asked().isEmpty());
}

// Feed 3 "News" with two stories.
class ExternalSourceCommands : public HelperInstall {
protected:
    void SetUp() override
    {
        // The base comes first because it requires that no helper runs, and the next step starts
        // one.
        HelperInstall::SetUp();
        // Waits until the feed can really be read, not just until the helper is up. Each try uses
        // a fresh client, so nothing loaded by an earlier try is counted.
        ASSERT_TRUE(feeds.Start({{3, "News", 2}}, [] {
            tRSSInterface probe;
            return probe.LoadFeeds(true) && probe.GetStoryCount(3) == 2;
        }));
        // The folder holds no helper. The commands succeed because one already runs, and they show
        // no question that would open ahead of the dialog.
        project.helpers = MakeProject(tBefore::Nothing);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the feeds stop before the base ends whatever helper is left.
        feeds.Stop();
        HelperInstall::TearDown();
    }

    testsupport::FeedHelperRun feeds;
    tVorlaneProject project{nullptr};
    tRSSInterface client;
};

// Checks which controls the dialog enables for each kind of item, and that OK stores the record in
// every case.
TEST_F(ExternalSourceCommands, TheItemsRecordIsEditedWithWhatItsKindAllows)
{
    const struct {
        const char* name;
        int kind;
        bool crawl;
        // Whether the story and the field can be chosen. Scrolling kinds allow neither, media
        // allows a story but no field.
        bool storyOn, fieldOn;
    } cases[] = {
        {"still text", itText, false, true, true},
        {"scrolling text", itText, true, false, false},
        {"scrolling text file", itTextFile, true, false, false},
        {"scrolling feed text", itTextSource, true, false, false},
        {"media", itMedia, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tDisplayItem item;
        item.SetItemType(c.kind);
        tTextMovement movement;
        movement.crawlOn = c.crawl;
        if (c.kind != itMedia)
            item.SetTextMovement(movement);
        item.SetExternalSource({0, 3, 1, 1});
        QList<bool> suspensions;
        // Set up before the command, because the dialog blocks inside it until a button is
        // clicked.
        testsupport::WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmRSSSetup*>(modal);
            ASSERT_NE(dialog, nullptr);
            // Just one entry while the dialog is open: the helper already runs, so the check for
            // it suspended nothing.
            EXPECT_EQ(suspensions, QList<bool>{true});
            EXPECT_EQ(dialog->windowTitle(), "External Source Configuration");
            EXPECT_EQ(dialog->spinStory()->isEnabled(), c.storyOn);
            EXPECT_EQ(dialog->cboField()->isEnabled(), c.fieldOn);
            // Setting the value from code works on a disabled control too, so the scrolling rows
            // can expect the same record as the others.
            dialog->spinStory()->setValue(3);
            dialog->btnOK()->click();
        });
        EXPECT_TRUE(EditItemExternalSource(project, &item, client, nullptr,
                                           {[&](bool on) { suspensions << on; }, {}}));
        // The story shown counts from one and the stored one from zero, so 3 in the dialog becomes
        // 2 in the record. The other values stay as they were.
        EXPECT_EQ(item.GetExternalSource(), (tExternalSource{0, 3, 2, 1}));
        EXPECT_EQ(suspensions, (QList<bool>{true, false}));
    }
    // Without an item the command returns before it looks at the helper or opens anything.
    EXPECT_FALSE(EditItemExternalSource(project, nullptr, client, nullptr));
}

TEST_F(ExternalSourceCommands, CancelLeavesTheItemAndThePage)
{
    tDisplayItem item;
    item.SetItemType(itText);
    item.SetExternalSource({0, 3, 0, 4});
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmRSSSetup*>(modal);
        ASSERT_NE(dialog, nullptr);
        // A value is changed before Cancel, so that a record stored by mistake would differ from
        // the one set above.
        dialog->spinStory()->setValue(9);
        dialog->btnCancel()->click();
    });
    EXPECT_FALSE(EditItemExternalSource(project, &item, client, nullptr));
    EXPECT_EQ(item.GetExternalSource(), (tExternalSource{0, 3, 0, 4}));

    tVorlaneProduct page(nullptr);
    FeedControlsFromText(page.feedControls, "3=2-4");
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* dialog = qobject_cast<TExtControl*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->btnCancel()->click();
    });
    // A dialog cancelled is no change: no undo copy, which would count the page as changed and
    // make the designer ask about saving.
    int undoCopies = 0;
    // The suspend function is left empty, which the command has to accept. Only undo copies are
    // counted.
    EXPECT_FALSE(EditPageFeedControls(project, page, client, nullptr, {{}, [&] { ++undoCopies; }}));
    EXPECT_EQ(FeedControlsToText(page.feedControls), "3=2-4");
    EXPECT_EQ(undoCopies, 0);
}

TEST_F(ExternalSourceCommands, ThePagesControlsAreEditedAfterAnUndoCopy)
{
    tVorlaneProduct page(nullptr);
    FeedControlsFromText(page.feedControls, "3=2-4");
    // One list for both hooks and the dialog, so the order between them can be compared and not
    // just the number of calls.
    QStringList steps;
    testsupport::WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<TExtControl*>(modal);
        ASSERT_NE(dialog, nullptr);
        steps << "dialog";
        dialog->lvFeeds()->setCurrentItem(dialog->lvFeeds()->topLevelItem(0));
        // Index 1 replaces the 2 in the middle of "3=2-4", which gives the "3=1-4" expected at the
        // end.
        dialog->cboActions()->setCurrentIndex(1);
        dialog->btnOK()->click();
    });
    // The undo copy comes once the dialog has been confirmed, before the page's list changes.
    EXPECT_TRUE(EditPageFeedControls(project, page, client, nullptr,
                                     {[&](bool on) { steps << (on ? "suspend" : "resume"); },
                                      [&] { steps << "undo of " + FeedControlsToText(page.feedControls); }}));
    // The undo entry holds the list's text at the moment of the hook. The old "3=2-4" there proves
    // that the page had not been changed yet.
    EXPECT_EQ(steps, (QStringList{"suspend", "dialog", "undo of 3=2-4", "resume"}));
    EXPECT_EQ(FeedControlsToText(page.feedControls), "3=1-4");
}

}  // namespace
