#pragma once
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Edits the SOCKS proxy settings that every outgoing connection of the program uses.
class TfrmSocks : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSocks(QWidget* owner = nullptr);

    QCheckBox* chkUseProxy() const { return use_; }
    QLineEdit* edServer() const { return server_; }
    QSpinBox* spnPort() const { return port_; }
    QLineEdit* edUser() const { return user_; }
    QPushButton* btnSave() const { return save_; }
    QLabel* lblServer() const { return serverLabel_; }
    QLabel* lblPort() const { return portLabel_; }
    QLabel* lblUser() const { return userLabel_; }

    // The fields are enabled only while the proxy is in use; their texts stay either way.
    void ApplyEnablingRule();

private:
    QCheckBox* use_;
    QLabel* serverLabel_;
    QLineEdit* server_;
    QLabel* portLabel_;
    QSpinBox* port_;
    QLabel* userLabel_;
    QLineEdit* user_;
    QPushButton* save_;
};

// Reads the proxy settings, lets the user edit them and, on "&Save and Continue", writes them
// back (a failed write is reported in a message box). Closing the window stores nothing.
void ShowSocksDialog();

// Shows the proxy dialog when the program's first argument (after the program name) is
// "PROXYCONFIG" in any letter case; true when it did. The program then starts as usual.
bool ShowSocksDialogWhenAsked(const QStringList& arguments);
