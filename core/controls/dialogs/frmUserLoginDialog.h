#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class TVorlaneButton;
class tUserSettings;

// The log-in dialog the editor shows at start when user accounts exist. It fills the user it is
// given (on the logins database's session); after it closed with Accepted that object holds
// the logged-in user.
class TfrmUserLogin : public QDialog {
    Q_OBJECT
public:
    TfrmUserLogin(tUserSettings* user, QWidget* owner = nullptr);

    QComboBox* pnlLoginUser() const { return userList_; }
    QLineEdit* pnlLoginPassword() const { return password_; }
    TVorlaneButton* btnLogin() const { return login_; }
    TVorlaneButton* dlgBtn3() const { return quit_; }
    QWidget* pnlLogin() const { return loginPanel_; }

    void btnLoginClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FirstShow();

    tUserSettings* user_;  // not owned
    int tag_ = 0;          // set once the dialog was shown
    QWidget* loginPanel_;
    QComboBox* userList_;
    QLineEdit* password_;
    TVorlaneButton* login_;
    TVorlaneButton* quit_;
    QList<QWidget*> dragHandles_;
};
