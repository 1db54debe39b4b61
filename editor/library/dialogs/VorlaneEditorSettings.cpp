#include "editor/library/dialogs/VorlaneEditorSettings.h"

#include "core/controls/dialogs/DialogTopBar.h"
#include "core/controls/dialogs/frmMenuDialog.h"
#include "core/controls/forms/VorlaneButton.h"
#include "core/model/records/UserSettings.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/dialogs/SocksConfiguration.h"
#include "platform/files/Paths.h"
#include "platform/gui/KeptPlace.h"
#include "platform/gui/SystemColors.h"
#include "editor/library/launcher/PagePreview.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace platform;

namespace {

constexpr int kWidth = 676;
constexpr int kHeight = 381;
constexpr int kTopBarHeight = 61;
constexpr int kBottomBarHeight = 55;
const char* const kColourProperty = "vlnColour";

QFont TimesBold(int pixels)
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

QSpinBox* NewSpin(QWidget* parent, int low, int high)
{
    auto* s = new QSpinBox(parent);
    s->setRange(low, high);
    s->setMinimumWidth(72);
    return s;
}

// Two spin edits joined by "X".
QHBoxLayout* Pair(QWidget* parent, QSpinBox* a, QSpinBox* b)
{
    auto* row = new QHBoxLayout;
    row->addWidget(a);
    row->addWidget(new QLabel(QStringLiteral("X"), parent));
    row->addWidget(b);
    row->addStretch(1);
    return row;
}

}  // namespace

TfrmEditorSettings::TfrmEditorSettings(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Vorlane Editor Settings"));
    setFixedSize(kWidth, kHeight);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    auto* inner = new QWidget(this);
    inner->setGeometry(3, 3, kWidth - 6, kHeight - 6);
    QPalette white = inner->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    inner->setPalette(white);
    inner->setAutoFillBackground(true);
    const int innerW = kWidth - 6, innerH = kHeight - 6;

    const tDialogTopBar topBar = MakeDialogTopBar(inner, innerW, QStringLiteral("Editor Settings"));
    QLabel* top = topBar.picture;
    QLabel* title = topBar.title;

    // The settings, in two columns between the top picture and the button bar.
    auto* body = new QWidget(inner);
    body->setGeometry(0, kTopBarHeight, innerW, innerH - kTopBarHeight - kBottomBarHeight);
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(12, 8, 12, 6);
    columns->setSpacing(14);
    auto* left = new QGridLayout;
    auto* right = new QGridLayout;
    left->setVerticalSpacing(4);
    right->setVerticalSpacing(4);
    columns->addLayout(left, 4);
    columns->addLayout(right, 3);

    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, body);
        dragHandles_ << l;
        return l;
    };
    server_ = new QLineEdit(body);
    user_ = new QLineEdit(body);
    pass_ = new QLineEdit(body);
    // The login is shown, never edited; the password only as bullets.
    pass_->setEchoMode(QLineEdit::Password);
    for (QLineEdit* e : {server_, user_, pass_}) {
        e->setEnabled(false);
        QPalette p = e->palette();
        p.setColor(QPalette::Disabled, QPalette::Base, ToQColor(clBtnFace));
        e->setPalette(p);
    }
    left->addWidget(label(QStringLiteral("Database Server:")), 0, 0);
    left->addWidget(server_, 0, 1);
    left->addWidget(label(QStringLiteral("Database User:")), 1, 0);
    left->addWidget(user_, 1, 1);
    left->addWidget(label(QStringLiteral("Database Pass:")), 2, 0);
    left->addWidget(pass_, 2, 1);

    trigger_ = new QComboBox(body);
    trigger_->addItems({QStringLiteral("None"), QStringLiteral("Keyboard Wedge"), QStringLiteral("Serial/Com Port")});
    portLabel_ = label(QStringLiteral("Port: COM"));
    port_ = NewSpin(body, 1, 99);
    port_->setMinimumWidth(52);
    trigger_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* triggerRow = new QHBoxLayout;
    triggerRow->addWidget(trigger_);
    triggerRow->addStretch(1);
    left->addWidget(label(QStringLiteral("External Trigger:")), 3, 0);
    left->addLayout(triggerRow, 3, 1);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port_);
    portRow->addStretch(1);
    left->addWidget(portLabel_, 4, 0);
    left->addLayout(portRow, 4, 1);

    gridX_ = NewSpin(body, 5, 1024);
    gridY_ = NewSpin(body, 5, 1024);
    left->addWidget(label(QStringLiteral("Editor Grid Size:")), 5, 0);
    left->addLayout(Pair(body, gridX_, gridY_), 5, 1);
    pageW_ = NewSpin(body, 100, 65535);
    pageH_ = NewSpin(body, 100, 65535);
    left->addWidget(label(QStringLiteral("Default Page Size:")), 6, 0);
    left->addLayout(Pair(body, pageW_, pageH_), 6, 1);
    lockPages_ = new QCheckBox(QStringLiteral("New Pages Default to \"Locked\" State"), body);
    lockScripts_ = new QCheckBox(QStringLiteral("New Script Entries Default to \"Locked\" State"), body);
    left->addWidget(lockPages_, 7, 0, 1, 2);
    left->addWidget(lockScripts_, 8, 0, 1, 2);
    left->setRowStretch(9, 1);
    left->setColumnStretch(1, 1);

    const QString swatchLabels[3] = {QStringLiteral("Editor Border Colour:"), QStringLiteral("Grid/Selection Colour:"),
                                     QStringLiteral("Guide Colour:")};
    for (int i = 0; i < 3; ++i) {
        auto* swatch = new QWidget(body);
        swatch->setFixedSize(40, 22);
        swatch->setAutoFillBackground(true);
        swatches_[i] = swatch;
        auto* pick = new QPushButton(QStringLiteral("&Pick..."), body);
        connect(pick, &QPushButton::clicked, this, [this, swatch] { PickColour(swatch); });
        right->addWidget(label(swatchLabels[i]), i, 0);
        right->addWidget(swatch, i, 1);
        right->addWidget(pick, i, 2);
    }
    vmr_ = new QCheckBox(QStringLiteral("Use VMR for DirectShow Videos"), body);
    startupAnim_ = new QCheckBox(QStringLiteral("Show Animation on Startup"), body);
    smoothAnim_ = new QCheckBox(QStringLiteral("Enable Smooth Menu Animation"), body);
    welcome_ = new QCheckBox(QStringLiteral("Show the Welcome Screen on startup"), body);
    updates_ = new QCheckBox(QStringLiteral("Check for updates on startup"), body);
    int row = 3;
    for (QCheckBox* c : {vmr_, startupAnim_, smoothAnim_, welcome_, updates_})
        right->addWidget(c, row++, 0, 1, 3);
    right->setRowStretch(row, 1);
    right->setColumnStretch(0, 1);
    updates_->setEnabled(false);
    startupAnim_->setEnabled(false);

    auto* bar = new QWidget(inner);
    bar->setGeometry(0, innerH - kBottomBarHeight, innerW, kBottomBarHeight);
    QPalette grey = bar->palette();
    grey.setColor(QPalette::Window, ToQColor(2236964));
    bar->setPalette(grey);
    bar->setAutoFillBackground(true);
    auto makeButton = [&](const QString& caption, int x) {
        auto* b = new TVorlaneButton(bar);
        b->setGeometry(x, 4, 128, 48);
        b->SetButtonFont(TimesBold(16));
        b->SetFontColor(clWhite);
        b->SetBitmapResourceName(QStringLiteral("BTN_BLANK"));
        b->SetCaption(caption);
        return b;
    };
    configure_ = makeButton(QStringLiteral("&Configure Player..."), 2);
    configure_->SetButtonFont(TimesBold(14));  // the longest caption, on the same button face
    proxy_ = makeButton(QStringLiteral("&Proxy Config..."), 134);
    proxy_->setEnabled(false);
    proxy_->hide();
    save_ = makeButton(QStringLiteral("&Save Settings"), innerW - 2 * 132);
    save_->SetDefault(true);
    cancel_ = makeButton(QStringLiteral("&Cancel"), innerW - 132);
    cancel_->SetCancel(true);
    configure_->setObjectName(QStringLiteral("btnConfigurePlayer"));
    save_->setObjectName(QStringLiteral("btnSave"));
    cancel_->setObjectName(QStringLiteral("btnCancel"));

    connect(trigger_, &QComboBox::currentIndexChanged, this, &TfrmEditorSettings::ApplyTriggerRule);
    connect(save_, &TVorlaneButton::clicked, this, &TfrmEditorSettings::btnSaveClick);
    connect(cancel_, &TVorlaneButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(configure_, &TVorlaneButton::clicked, this, &TfrmEditorSettings::btnConfigurePlayerClick);
    connect(proxy_, &TVorlaneButton::clicked, this, [] { ShowSocksDialog(); });

    ConfigurePlayer = [] { ShowPlayerConfiguration(); };

    dragHandles_ << inner << top << title << body;
    for (QWidget* w : dragHandles_)
        w->installEventFilter(this);
}

int TfrmEditorSettings::SwatchColour(const QWidget* swatch)
{
    return swatch->property(kColourProperty).toInt();
}

void TfrmEditorSettings::SetSwatchColour(QWidget* swatch, int colour)
{
    swatch->setProperty(kColourProperty, colour);
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, ToQColor(colour));
    swatch->setPalette(p);
}

void TfrmEditorSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first time: a dialog shown again keeps what was typed.
    if (shown_)
        return;
    shown_ = true;
    FirstShow();
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr)
        platform::CentreWhole(this, main->frameGeometry());
}

void TfrmEditorSettings::FirstShow()
{
    const tEditorSettings& s = EditorSettings();
    server_->setText(s.server);
    user_->setText(s.user);
    pass_->setText(s.pass);
    // This system counts as a current one, where the smooth animation is not offered.
    smoothAnim_->setEnabled(false);
    pageW_->setValue(s.DefaultWidth);
    pageH_->setValue(s.DefaultHeight);
    port_->setValue(s.readerport);
    welcome_->setChecked(s.ShowWelcomeScreen);
    lockPages_->setChecked(s.LockPagesByDefault);
    lockScripts_->setChecked(s.LockScriptsByDefault);
    gridX_->setValue(s.gridsizex);
    gridY_->setValue(s.gridsizey);
    SetSwatchColour(swatches_[0], s.bordercol);
    SetSwatchColour(swatches_[1], s.gridcol);
    SetSwatchColour(swatches_[2], s.guidecol);
    startupAnim_->setChecked(s.NewStartupAnim);
    smoothAnim_->setChecked(s.SmoothAnim);
    vmr_->setChecked(s.UseVMRWindow);
    updates_->setChecked(s.CheckForUpdates);
    if (s.reader <= 2)
        trigger_->setCurrentIndex(s.reader);
    ApplyTriggerRule();
}

void TfrmEditorSettings::ApplyTriggerRule()
{
    const bool serial = trigger_->currentIndex() > 1;
    portLabel_->setEnabled(serial);
    port_->setEnabled(serial);
}

void TfrmEditorSettings::PickColour(QWidget* swatch)
{
    const QColor start = ToQColor(SwatchColour(swatch));
    const QColor chosen = QColorDialog::getColor(start, this);
    if (chosen.isValid())
        SetSwatchColour(swatch, RGB(chosen.red(), chosen.green(), chosen.blue()));
}

void TfrmEditorSettings::btnSaveClick()
{
    tEditorSettings& s = EditorSettings();
    s.server = server_->text();
    s.user = user_->text();
    s.pass = pass_->text();
    s.DefaultWidth = pageW_->value();
    s.DefaultHeight = pageH_->value();
    s.readerport = port_->value();
    s.ShowWelcomeScreen = welcome_->isChecked();
    s.LockPagesByDefault = lockPages_->isChecked();
    s.LockScriptsByDefault = lockScripts_->isChecked();
    s.gridsizex = gridX_->value();
    s.gridsizey = gridY_->value();
    s.gridcol = SwatchColour(swatches_[1]);
    s.guidecol = SwatchColour(swatches_[2]);
    s.bordercol = SwatchColour(swatches_[0]);
    s.NewStartupAnim = startupAnim_->isChecked();
    s.SmoothAnim = smoothAnim_->isChecked();
    s.UseVMRWindow = vmr_->isChecked();
    s.CheckForUpdates = updates_->isChecked();
    const int reader = trigger_->currentIndex();
    if (reader >= 0 && reader <= 2)
        s.reader = quint8(reader);
    if (SaveEditorSettings(this) && User)
        User->AddTrail(QStringLiteral("MENU"), QStringLiteral("Settings Saved"));
    done(QDialog::Accepted);
}

void TfrmEditorSettings::btnConfigurePlayerClick()
{
    if (User)
        User->AddTrail(QStringLiteral("MENU"), QStringLiteral("Player Configured"));
    if (ConfigurePlayer)
        ConfigurePlayer();
}

void TfrmEditorSettings::keyPressEvent(QKeyEvent* event)
{
    if (TVorlaneButton::DialogKey(this, event))
        return;
    QDialog::keyPressEvent(event);
}

bool TfrmEditorSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && dragHandles_.contains(qobject_cast<QWidget*>(watched))) {
        MoveWindowOnPress(this, static_cast<QMouseEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
