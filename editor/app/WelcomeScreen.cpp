#include "editor/app/WelcomeScreen.h"

#include "core/controls/forms/VorlaneButton.h"
#include "core/controls/dialogs/frmMenuDialog.h"
#include "core/controls/forms/textLinks.h"
#include "editor/app/ScreenParts.h"
#include "editor/library/EditorSettings.h"
#include "platform/gui/KeptPlace.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/OpenUrl.h"
#include "platform/machine/TickCount.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kClientWidth = 445;
constexpr int kClientHeight = 420;
constexpr int kBorder = 4;
constexpr int kWelcomeFadeMs = 500;

// A window's opacity where the platform can blend windows (the offscreen one cannot, and says so
// on every call).
void SetOpacity(QWidget* window, double opacity)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window->setWindowOpacity(opacity);
}

TfrmWelcome::UrlOpener& Opener()
{
    static TfrmWelcome::UrlOpener opener;
    return opener;
}

TVorlaneButton* WelcomeButton(QWidget* parent, const QString& name, const QString& caption,
                              TVorlaneButtonAnimationManager* manager)
{
    auto* b = new TVorlaneButton(parent);
    b->setObjectName(name);
    b->resize(128, 48);
    b->SetBitmapResourceName(QStringLiteral("BTN_BLANK"));
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(12);
    font.setBold(true);
    b->SetButtonFont(font);
    b->SetFontColor(platform::TColor(0xFFFFFF));
    b->SetHotFontColor(platform::TColor(16744576));
    b->SetActiveFontColor(platform::TColor(8405056));
    b->SetCaption(caption);
    b->SetAnimationManager(manager);
    return b;
}

}  // namespace

// The maker's pages (our own choice of address).
const char* const TfrmWelcome::kHomePage = "https://www.vorlane.example/";
const char* const TfrmWelcome::kQuickstartPage = "https://www.vorlane.example/quickstart/";
const char* const TfrmWelcome::kManualPage = "https://www.vorlane.example/manual/";

void TfrmWelcome::SetUrlOpener(UrlOpener opener)
{
    Opener() = std::move(opener);
}

TfrmWelcome::TfrmWelcome(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmWelcome"));
    setWindowTitle(QStringLiteral("Welcome"));
    setFixedSize(kClientWidth + 2 * kBorder, kClientHeight + 2 * kBorder);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    auto* client = new QWidget(this);
    client->setGeometry(kBorder, kBorder, kClientWidth, kClientHeight);

    auto* header = new QLabel(client);
    header->setObjectName(QStringLiteral("imgHeader"));
    header->setGeometry(0, 0, kClientWidth, 110);
    header->setPixmap(QPixmap::fromImage(GradientBand({kClientWidth, 110}, QColor(70, 78, 96), QColor(22, 24, 30), true)));
    auto* title = new QLabel(QStringLiteral("Welcome to Vorlane"), header);
    QFont titleFont(QStringLiteral("Times New Roman"));
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    title->move(6, 84);
    title->adjustSize();

    const int bottomBar = 33;
    auto* panel = new QWidget(client);
    panel->setObjectName(QStringLiteral("pnlMain"));
    panel->setGeometry(0, 110, kClientWidth, kClientHeight - 110 - bottomBar);
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, QColor(36, 36, 36));
    panel->setPalette(grey);
    auto* question = new QLabel(QStringLiteral("What would you like to do?"), panel);
    QFont questionFont(QStringLiteral("Arial"));
    questionFont.setPixelSize(21);
    questionFont.setBold(true);
    question->setFont(questionFont);
    question->setStyleSheet(QStringLiteral("color: white;"));
    question->move(22, 12);
    question->adjustSize();

    auto* manager = new TVorlaneButtonAnimationManager(this);
    manager->FlashInterval = 4000;
    manager->FlashSpeed = 800;
    manager->FadeTime = 100;
    manager->FadeOutTime = 1000;
    manager->MaxAlphaValue = 200;
    manager->FlashEnabled = true;
    use_ = WelcomeButton(panel, QStringLiteral("btnUseVorlane"), QStringLiteral("Use Vorlane"), manager);
    use_->move(kClientWidth / 2 - use_->width() / 2, 71);
    quickstart_ = WelcomeButton(panel, QStringLiteral("btnQuickstart"), QStringLiteral("&Quickstart Guide"), manager);
    quickstart_->move(90, 135);
    manual_ = WelcomeButton(panel, QStringLiteral("btnManual"), QStringLiteral("View &Manual"), manager);
    manual_->move(233, 135);
    auto* footer = new QLabel(panel);
    footer->setPixmap(QPixmap::fromImage(GradientBand({kClientWidth, 61}, QColor(36, 36, 36), QColor(10, 10, 12))));
    footer->setGeometry(0, panel->height() - 61, kClientWidth, 61);
    footer->lower();

    auto* bar = new QWidget(client);
    bar->setGeometry(0, kClientHeight - bottomBar, kClientWidth, bottomBar);
    bar->setAutoFillBackground(true);
    bar->setPalette(black);
    check_ = new QCheckBox(bar);
    check_->setObjectName(QStringLiteral("cbxWelcome"));
    check_->move(7, 9);
    check_->adjustSize();
    checkLabel_ = new QLabel(QStringLiteral("Always show welcome screen on startup"), bar);
    checkLabel_->setObjectName(QStringLiteral("lblAlwaysShow"));
    checkLabel_->setStyleSheet(QStringLiteral("color: white;"));
    checkLabel_->setCursor(Qt::PointingHandCursor);
    checkLabel_->move(31, 9);
    checkLabel_->adjustSize();
    link_ = new TLinkLabel(bar);
    link_->setObjectName(QStringLiteral("lblLink"));
    link_->SetCaption(QStringLiteral("vorlane.example"));
    link_->SetNormalColor(platform::TColor(16744576));
    link_->SetHoverColor(platform::TColor(0xFFFFFF));
    link_->SetClickedColor(platform::TColor(0x00FFFF));  // yellow, red in the low byte
    link_->SetHoverStyle(fsUnderline);
    link_->SetClickedStyle(fsUnderline);
    link_->move(319, 10);
    link_->adjustSize();

    close_ = MakeWindowButton(client, QStringLiteral("btnClose"), QStringLiteral("x"), QRect(kClientWidth - 18, 0, 17, 18));

    check_->setChecked(EditorSettings().ShowWelcomeScreen);
    connect(check_, &QCheckBox::clicked, this, &TfrmWelcome::cbxWelcomeClick);
    checkLabel_->installEventFilter(this);
    connect(use_, &TVorlaneButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(close_, &TVorlaneButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(quickstart_, &TVorlaneButton::clicked, this, [this] { OpenPage(kQuickstartPage); });
    connect(manual_, &TVorlaneButton::clicked, this, [this] { OpenPage(kManualPage); });
    connect(link_, &TLinkLabel::clicked, this, [this] { OpenPage(kHomePage); });
    dragHandles_ = {header, panel, question};
    for (QWidget* w : dragHandles_)
        w->installEventFilter(this);

    // Fades in from fully transparent over half a second.
    fadeStart_ = platform::TickCount();
    SetOpacity(this, 0.0);
    fadeTimer_ = new QTimer(this);
    fadeTimer_->setSingleShot(true);
    fadeTimer_->setInterval(20);
    connect(fadeTimer_, &QTimer::timeout, this, &TfrmWelcome::tmrStartTimer);
    fadeTimer_->start();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        platform::CentreWhole(this, screen->availableGeometry());
}

void TfrmWelcome::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    check_->setStyleSheet(QStringLiteral("color: red;"));
}

void TfrmWelcome::keyPressEvent(QKeyEvent* event)
{
    // A dialog's Escape would reject it, and a rejected welcome ends the program.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Enter presses the button that holds the focus, as Space does; the dialog's own Enter looks
    // only for push buttons of the toolkit.
    if (TVorlaneButton::DialogKey(this, event))
        return;
    QDialog::keyPressEvent(event);
}

void TfrmWelcome::tmrStartTimer()
{
    fadeTimer_->stop();
    double t = double(quint32(platform::TickCount() - fadeStart_)) / kWelcomeFadeMs;
    const bool finished = t >= 1;
    t = std::clamp(t, 0.0, 1.0);
    alpha_ = int(t * 255);
    SetOpacity(this, alpha_ / 255.0);
    if (!finished)
        fadeTimer_->start();
}

void TfrmWelcome::cbxWelcomeClick()
{
    check_->setStyleSheet(QStringLiteral("color: red;"));
    // Saved at once: the choice holds even when the editor does not end normally.
    EditorSettings().ShowWelcomeScreen = check_->isChecked();
    SaveEditorSettings(this);
}

bool TfrmWelcome::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == checkLabel_ && mouse->button() == Qt::LeftButton) {
            check_->setChecked(!check_->isChecked());
            cbxWelcomeClick();
            return true;
        }
        if (dragHandles_.contains(static_cast<QWidget*>(watched))) {
            MoveWindowOnPress(this, mouse);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmWelcome::OpenPage(const char* address)
{
    const QUrl url(QString::fromLatin1(address));
    if (Opener() ? Opener()(url) : platform::OpenUrl(url))
        return;
    // A click that does nothing reads as a broken button: the person learns where the page is.
    platform::MessageBox(this,
                         QStringLiteral("No program on this computer can open the page \"") + url.toString() +
                             QStringLiteral("\". Open it in a web browser."),
                         QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
}
