// The script name dialog driven with keys and clicks: reserved names, dropped characters, the
// length limit and the folder mode.
#include "editor/library/dialogs/ScriptFilename.h"

#include "platform/gui/MessageBox.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Shows the dialog and waits until it is on screen, so that keys and clicks reach it. A failed
// ASSERT leaves just this helper, not the test that called it. FolderMode has to be set before the
// call.
void Open(TScrNameEdit& dialog)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
}

}  // namespace

// Puts each name into a new dialog and clicks OK: a refusal must show one warning and keep the
// dialog open, an accepted name must close it without a message.
TEST(ScriptFilename, ReservedAndEmptyNamesAreRefused)
{
    const QString reservedText =
        QStringLiteral("This filename is not allowed and is reserved for internal use.  Please choose another.");
    const struct {
        const char* name;
        QString typed;
        QString refusal;  // empty: closes with OK
    } cases[] = {
        {"downloaded schedule", "Vorlane_Downloaded_Schedule_Filename.vls", reservedText},
        {"other case", "VORLANE_trennick_AUTOMATIC_Schedule_Filename.VLS", reservedText},
        {"leading blank", " Vorlane_Downloaded_Schedule_Filename.vls", {}},
        {"nothing typed", "", "Please enter a name for this script."},
        {"ordinary", "Lobby \"North\" v2.vls", {}},
    };
    for (const auto& c : cases) {
        // Created before the click, so it is in place when a refusal opens its message box.
        testsupport::MessageBoxAnswerer answers;
        TScrNameEdit dialog;
        Open(dialog);
        // The button starts enabled because UpdateOK runs on a text change. Setting "" on an empty
        // field changes nothing, so the "nothing typed" case can still click OK and get its
        // message.
        EXPECT_TRUE(dialog.btnOK()->isEnabled()) << "nothing typed yet";
        dialog.edName()->setText(c.typed);  // as pasted: the key filter does not see it
        QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(dialog.result(), mrOk) << c.name;
            EXPECT_FALSE(dialog.isVisible()) << c.name;
            EXPECT_TRUE(answers.Asked().isEmpty()) << c.name;
            EXPECT_EQ(dialog.edName()->text(), c.typed) << "read back untrimmed";
        } else {
            EXPECT_TRUE(dialog.isVisible()) << c.name;
            ASSERT_EQ(answers.Asked().size(), 1) << c.name;
            EXPECT_EQ(answers.Asked()[0].text, c.refusal);
            EXPECT_EQ(answers.Asked()[0].caption, "Error");
            // The flags also carry the button choice, so the mask picks out the icon part before
            // comparing.
            EXPECT_EQ(answers.Asked()[0].flags & platform::MB_ICONMASK, platform::MB_ICONWARNING);
        }
    }
}

TEST(ScriptFilename, KeyFilterAndLengthLimit)
{
    TScrNameEdit dialog;
    Open(dialog);
    QLineEdit* edit = dialog.edName();
    edit->setFocus();
    // Eleven of the typed characters are refused: seven by the list in AcceptsCharacter, and "|",
    // "{", "}" and "~" for lying above "z". Blanks, quotes and the dot pass.
    QTest::keyClicks(edit, QStringLiteral("a:b\\c*d/e<f>g?h|i{j}k~l \"m\".n"));
    EXPECT_EQ(edit->text(), "abcdefghijkl \"m\".n");
    // Backspace removes the "n", Left moves in front of the dot and Delete removes it, which shows
    // that all three keys get past the filter.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "abcdefghijkl \"m\"");
    // Both characters lie above 122 (233 and 8364). They are sent as the text of an unknown key,
    // so it is the text and not the key code that gets them refused.
    for (const QString& typed : {QStringLiteral("\u00e9"), QStringLiteral("\u20ac")})
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, typed, Qt::NoModifier);
    EXPECT_EQ(edit->text(), "abcdefghijkl \"m\"");

    // Copy, cut and paste keys type control characters, which are dropped.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    // With everything selected, a cut that got through would empty the field and replace the
    // clipboard, and a paste would put "pasted" into the field.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "abcdefghijkl \"m\"");
    EXPECT_EQ(QApplication::clipboard()->text(), "pasted");

    edit->clear();
    // The 49th key passes the filter and is stopped by the field's maximum length.
    QTest::keyClicks(edit, QString(49, u'n'));
    EXPECT_EQ(edit->text(), QString(48, u'n'));
    testsupport::SaveScreenshot(&dialog, QStringLiteral("editor_script_name"));

    // The characters 31 and "{" (123) lie just outside the accepted range; in the next list the
    // blank (32) and "z" (122) are its ends, and backspace (8) is the exception below it.
    for (const QChar c : QStringLiteral("\x01\x1f{|}~\x7f\u00e9*/:<>?\\"))
        EXPECT_FALSE(TScrNameEdit::AcceptsCharacter(c)) << int(c.unicode());
    for (const QChar c : QStringLiteral("\b azAZ09.\"'-_!#$%&()+,;=@[]^`"))
        EXPECT_TRUE(TScrNameEdit::AcceptsCharacter(c)) << int(c.unicode());
}

TEST(ScriptFilename, FolderMode)
{
    testsupport::MessageBoxAnswerer answers;
    TScrNameEdit dialog;
    // Set before Open, because showEvent swaps the texts according to it.
    dialog.FolderMode = true;
    Open(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Enter a new folder name");
    EXPECT_EQ(dialog.HeaderCaption(), "New Folder");
    EXPECT_EQ(dialog.lblName()->text(), "Folder:");
    EXPECT_EQ(dialog.lblPrompt()->text(), "Enter a name for your new folder:");
    EXPECT_FALSE(dialog.btnOK()->isEnabled()) << "no name yet";
    // Blanks pass the key filter and change the text, so UpdateOK runs, but the trimmed text is
    // still empty.
    QTest::keyClicks(dialog.edName(), QStringLiteral("   "));
    EXPECT_FALSE(dialog.btnOK()->isEnabled());
    QTest::keyClick(dialog.edName(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Enter cannot confirm a blank name";
    QTest::keyClicks(dialog.edName(), QStringLiteral("Vorlane_Downloaded_Schedule_Filename.vls"));
    EXPECT_TRUE(dialog.btnOK()->isEnabled());
    testsupport::SaveScreenshot(&dialog, QStringLiteral("editor_folder_name"));
    QTest::keyClick(dialog.edName(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), mrOk) << "no reserved names for folders";
    EXPECT_TRUE(answers.Asked().isEmpty());

    // A second dialog, in script mode, checks that Escape passes the key filter and cancels.
    TScrNameEdit cancelled;
    Open(cancelled);
    QTest::keyClick(cancelled.edName(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.result(), mrCancel);
    EXPECT_FALSE(cancelled.isVisible());
}
