#pragma once
#include "scripteditor/lines/MiniForm.h"
#include "scripts/VorlaneScriptEngine.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class TDateTimeToggle;
class TProjectDurationManager;
class tUserSettings;
class tVorlaneProductList;
class tVorlaneProject;

// Edits one line of a script, or the shared timing of several: what it plays (a page by its page
// ID, another script, or an automatic line), how long and how often, whether it is enabled and
// locked, its start and end, and the quarter hours, week days and weeks in which it may play.
class TScrLineEdit : public tMiniForm {
    Q_OBJECT
public:
    explicit TScrLineEdit(QWidget* owner = nullptr);
    ~TScrLineEdit() override;

    // Shows the editor for the line; on OK the line takes the edited values and the result is
    // true. scriptsBeingEdited (may be null) names the scripts open above this one, which a
    // sub-script line must not run.
    bool Execute(TProjectDurationManager* durations, tVorlaneProject* project, tVorlaneProductList* pages,
                 TVorlaneScriptLine& line, QStringList* scriptsBeingEdited, tUserSettings* user);
    // What Execute does before showing, and after OK.
    void Fill(TProjectDurationManager* durations, tVorlaneProject* project, tVorlaneProductList* pages,
              TVorlaneScriptLine& line, QStringList* scriptsBeingEdited, tUserSettings* user);
    void Store(TVorlaneScriptLine& line) const;

    // Set before Execute: the timing of several lines at once (the action is not edited).
    bool SeveralLines = false;
    // Hides and disables what names the action, for one line copied to several pages.
    void HideAction();
    // The logged-in user's password, handed to the page editor through its environment.
    QString Password;

    // What "..." and "Edit..." open (the picker, the auto line dialog, the page editor and the
    // script edit form unless a test answers).
    std::function<bool(bool scripts, QString& chosen)> PickPageOrScript;
    std::function<bool(tAutoLineVariables&, QStringList&, tAutoLineSettings&, int projectId)> ConfigureAutoLine;
    std::function<bool(int projectId, int pageNumber)> EditPage;
    // The script edit form that opened this editor sets this one: the form lives above this library.
    std::function<bool(const QString& path, QStringList* scriptsBeingEdited)> EditSubScript;

    enum tMode { mPage = 0, mScript = 1, mAuto = 2 };
    QComboBox* Mode() const { return mode_; }
    QLineEdit* Display() const { return display_; }
    QPushButton* PickMedia() const { return pick_; }
    QPushButton* EdScr() const { return edit_; }
    QComboBox* RunMode() const { return runMode_; }
    QSpinBox* TimeOverride() const { return timeOverride_; }
    QComboBox* TimeLimitMode() const { return limitMode_; }
    QSpinBox* RunLimit() const { return runLimit_; }
    QPushButton* btnReset() const { return reset_; }
    QCheckBox* LineEnabled() const { return enabled_; }
    QCheckBox* chbxLineLocked() const { return locked_; }
    QCheckBox* StartDateEn() const { return startEn_; }
    QDateEdit* StartDate() const { return startDate_; }
    QTimeEdit* StartTime() const { return startTime_; }
    QCheckBox* EndDateEn() const { return endEn_; }
    QDateEdit* EndDate() const { return endDate_; }
    QTimeEdit* EndTime() const { return endTime_; }
    TDateTimeToggle* Times() const { return times_; }
    TDateTimeToggle* WeekDays() const { return weekDays_; }
    TDateTimeToggle* Weeks() const { return weeks_; }
    QPushButton* btnAdvanced() const { return advanced_; }
    QPushButton* btnOK() const { return ok_; }
    QPushButton* btnCancel() const { return cancel_; }
    QTimer* LookUpTimer() { return &lookUp_; }
    bool AdvancedOpen() const { return advancedOpen_; }
    QString WorkingLineID() const { return lineId_; }
    int PageNumber() const { return pageNumber_; }

    // The timer's work: finds the page or script that Display names and says so in the caption.
    void LookUp();
    // The enabling rules.
    void UpdateControls();
    void SetAdvanced(bool open);
    // OK's checks; closes with OK when they pass.
    void OkClick();

    // The names of the automatic kinds 0 to 4 as Display shows them.
    static QString AutoKindName(int kind);

private:
    // The sub-script that Display names, as it is checked and stored.
    QString SubScriptName() const;
    // The project's scripts folder (empty without a project).
    QString ScriptsFolder() const;
    // Whether the name stands for a script being edited above this line (the same file).
    bool EditedAbove(const QString& name) const;
    void PickClick();
    void EditClick();
    void ResetClick();
    QGroupBox* DateGroup(const QString& title, QCheckBox*& enable, QDateEdit*& date, QTimeEdit*& time, QLabel*& dateLabel,
                         QLabel*& timeLabel);
    QGroupBox* GridGroup(const QString& title, const QString& prompt, TDateTimeToggle*& grid, QLabel** label);

    QLabel* showLabel_;
    QComboBox* mode_;
    QLineEdit* display_;
    QPushButton* pick_;
    QPushButton* edit_;
    QLabel* timeLabel_;
    QComboBox* runMode_;
    QSpinBox* timeOverride_;
    QLabel* secondsLabel_;
    QLabel* limitLabel_;
    QComboBox* limitMode_;
    QSpinBox* runLimit_;
    QLabel* timesLabel_;
    QPushButton* reset_;
    QCheckBox* enabled_;
    QCheckBox* locked_;
    QGroupBox* startGroup_;
    QGroupBox* endGroup_;
    QGroupBox* timesGroup_;
    QGroupBox* daysGroup_;
    QGroupBox* weeksGroup_;
    QCheckBox* startEn_;
    QDateEdit* startDate_;
    QTimeEdit* startTime_;
    QLabel* startDateLabel_;
    QLabel* startTimeLabel_;
    QCheckBox* endEn_;
    QDateEdit* endDate_;
    QTimeEdit* endTime_;
    QLabel* endDateLabel_;
    QLabel* endTimeLabel_;
    TDateTimeToggle* times_;
    TDateTimeToggle* weekDays_;
    TDateTimeToggle* weeks_;
    QLabel* timesPrompt_;
    QPushButton* advanced_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QTimer lookUp_;

    TProjectDurationManager* durations_ = nullptr;
    tVorlaneProject* project_ = nullptr;
    tVorlaneProductList* pages_ = nullptr;
    QStringList* editing_ = nullptr;
    tUserSettings* user_ = nullptr;
    QString lineId_;
    tAutoLineVariables variables_;
    QStringList variableList_;
    tAutoLineSettings auto_;
    int pageNumber_ = -1;
    bool filling_ = false;
    bool advancedOpen_ = false;
    bool actionHidden_ = false;
};
