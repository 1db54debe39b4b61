#pragma once
// The engineer's settings form: display, sound, trigger, database, quality and logging settings
// of the player, the folders and screen rules of every project, the system clock, the local
// variables and the recent log.
#include "core/controls/forms/classVorlaneForm.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <map>
#include <memory>
#include <set>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class TGradientPanel;
class TWindowsWaitingGradient;
class tAppSettings;
class tVorlaneProject;
class tVorlaneProjectList;
class tVorlaneSession;
namespace win {
class MessageWindow;
}

class TfrmEngineer : public TVorlaneForm {
    Q_OBJECT
public:
    using SetClockFn = std::function<bool(const QDateTime& utc, QString& error)>;

    explicit TfrmEngineer(QWidget* owner = nullptr);
    ~TfrmEngineer() override;

    // The settings into the controls (before the form is shown) and back (after OK).
    void LoadFrom(tAppSettings& settings);
    void SaveTo(tAppSettings& settings) const;

    // Rebuilds the monitor list for this many monitors ("Monitor 1" ...).
    void SetMonitorCount(int count);
    // The first show: opens the project list on the database shown and brings the controls in line.
    void FormShow();

    void ProjectChange();
    void MRootChange();
    void scanmodeChange();
    void btnOkClick();
    void SpeedButton1Click();
    // Whether the pickers show another date or time (to the minute) than when the form came up
    // or the clock was last set from them; true before the form has been shown.
    bool ClockPickChanged() const;
    void LoadRecentLog();

    // The local date-time chosen in the pickers as UTC, by the rules of the given zone (the
    // time as given when it cannot be converted).
    static QDateTime LocalPickToUtc(const QDate& date, const QTime& time, const QTimeZone& zone);

    // What the clock button uses (the system clock, unless a test says otherwise) and the zone
    // the pickers' time is in.
    SetClockFn SetClock;
    QTimeZone TimeZone = QTimeZone::systemTimeZone();

    QTabWidget* Pages = nullptr;
    // "System Settings"
    QDateEdit* DatePick = nullptr;
    QTimeEdit* TimePick = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QComboBox* ScrOn = nullptr;
    QSlider* MasterL = nullptr;
    QSlider* MasterR = nullptr;
    QCheckBox* chkCacheVLNs = nullptr;
    QSpinBox* SpnMaxCacheMem = nullptr;
    QSpinBox* spnErrors = nullptr;
    QCheckBox* chkPassProtect = nullptr;
    QLineEdit* txtPass = nullptr;
    QCheckBox* chkAero = nullptr;
    QCheckBox* chkAllScreens = nullptr;
    QLabel* lblExtMain = nullptr;
    // "Player Settings"
    QLabel* lblLocation = nullptr;
    QLabel* lblLocationCaption = nullptr;
    QLineEdit* LocationName = nullptr;
    QComboBox* scanmode = nullptr;
    QLabel* lblPort = nullptr;
    QSpinBox* scanport = nullptr;
    QSpinBox* SpnTCPPort = nullptr;
    QSpinBox* Blocker = nullptr;
    QLineEdit* server = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    QComboBox* cboImageResize = nullptr;
    QComboBox* cboFlashQuality = nullptr;
    QComboBox* cboQuicktime = nullptr;
    QLabel* lblVideo = nullptr;
    QComboBox* dsVideo = nullptr;
    QComboBox* TransQuality = nullptr;
    QCheckBox* chkThreadded = nullptr;
    QCheckBox* chkHQTransitions = nullptr;
    QCheckBox* chkAutoUpdateVars = nullptr;
    QCheckBox* chkFastBlanking = nullptr;
    QCheckBox* chkVSYNC = nullptr;
    QCheckBox* chkAntiAliased = nullptr;
    QCheckBox* chkLowQualityGif = nullptr;
    QPushButton* btnEditVariables = nullptr;
    QLabel* ErrorMsg = nullptr;
    // "Project Settings"
    QComboBox* Project = nullptr;
    QTabWidget* ProjectPages = nullptr;
    QLineEdit* MRoot = nullptr;
    QLineEdit* Helpers = nullptr;
    QLineEdit* ScriptsEdit = nullptr;
    QComboBox* StartupShow = nullptr;
    QLineEdit* StartupBox = nullptr;
    QLineEdit* OutOfOrderValue = nullptr;
    QComboBox* NoPageMode = nullptr;
    QLineEdit* PageNotFoundValue = nullptr;
    QToolButton* btnStartup = nullptr;
    QToolButton* btnPageNotFound = nullptr;
    QSpinBox* PageNotFoundTime = nullptr;
    QComboBox* StillThereMode = nullptr;
    QLineEdit* StillThereValue = nullptr;
    QToolButton* btnStillThere = nullptr;
    QSpinBox* AreyouStillThereTime = nullptr;
    QSpinBox* TranTime = nullptr;
    QLineEdit* ScanSound = nullptr;
    QCheckBox* chkScanSoundAlways = nullptr;
    QPushButton* btnRestartMaster = nullptr;
    // "Recent Log Entries"
    QPlainTextEdit* RecentLog = nullptr;
    // Bottom bar
    QWidget* pnlBottomLeft = nullptr;
    QWidget* pnlDebug = nullptr;
    QComboBox* cboLogMode = nullptr;
    QCheckBox* chkDebug = nullptr;
    QCheckBox* chkRemote = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnUpdate = nullptr;
    TGradientPanel* pnlSaving = nullptr;

    // The projects saved by the last OK, by id.
    std::set<int> SavedProjects() const { return saved_; }
    int ActiveProjectID = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDate shownDate_;
    QTime shownTime_;
    QWidget* BuildSystemPage();
    QWidget* BuildPlayerPage();
    QWidget* BuildProjectPage();
    void PageChanged();
    void ModesInLine();
    tVorlaneProject* SelectedProject() const;
    void Browse(QLineEdit* target, int mode);
    void BrowseFolder(QLineEdit* target, const QString& title);
    void BrowseFile(QLineEdit* target, const QString& filter);
    void Connect();

    // A number the settings hold that its spin box cannot show (outside the box's range) is kept
    // as it is, unless the engineer changes that box: the form shows the nearest it can.
    void ShowValue(QSpinBox* spin, int value);
    int ValueOf(const QSpinBox* spin) const;
    std::map<const QSpinBox*, int> unshown_;

    tAppSettings* settings_ = nullptr;  // not owned
    std::unique_ptr<tVorlaneSession> ProjectSession;
    std::unique_ptr<tVorlaneProjectList> ProjectList;
    std::set<int> changed_;
    std::set<int> saved_;
    bool Initialised = false;
    bool filling_ = false;
    bool pointerShown_ = false;
    bool ShowStartupError = false;
    QString StartupErrorText;
    TWindowsWaitingGradient* savingBar_ = nullptr;
    std::unique_ptr<win::MessageWindow> window_;
};

// Runs the engineer form on the settings: copies them in, shows it modally and copies them back
// on OK. True when OK was chosen.
bool RunEngineerForm(tAppSettings& settings);
