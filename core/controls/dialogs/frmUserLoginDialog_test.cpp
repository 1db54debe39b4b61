#include "core/controls/dialogs/frmUserLoginDialog.h"

#include "core/controls/forms/VorlaneButton.h"
#include "core/controls/dialogs/frmMenuDialog.h"
#include "core/model/records/UserSettings.h"
#include "core/model/testdata/LoginsFixture.h"
#include "testsupport/screen/DialogDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

class LoginDialogTest : public LoginsFixture {
protected:
    qint32 AddUser(const QString& name, const QString& password, quint16 rights)
    {
        tUserSettings u(session.get());
        u.Name = name;
        u.SetPassword(password);
        u.Rights = rights;
        EXPECT_TRUE(u.Save());
        return u.ID;
    }
    // Answers the next message box with its only button and notes its caption and text.
    void AnswerMessage()
    {
        testsupport::WhenModalOpens([this](QWidget* modal) {
            auto* box = qobject_cast<TfrmQuestionDialog*>(modal);
            ASSERT_NE(box, nullptr);
            messages << box->windowTitle() + ": " + box->lblMessage()->text();
            box->Button(1)->Click();
        }, 5000, "TfrmQuestionDialog");
    }
    QStringList messages;
};

TEST_F(LoginDialogTest, LogInOutcomesAndTheirTrail)
{
    const qint32 alice = AddUser("Alice", "Tulip42", UserRights::Admin | UserRights::SignOff);
    AddUser("bob", "other", UserRights::Reports);
    struct Case {
        const char* name;
        QString user;  // chosen in the list (added when it is not there)
        QString typed;
        bool accepted;
        QString trail;
        bool refused;  // the log-in error shows
    };
    const Case cases[] = {
        {"right password", "Alice", "Tulip42", true, QString::number(alice) + "|ACCOUNT|Logged On", false},
        {"right password in other case", "Alice", "tULIP42", true, QString::number(alice) + "|ACCOUNT|Logged On", false},
        {"wrong password", "Alice", "Tulip43", false, "0|ACCOUNT|Login attempt for user with incorrect password [Alice]", true},
        {"empty password", "Alice", "", false, "0|ACCOUNT|Login attempt for user with incorrect password [Alice]", true},
        {"unknown user", "ghost", "x", false, "0|ACCOUNT|Login attempt for unknown user failed [ghost]", true},
    };
    for (const auto& c : cases) {
        ASSERT_NE(session->Query("delete from trail"), nullptr);
        messages.clear();
        tUserSettings user(session.get());
        TfrmUserLogin dialog(&user);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.pnlLoginUser()->count(), 2);
        EXPECT_EQ(dialog.pnlLoginUser()->currentText(), "Alice") << "the first name is chosen";
        if (dialog.pnlLoginUser()->findText(c.user) < 0)
            dialog.pnlLoginUser()->addItem(c.user);
        dialog.pnlLoginUser()->setCurrentText(c.user);
        // Enter in the list goes on to the password; Enter there logs in.
        dialog.pnlLoginUser()->setFocus();
        QTest::keyClick(dialog.pnlLoginUser(), Qt::Key_Return);
        EXPECT_TRUE(dialog.pnlLoginPassword()->hasFocus()) << c.name;
        QTest::keyClicks(dialog.pnlLoginPassword(), c.typed);
        if (c.refused)
            AnswerMessage();
        QTest::keyClick(dialog.pnlLoginPassword(), Qt::Key_Return);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.name;
        EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.name;
        EXPECT_EQ(Trail(), QStringList{c.trail}) << c.name;
        EXPECT_EQ(messages, c.refused ? QStringList{"Login Error: The username or password is incorrect.  Please try again."}
                                      : QStringList{}) << c.name;
        if (c.accepted) {
            EXPECT_EQ(user.Name, "Alice");
            EXPECT_EQ(user.Rights, UserRights::Admin | UserRights::SignOff);
        }
        if (std::string(c.name) == "right password")
            testsupport::SaveScreenshot(&dialog, "UserLogin");
    }
}

TEST_F(LoginDialogTest, NoUsersAtAllRefusesAndQuitCancels)
{
    tUserSettings user(session.get());
    EXPECT_EQ(user.UserCount(), 0);
    TfrmUserLogin dialog(&user);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.pnlLoginUser()->count(), 0);
    AnswerMessage();
    dialog.btnLogin()->Click();
    EXPECT_EQ(Trail(), QStringList{"0|ACCOUNT|Login attempt for unknown user failed []"});
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(user.Rights, 0) << "nobody logged in holds no rights";
    dialog.dlgBtn3()->Click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(LoginDialogTest, DatabaseErrorIsToldAndTheDialogCancels)
{
    server.Kill();
    tSQLSession dead;  // never connected: every statement fails
    tUserSettings user(&dead);
    TfrmUserLogin dialog(&user);
    AnswerMessage();
    const int result = dialog.exec();
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(messages, QStringList{"Database Error [2]: Error communicating with the database.  Check system settings and try again."});
}

}  // namespace
