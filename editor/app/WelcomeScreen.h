#pragma once
// The small window that greets the user before the start screen: it fades in, offers to go on
// into the editor or to read the guides on the web, and can switch itself off for later starts.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QTimer;
class QUrl;
class TLinkLabel;
class TVorlaneButton;

class TfrmWelcome : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWelcome(QWidget* owner = nullptr);

    // Where the three web commands lead.
    static const char* const kHomePage;
    static const char* const kQuickstartPage;
    static const char* const kManualPage;

    // How a web page is opened; by default the desktop's browser. Tests put a recorder here.
    using UrlOpener = std::function<bool(const QUrl&)>;  // false: it could not be opened
    static void SetUrlOpener(UrlOpener opener);

    QCheckBox* cbxWelcome() const { return check_; }
    QLabel* lblAlwaysShow() const { return checkLabel_; }
    TVorlaneButton* btnUseVorlane() const { return use_; }
    TVorlaneButton* btnQuickstart() const { return quickstart_; }
    TVorlaneButton* btnManual() const { return manual_; }
    TVorlaneButton* btnClose() const { return close_; }
    TLinkLabel* lblLink() const { return link_; }
    QTimer* tmrStart() const { return fadeTimer_; }
    // The fade-in's opacity, 0 to 255.
    int AlphaBlendValue() const { return alpha_; }

    void cbxWelcomeClick();
    void tmrStartTimer();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape has no meaning here: only the close button ends the program. Enter presses the
    // focused button.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenPage(const char* address);

    quint32 fadeStart_ = 0;
    int alpha_ = 0;
    QTimer* fadeTimer_;
    QCheckBox* check_;
    QLabel* checkLabel_;
    TVorlaneButton* use_;
    TVorlaneButton* quickstart_;
    TVorlaneButton* manual_;
    TVorlaneButton* close_;
    TLinkLabel* link_;
    QList<QWidget*> dragHandles_;
};
