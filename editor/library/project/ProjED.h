#pragma once
// The dialog in which a user edits one project: its name, icon, notes and size limit, its three
// folders, what the player shows at start-up, when out of order, for unknown pages and for the
// are-you-still-there prompt, the transition time, the scan sound, the screen size, and the helper
// programs kept in the project's helpers folder. Every change goes straight into the project
// object; the caller saves it on OK or reloads it on Cancel.
//
// While the dialog exists it owns a hidden window that answers a helper's project query as a
// running player's control window does, with the folders as they are typed in the dialog.
#include "core/controls/forms/classVorlaneForm.h"
#include "platform/win/WinTypes.h"

#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class TProjectDurationManager;
class tUserSettings;
class tVorlaneProject;
namespace win {
class MessageWindow;
}

class TProjectEditor : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TProjectEditor(QWidget* owner = nullptr);
    ~TProjectEditor() override;

    // The hidden window that answers helpers' project queries (class "TMainControl").
    class TMainControl;

    // Set before showing; neither is owned. The user record may be null.
    void SetProject(tVorlaneProject* project) { project_ = project; }
    void SetUser(tUserSettings* user) { user_ = user; }
    tVorlaneProject* Project() const { return project_; }
    // For a project being added: its pages and helpers are set up later.
    void HideSetupTabs();

    // Fills the controls from the project (done when the dialog is first shown).
    void FormShow();
    // Copies every control into the project and updates what the choices enable.
    void MRootChange();
    // Measures the project as stored; true when it fits its size limit.
    bool ShowProjectSize();
    // Refills the helper list from the project's helpers folder.
    void RefreshHelpers();
    // The answer to a helper's project query: 776 bytes with the folders as typed.
    QByteArray ProjectRecord() const;
    win::HWND QueryWindowHandle() const;
    // The program's own helpers folder and the integrity checker it would start.
    QString ProgramHelpersFolder() const { return programHelpers_; }
    QString CheckerPath() const { return checkerPath_; }

    QTabWidget* Pages = nullptr;
    // Project Options
    QLineEdit* txtName = nullptr;
    QLineEdit* txtIcon = nullptr;
    QPushButton* btnIcon = nullptr;
    QCheckBox* chkSizeLimit = nullptr;
    QSpinBox* spnMaxSize = nullptr;
    QComboBox* cboSizeUnit = nullptr;
    QLabel* lblCurrentSizeCaption = nullptr;
    QLabel* lblCurrentSize = nullptr;
    QPushButton* btnReCheck = nullptr;
    QPlainTextEdit* memNotes = nullptr;
    // Project Folders
    QLineEdit* MRoot = nullptr;
    QLineEdit* HRoot = nullptr;
    QLineEdit* SRoot = nullptr;
    QPushButton* btnMRoot = nullptr;
    QPushButton* btnHRoot = nullptr;
    QPushButton* btnSRoot = nullptr;
    QPushButton* btnExploreMRoot = nullptr;
    QPushButton* btnExploreHRoot = nullptr;
    QPushButton* btnExploreSRoot = nullptr;
    // Screens and Pages
    QComboBox* cboStartup = nullptr;
    QLineEdit* txtStartup = nullptr;
    QPushButton* btnStartup = nullptr;
    QLineEdit* txtOutOfOrder = nullptr;
    QPushButton* btnOutOfOrder = nullptr;
    QComboBox* cboNoPage = nullptr;
    QLineEdit* txtNoPage = nullptr;
    QPushButton* btnNoPage = nullptr;
    QLabel* lblNoPageTime = nullptr;
    QSpinBox* spnNoPageTime = nullptr;
    QLabel* lblNoPageSecs = nullptr;
    QComboBox* cboStillThere = nullptr;
    QLineEdit* txtStillThere = nullptr;
    QPushButton* btnStillThere = nullptr;
    QLabel* lblStillThereTime = nullptr;
    QSpinBox* spnStillThereTime = nullptr;
    QLabel* lblStillThereSecs = nullptr;
    QSpinBox* spnTransTime = nullptr;
    QLineEdit* txtScanSound = nullptr;
    QPushButton* btnScanSound = nullptr;
    QCheckBox* chkScanAlways = nullptr;
    QSpinBox* spnWidth = nullptr;
    QSpinBox* spnHeight = nullptr;
    QPushButton* btnScreenSize = nullptr;
    // Helper Configuration
    QListWidget* lstHelpers = nullptr;
    QPushButton* btnAddHelper = nullptr;
    QPushButton* btnRemoveHelper = nullptr;
    QPushButton* btnHelperSettings = nullptr;
    // Bottom bar
    QPushButton* btnIntegrity = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* SizeTimer = nullptr;
    QWidget* HostPanel = nullptr;  // hidden; plug-ins of the size measurement load under it

    // Button handlers, callable from tests as a click would.
    void btnOKClick();
    void btnStartupClick();
    void btnNoPageClick();
    void btnStillThereClick();
    void btnAddHelperClick();
    void btnRemoveHelperClick();
    void btnHelperSettingsClick();
    void btnIntegrityClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildProjectOptions(QWidget* page);
    void BuildProjectFolders(QWidget* page);
    void BuildScreensAndPages(QWidget* page);
    void BuildHelpers(QWidget* page);
    void SizeLimitClick();
    void SizeChanged();
    void ReCheckClick();
    // A picture, Flash or WAVE file chosen by the user into a value box; with hide the dialog
    // steps aside meanwhile.
    void ChooseFileInto(QLineEdit* box, const QString& filter, bool hide);
    // The page and script picker in page or script mode; its first choice into the box.
    void PickInto(QLineEdit* box, bool scripts);
    void ChooseFolderInto(QLineEdit* box, const QString& title);
    // The media folder as typed, as a path; empty without one.
    QString MediaFolder() const;
    // The file a value box names, found where the box's reader finds it.
    QString NamedFile(const QLineEdit* box) const;
    // The play-length manager of the scripts folder as typed, made on first use.
    TProjectDurationManager* Durations();
    void Explore(QLineEdit* box);
    void ScreenSizeClick();
    qint32 SizeFromControls() const;

    tVorlaneProject* project_ = nullptr;  // not owned
    tUserSettings* user_ = nullptr;       // not owned
    std::unique_ptr<TProjectDurationManager> durations_;
    QString durationsFolder_;
    std::unique_ptr<TMainControl> queryWindow_;
    QString programHelpers_;
    QString checkerPath_;
    int tag_ = 0;  // 1 while the controls are filled from the project
    bool shown_ = false;
};
