#include "core/controls/dialogs/frmUserLoginDialog.h"

#include "core/controls/dialogs/DialogTopBar.h"
#include "core/controls/forms/DropDownRows.h"
#include "core/controls/forms/VorlaneButton.h"
#include "core/controls/dialogs/frmMenuDialog.h"
#include "core/model/records/UserSettings.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QTimer>

using namespace platform;

namespace {

// Typed passwords show as "*".
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QFont TimesBold(int pixels)
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

}  // namespace

TfrmUserLogin::TfrmUserLogin(tUserSettings* user, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), user_(user)
{
    setWindowTitle(QStringLiteral("User Login"));
    setFixedSize(434, 268);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    auto* inner = new QWidget(this);
    inner->setGeometry(3, 3, 428, 262);
    QPalette white = inner->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    inner->setPalette(white);
    inner->setAutoFillBackground(true);

    const tDialogTopBar topBar = MakeDialogTopBar(inner, 428, QStringLiteral("User Login"));
    QLabel* top = topBar.picture;
    QLabel* title = topBar.title;

    loginPanel_ = new QWidget(inner);
    loginPanel_->setGeometry(0, 61, 428, 262 - 61 - 55);
    auto* userLabel = new QLabel(QStringLiteral("User:"), loginPanel_);
    userLabel->setFont(TimesBold(16));
    userLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    userLabel->setGeometry(20, 40, 110, 24);
    auto* passwordLabel = new QLabel(QStringLiteral("Password:"), loginPanel_);
    passwordLabel->setFont(TimesBold(16));
    passwordLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    passwordLabel->setGeometry(20, 84, 110, 24);

    userList_ = new QComboBox(loginPanel_);
    userList_->setObjectName(QStringLiteral("pnlLoginUser"));
    userList_->setEditable(false);
    SetDropDownRows(userList_, 20);
    userList_->setGeometry(140, 40, 240, 24);
    password_ = new QLineEdit(loginPanel_);
    password_->setObjectName(QStringLiteral("pnlLoginPassword"));
    auto* style = new StarPasswordStyle;
    style->setParent(password_);
    password_->setStyle(style);
    password_->setEchoMode(QLineEdit::Password);
    password_->setGeometry(140, 84, 240, 24);
    setTabOrder(userList_, password_);

    auto* bar = new QWidget(inner);
    bar->setGeometry(0, 262 - 55, 428, 55);
    QPalette grey = bar->palette();
    grey.setColor(QPalette::Window, ToQColor(2236964));
    bar->setPalette(grey);
    bar->setAutoFillBackground(true);

    auto makeButton = [&](const QString& caption, const QString& picture, int x) {
        auto* b = new TVorlaneButton(bar);
        b->setGeometry(x, 4, 128, 48);
        b->SetButtonFont(TimesBold(16));
        b->SetFontColor(clWhite);
        b->SetBitmapResourceName(picture);
        b->SetCaption(caption);
        return b;
    };
    login_ = makeButton(QStringLiteral("&Login"), QStringLiteral("BTN_MENU_LOGOUT"), 428 - 2 * 132);
    login_->setObjectName(QStringLiteral("btnLogin"));
    quit_ = makeButton(QStringLiteral("&Quit"), QStringLiteral("BTN_BLANK"), 428 - 132);
    quit_->setObjectName(QStringLiteral("dlgBtn3"));
    connect(login_, &TVorlaneButton::clicked, this, &TfrmUserLogin::btnLoginClick);
    connect(quit_, &TVorlaneButton::clicked, this, [this] { done(QDialog::Rejected); });

    userList_->installEventFilter(this);
    password_->installEventFilter(this);
    dragHandles_ = {inner, top, title, userLabel, passwordLabel};
    for (QWidget* w : dragHandles_)
        w->installEventFilter(this);
}

void TfrmUserLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (tag_ != 0)
        return;
    tag_ = 1;
    FirstShow();
}

void TfrmUserLogin::FirstShow()
{
    userList_->clear();
    QStringList names;
    if (user_ && user_->GetUserNames(names)) {
        userList_->addItems(names);
        if (!names.isEmpty())
            userList_->setCurrentIndex(0);
        userList_->setFocus();
        return;
    }
    // Told once the dialog is up, then the dialog gives up.
    QTimer::singleShot(0, this, [this] {
        ShowMessageDialog(QStringLiteral("Database Error [2]"),
                          QStringLiteral("Error communicating with the database.  Check system settings and try again."),
                          QStringLiteral("OK"));
        done(QDialog::Rejected);
    });
}

void TfrmUserLogin::btnLoginClick()
{
    if (!loginPanel_->isVisible() || !user_)
        return;
    const QString name = userList_->currentText();
    const QString typed = password_->text();
    const auto refuse = [] {
        ShowMessageDialog(QStringLiteral("Login Error"),
                          QStringLiteral("The username or password is incorrect.  Please try again."), QStringLiteral("OK"));
    };
    if (!user_->LoadByName(name)) {
        refuse();
        user_->AddAnonymousTrail(QStringLiteral("ACCOUNT"),
                                 QStringLiteral("Login attempt for unknown user failed [") + name + QLatin1Char(']'));
        return;
    }
    if (!user_->CheckPassword(typed)) {
        user_->AddAnonymousTrail(QStringLiteral("ACCOUNT"),
                                 QStringLiteral("Login attempt for user with incorrect password [") + name + QLatin1Char(']'));
        refuse();
        return;
    }
    user_->AddTrail(QStringLiteral("ACCOUNT"), QStringLiteral("Logged On"));
    done(QDialog::Accepted);
}

bool TfrmUserLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && watched == userList_) {
            password_->setFocus();
            return true;
        }
        if (enter && watched == password_) {
            login_->Click();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && dragHandles_.contains(static_cast<QWidget*>(watched))) {
        MoveWindowOnPress(this, static_cast<QMouseEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmUserLogin::keyPressEvent(QKeyEvent* event)
{
    if (TVorlaneButton::DialogKey(this, event))
        return;
    // Enter and Escape do nothing here: the dialog ends through its buttons.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
