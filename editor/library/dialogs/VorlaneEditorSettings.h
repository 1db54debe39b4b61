#pragma once
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;
class TVorlaneButton;
class tUserSettings;

// Edits the editor settings a user may change, saves them to the settings file and notes the
// save in the audit trail. The caller sets User, shows it modally: OK after a save.
class TfrmEditorSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditorSettings(QWidget* owner = nullptr);

    tUserSettings* User = nullptr;  // not owned; the audit trail's user
    // What "&Configure Player..." runs after its trail line: the player's own settings screen,
    // waited for. By default the preview launcher's player configuration, whose waiting window
    // stays up until the player has ended.
    std::function<void()> ConfigurePlayer;

    QLineEdit* edServer() const { return server_; }
    QLineEdit* edUser() const { return user_; }
    QLineEdit* edPass() const { return pass_; }
    QComboBox* cboTrigger() const { return trigger_; }
    QLabel* lblPort() const { return portLabel_; }
    QSpinBox* spnPort() const { return port_; }
    QSpinBox* spnGridX() const { return gridX_; }
    QSpinBox* spnGridY() const { return gridY_; }
    QSpinBox* spnPageWidth() const { return pageW_; }
    QSpinBox* spnPageHeight() const { return pageH_; }
    QCheckBox* chkLockPages() const { return lockPages_; }
    QCheckBox* chkLockScripts() const { return lockScripts_; }
    QWidget* shpBorder() const { return swatches_[0]; }
    QWidget* shpGrid() const { return swatches_[1]; }
    QWidget* shpGuide() const { return swatches_[2]; }
    QCheckBox* chkVMR() const { return vmr_; }
    QCheckBox* chkStartupAnim() const { return startupAnim_; }
    QCheckBox* chkSmoothAnim() const { return smoothAnim_; }
    QCheckBox* chkWelcome() const { return welcome_; }
    QCheckBox* chkUpdates() const { return updates_; }
    TVorlaneButton* btnSave() const { return save_; }
    TVorlaneButton* btnCancel() const { return cancel_; }
    TVorlaneButton* btnConfigurePlayer() const { return configure_; }
    TVorlaneButton* btnProxy() const { return proxy_; }

    // A swatch's colour (red in the low byte) and setting it.
    static int SwatchColour(const QWidget* swatch);
    static void SetSwatchColour(QWidget* swatch, int colour);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FirstShow();
    void ApplyTriggerRule();
    void PickColour(QWidget* swatch);
    void btnSaveClick();
    void btnConfigurePlayerClick();

    bool shown_ = false;
    QLineEdit* server_;
    QLineEdit* user_;
    QLineEdit* pass_;
    QComboBox* trigger_;
    QLabel* portLabel_;
    QSpinBox* port_;
    QSpinBox* gridX_;
    QSpinBox* gridY_;
    QSpinBox* pageW_;
    QSpinBox* pageH_;
    QCheckBox* lockPages_;
    QCheckBox* lockScripts_;
    QWidget* swatches_[3];  // border, grid/selection, guide
    QCheckBox* vmr_;
    QCheckBox* startupAnim_;
    QCheckBox* smoothAnim_;
    QCheckBox* welcome_;
    QCheckBox* updates_;
    TVorlaneButton* configure_;
    TVorlaneButton* save_;
    TVorlaneButton* cancel_;
    TVorlaneButton* proxy_;
    QList<QWidget*> dragHandles_;
};
