// The sign-off dialog's checks and the run that writes the decision and the audit trail, and the
// page ID dialog's rules, over a real server.
#include "editor/pages/SignOff.h"

#include "editor/pages/GetPageID.h"
#include "editor/pages/testdata/PagesDatabase.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

TEST(SignOffDialogTest, DecliningNeedsAnExplanationAndSigningNeedsAName)
{
    const struct {
        int state;
        const char* name;
        const char* notes;
        const char* refusal;  // null: accepted
    } cases[] = {
        {0, "", "", nullptr},
        {1, "Ann", "", "You MUST enter an explanation as to why you failed the sign off before pressing OK"},
        {1, "Ann", "  \n ", "You MUST enter an explanation as to why you failed the sign off before pressing OK"},
        {1, "   ", "Logo is wrong", "You MUST enter your name in the name box before pressing OK"},
        {1, "Ann", "Logo is wrong", nullptr},
        {2, "  ", "", "You MUST enter your name in the name box before pressing OK"},
        {2, "Ann", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        TSignme dialog;
        dialog.show();
        dialog.Mode->setCurrentIndex(c.state);
        EXPECT_EQ(dialog.NameBox->isEnabled(), c.state != 0);
        EXPECT_EQ(dialog.NotesBox->isEnabled(), c.state == 1);
        dialog.NameBox->setText(QString::fromLatin1(c.name));
        dialog.NotesBox->setPlainText(QString::fromLatin1(c.notes));
        testsupport::MessageBoxAnswerer answers;
        dialog.OKClick();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.refusal == nullptr) << c.name << "/" << c.notes;
        if (c.refusal) {
            ASSERT_EQ(answers.Asked().size(), 1);
            EXPECT_EQ(answers.Asked()[0].text, c.refusal);
        }
    }
}

class SignOffRunTest : public PagesDatabaseTest {
protected:
    // Runs the sign-off dialog for the page, letting act fill it in before OK or Cancel.
    bool Run(tVorlaneProduct& page, tUserSettings* who, const std::function<void(TSignme&)>& act)
    {
        testsupport::WhenModalOpens([&](QWidget* modal) { act(*static_cast<TSignme*>(modal)); }, 10000, "TSignme");
        return RunSignOffDialog(page, who, QStringLiteral("Lobby"));
    }
    // A page Ann declined with these notes.
    static void Declined(tVorlaneProduct& page, const QString& pageId, const QString& notes)
    {
        page.pageId = pageId;
        page.signedoff = 1;
        page.signoffby = QStringLiteral("Ann");
        page.info = notes;
    }
};

TEST_F(SignOffRunTest, ApprovingWritesStateDateNameAndTrail)
{
    tVorlaneProduct page(nullptr);
    page.pageId = QStringLiteral("P1");
    page.info = QStringLiteral("first draft");
    QString shownName;
    bool readOnly = false;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_TRUE(Run(page, user.get(), [&](TSignme& d) {
        shownName = d.NameBox->text();
        readOnly = d.NameBox->isReadOnly();
        EXPECT_EQ(d.NotesBox->toPlainText(), "first draft");
        d.Mode->setCurrentIndex(2);
        testsupport::SaveScreenshot(&d, QStringLiteral("SignOffDialog"));
        d.btnOK->click();
    }));
    EXPECT_EQ(shownName, QStringLiteral("bob (%1)").arg(user->ID));
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(page.signedoff, 2);
    EXPECT_EQ(page.signoffby, shownName);
    EXPECT_GE(page.signoffdate, before);
    EXPECT_EQ(Trail("SIGNOFF"), QStringList{"Page \"P1\" sign off state changed to \"Approved\" in project \"Lobby\""});

    // OK without any change reports no change but is still written to the trail.
    const QDateTime signedAt = page.signoffdate;
    EXPECT_FALSE(Run(page, user.get(), [](TSignme& d) { d.btnOK->click(); }));
    EXPECT_EQ(page.signoffdate, signedAt);
    EXPECT_EQ(Trail("SIGNOFF").size(), 2);

    // Cancel leaves the page as it was and writes nothing.
    EXPECT_FALSE(Run(page, user.get(), [](TSignme& d) {
        d.Mode->setCurrentIndex(0);
        d.btnCancel->click();
    }));
    EXPECT_EQ(page.signedoff, 2);
    EXPECT_EQ(Trail("SIGNOFF").size(), 2);
}

// Notes kept with CR LF come back from the box with LF alone: the same notes, no change, and the
// page keeps them as stored. Escape is Cancel.
TEST_F(SignOffRunTest, NotesWithCrLfAreNoChangeAndEscapeCancels)
{
    tVorlaneProduct page(nullptr);
    Declined(page, QStringLiteral("P3"), QStringLiteral("too dark\r\nand too small"));
    EXPECT_FALSE(Run(page, nullptr, [](TSignme& d) { d.btnOK->click(); }));
    EXPECT_EQ(page.info, "too dark\r\nand too small");
    // A real change of the notes still counts.
    EXPECT_TRUE(Run(page, nullptr, [](TSignme& d) {
        d.NotesBox->setPlainText(QStringLiteral("too dark\nand too big"));
        d.btnOK->click();
    }));
    EXPECT_EQ(page.info, "too dark\nand too big");

    bool stayedOpen = false;
    testsupport::EscapeWhenModalOpens(&stayedOpen, "TSignme");
    EXPECT_FALSE(RunSignOffDialog(page, user.get(), QStringLiteral("Lobby")));
    EXPECT_FALSE(stayedOpen);
    EXPECT_TRUE(Trail("SIGNOFF").isEmpty()) << "Escape writes no trail line";
}

TEST_F(SignOffRunTest, WithoutAUserTheNameIsTypedAndNoTrailIsWritten)
{
    tVorlaneProduct page(nullptr);
    Declined(page, QStringLiteral("P2"), QStringLiteral("too dark"));
    bool readOnly = true;
    EXPECT_TRUE(Run(page, nullptr, [&](TSignme& d) {
        readOnly = d.NameBox->isReadOnly();
        EXPECT_EQ(d.NameBox->text(), "Ann");
        d.NotesBox->setPlainText(QStringLiteral("still too dark"));
        d.btnOK->click();
    }));
    EXPECT_FALSE(readOnly);
    EXPECT_EQ(page.info, "still too dark");
    EXPECT_TRUE(Trail("SIGNOFF").isEmpty());
}

TEST_F(PagesDatabaseTest, PageIdDialogRefusesIdsOfThisProjectAndShortOnes)
{
    tVorlaneProject* mine = AddProjectWithPages(QStringLiteral("Mine"), {"MENU-1"});
    tVorlaneProject* other = AddProjectWithPages(QStringLiteral("Other"), {"OTHER-1"});
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    // A different letter case is judged as the server compares the column.
    const bool caseBlind = !Column(QStringLiteral("select id from products where bar=\"menu-1\"")).isEmpty();
    const struct {
        const char* id;
        bool accepted;
    } cases[] = {{"MENU-1", false}, {"menu-1", !caseBlind}, {"OTHER-1", true}, {"NEW", true}};
    for (const auto& c : cases) {
        TfrmGetPageID dialog;
        dialog.Session = session.get();
        dialog.ProjectId = mine->id;
        dialog.show();
        dialog.edPageID->setText(QString::fromLatin1(c.id));
        testsupport::MessageBoxAnswerer answers;
        dialog.btnOk->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.id;
        if (!c.accepted) {
            ASSERT_EQ(answers.Asked().size(), 1) << c.id;
            EXPECT_EQ(answers.Asked()[0].text, "This Page ID is already in use. Please choose another one");
        }
    }
    TfrmGetPageID dialog;
    dialog.show();
    dialog.edPageID->setText(QStringLiteral("X"));
    EXPECT_FALSE(dialog.btnOk->isEnabled()) << "one character cannot be confirmed";
    dialog.edPageID->setText(QStringLiteral("XY"));
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    testsupport::SaveScreenshot(&dialog, QStringLiteral("PageIdDialog"));
    dialog.hide();

    // Escape is Cancel.
    TfrmGetPageID escaped;
    escaped.edPageID->setText(QStringLiteral("XY"));
    bool stayedOpen = false;
    EXPECT_EQ(testsupport::ExecPressingEscape(escaped, &stayedOpen), mrCancel);
    EXPECT_FALSE(stayedOpen);
}

}  // namespace
