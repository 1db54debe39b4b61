/*
 * Lets the user edit the stored SOCKS proxy settings, either on call or at program start through
 * an argument. The dialog class holds widgets and the rule for enabling them, and knows nothing of
 * the settings. ShowSocksDialog does the transfer: it reads the settings, copies them into the
 * widgets, and after acceptance copies them back into the object that SocksProxySettings() refers
 * to before writing. That object therefore already holds the new values when a write fails.
 */
#include "editor/library/dialogs/SocksConfiguration.h"

#include "core/net/SocksProxy.h"
#include "platform/gui/MessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kEditLength = 250;
constexpr int kStoredLength = 255;

}  // namespace

TfrmSocks::TfrmSocks(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Socks Configuration"));

    auto* header = new QWidget(this);
    // The labels placed in the header inherit this palette, so their text stays black on white
    // under a dark theme too. The white is painted because autoFillBackground is on.
    QPalette white = header->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    header->setPalette(white);
    header->setAutoFillBackground(true);
    auto* title = new QLabel(QStringLiteral("SOCKS Proxy Configuration"), header);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    auto* line = new QLabel(QStringLiteral("This software supports SOCKS4 and SOCKS4a proxy servers."), header);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(14, 10, 14, 10);
    headerLayout->addWidget(title);
    headerLayout->addWidget(line);

    use_ = new QCheckBox(QStringLiteral("Use SOCKS Proxy Server"), this);
    serverLabel_ = new QLabel(QStringLiteral("Socks Server:"), this);
    server_ = new QLineEdit(this);
    server_->setMaxLength(kEditLength);
    portLabel_ = new QLabel(QStringLiteral("Port:"), this);
    port_ = new QSpinBox(this);
    // The range is that of a quint16, so the cast in ShowSocksDialog loses nothing.
    port_->setRange(0, 65535);
    userLabel_ = new QLabel(QStringLiteral("Username:"), this);
    user_ = new QLineEdit(this);
    user_->setMaxLength(kEditLength);
    save_ = new QPushButton(QStringLiteral("&Save and Continue"), this);
    save_->setDefault(true);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(14, 10, 14, 0);
    fields->addWidget(use_, 0, 0, 1, 2);
    fields->addWidget(serverLabel_, 1, 0);
    fields->addWidget(server_, 1, 1);
    fields->addWidget(portLabel_, 2, 0);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port_);
    portRow->addStretch(1);
    fields->addLayout(portRow, 2, 1);
    fields->addWidget(userLabel_, 3, 0);
    fields->addWidget(user_, 3, 1);
    fields->setColumnStretch(1, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 6, 14, 12);
    bar->addStretch(1);
    bar->addWidget(save_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addLayout(fields);
    layout->addLayout(bar);

    // clicked is sent for the user's clicks and not for setChecked(), so code that sets the box
    // itself has to call ApplyEnablingRule afterwards, as ShowSocksDialog does.
    connect(use_, &QCheckBox::clicked, this, &TfrmSocks::ApplyEnablingRule);
    connect(save_, &QPushButton::clicked, this, &QDialog::accept);
    // Taken after the layouts are filled, since the size hint comes from them; the width is at
    // least 420.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

// Switches the labels along with their fields. The check box is left out, as it must stay usable
// to turn the proxy on again. The casts give the list one common element type.
void TfrmSocks::ApplyEnablingRule()
{
    const bool on = use_->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(serverLabel_), static_cast<QWidget*>(portLabel_),
                       static_cast<QWidget*>(userLabel_), static_cast<QWidget*>(server_), static_cast<QWidget*>(port_),
                       static_cast<QWidget*>(user_)})
        w->setEnabled(on);
}

void ShowSocksDialog()
{
    // Comes before the fields are filled, so that the dialog starts from the stored settings.
    ReadSocksProxySettings();
    // A reference, so the assignments further down change the shared settings and not a copy.
    tSocksProxySettings& settings = SocksProxySettings();
    TfrmSocks dialog;
    dialog.chkUseProxy()->setChecked(settings.UseProxy);
    dialog.edServer()->setText(settings.ProxyServer);
    dialog.spnPort()->setValue(settings.ProxyPort);
    dialog.edUser()->setText(settings.UserID);
    dialog.ApplyEnablingRule();
    // Leaving here comes before the first assignment, so closing the window keeps the settings as
    // they were read.
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings.UseProxy = dialog.chkUseProxy()->isChecked();
    // The edit takes at most 250 characters, so this cut at 255 changes nothing now; it keeps the
    // stored limit in force should the edit's limit be raised.
    settings.ProxyServer = dialog.edServer()->text().left(kStoredLength);
    settings.ProxyPort = quint16(dialog.spnPort()->value());
    settings.UserID = dialog.edUser()->text().left(kStoredLength);
    if (!WriteSocksProxySettings())
        platform::MessageBox(nullptr,
                             QStringLiteral("An error occured saving your SOCKS proxy settings.\r\n"
                                            "You require Administrative rights to make these changes."),
                             QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
}

bool ShowSocksDialogWhenAsked(const QStringList& arguments)
{
    // The size is tested first, so that arguments[1] exists when it is read; with the program name
    // alone the answer is false. "ProxyConfig" matches as well, because the argument is put in
    // upper case.
    if (arguments.size() < 2 || arguments[1].toUpper() != QLatin1String("PROXYCONFIG"))
        return false;
    ShowSocksDialog();
    // True says that the dialog was shown, whether the user saved, closed it or the write failed.
    return true;
}
