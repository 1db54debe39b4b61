/*
 * Edits one script line in a modal dialog: Fill spreads the line over the widgets and a few
 * working members, and Store writes them back after OK. While the form is open, changes in the
 * boxes lead to UpdateControls, which enables what fits the chosen mode and starts the lookUp_
 * timer. When that runs out, LookUp resolves the typed page or script, sets the window title and
 * leaves the page number that EditClick needs. OkClick refuses a script that would lead back to
 * one already being edited, and only warns about doubtful dates. Picking, configuring and editing
 * go through function members with defaults set in the constructor, except EditSubScript, which
 * the owner supplies.
 */
#include "scripteditor/lines/ScrLinEd.h"

#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/controls/forms/HintPause.h"
#include "editor/library/pagelist/ChoosePageScript.h"
#include "platform/gui/MessageBox.h"
#include "scripteditor/lines/DateTimeToggle.h"
#include "scripteditor/lines/fmAutoLineconfig.h"
#include "editor/library/launcher/PageEditorExit.h"
#include "editor/library/launcher/PagePreview.h"
#include "scripts/DurationCalculator.h"
#include "scripts/ScriptFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

using platform::MessageBox;

namespace {

const QString kCaption = QStringLiteral("Script Line Editor");
// Upper end of both count boxes; Fill clamps the line's numbers to it before setting them.
constexpr int kMaxCount = 999999999;

// The range begins at 1, so a run time or display limit of 0 cannot be entered here. "No override"
// and "no limit" are held by the choice box beside each count, not by a special number.
QSpinBox* CountBox(QWidget* owner, const QString& name)
{
    auto* box = new QSpinBox(owner);
    box->setObjectName(name);
    box->setRange(1, kMaxCount);
    box->setMinimumWidth(110);
    return box;
}

QString InQuotes(const QString& text)
{
    return u'"' + text + u'"';
}

}  // namespace

// The table is indexed by the Kind of the auto line settings, so its order must follow those
// values. A kind outside 0 to 4 gives an empty string instead of reading past the table; a new
// name needs the upper bound raised with it.
QString TScrLineEdit::AutoKindName(int kind)
{
    static const char* const kNames[] = {"Empty Auto Line", "Random Page", "Random Script Page", "Variable",
                                         "Sequence Script Page"};
    return kind >= 0 && kind <= 4 ? QString::fromLatin1(kNames[kind]) : QString();
}

// Builds every control first and connects the signals afterwards. The order matters: adding the
// first items to a choice box already changes its current index, and an early connection would run
// UpdateControls while some of the widgets it touches do not exist yet.
TScrLineEdit::TScrLineEdit(QWidget* owner) : tMiniForm(owner)
{
    setWindowTitle(kCaption);
    // The editor's hints stay up long enough to read.
    SetHintHidePause(10000);

    auto* top = new QWidget(this);
    auto* grid = new QGridLayout(top);
    grid->setContentsMargins(10, 10, 8, 0);
    showLabel_ = new QLabel(QStringLiteral("Show:"), top);
    mode_ = new QComboBox(top);
    mode_->setObjectName(QStringLiteral("Mode"));
    mode_->addItems({QStringLiteral("Page with ID"), QStringLiteral("Script"), QStringLiteral("Auto Line")});
    display_ = new QLineEdit(top);
    display_->setObjectName(QStringLiteral("Display"));
    pick_ = new QPushButton(QStringLiteral("..."), top);
    pick_->setObjectName(QStringLiteral("PickMedia"));
    pick_->setFixedWidth(28);
    edit_ = new QPushButton(QStringLiteral("Edit..."), top);
    edit_->setObjectName(QStringLiteral("EdScr"));
    auto* actionRow = new QHBoxLayout;
    actionRow->addWidget(mode_);
    actionRow->addWidget(display_, 1);
    actionRow->addWidget(pick_);
    actionRow->addWidget(edit_);
    grid->addWidget(showLabel_, 0, 0);
    grid->addLayout(actionRow, 0, 1, 1, 3);

    timeLabel_ = new QLabel(QStringLiteral("Display Time:"), top);
    runMode_ = new QComboBox(top);
    runMode_->setObjectName(QStringLiteral("RunMode"));
    runMode_->addItems({QStringLiteral("From Page"), QStringLiteral("Run for:")});
    timeOverride_ = CountBox(top, QStringLiteral("TimeOverride"));
    secondsLabel_ = new QLabel(QStringLiteral("seconds"), top);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(runMode_);
    timeRow->addWidget(timeOverride_);
    timeRow->addWidget(secondsLabel_);
    timeRow->addStretch(1);
    grid->addWidget(timeLabel_, 1, 0);
    grid->addLayout(timeRow, 1, 1, 1, 3);

    limitLabel_ = new QLabel(QStringLiteral("Display Limit:"), top);
    limitMode_ = new QComboBox(top);
    limitMode_->setObjectName(QStringLiteral("TimeLimitMode"));
    limitMode_->addItems({QStringLiteral("No Limit"), QStringLiteral("Display a maximum of:")});
    runLimit_ = CountBox(top, QStringLiteral("RunLimit"));
    timesLabel_ = new QLabel(QStringLiteral("times"), top);
    reset_ = new QPushButton(QStringLiteral("Reset"), top);
    reset_->setObjectName(QStringLiteral("btnReset"));
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(limitMode_);
    limitRow->addWidget(runLimit_);
    limitRow->addWidget(timesLabel_);
    limitRow->addWidget(reset_);
    limitRow->addStretch(1);
    grid->addWidget(limitLabel_, 2, 0);
    grid->addLayout(limitRow, 2, 1, 1, 3);

    enabled_ = new QCheckBox(QStringLiteral("Line Enabled"), top);
    enabled_->setObjectName(QStringLiteral("LineEnabled"));
    locked_ = new QCheckBox(QStringLiteral("Line Locked"), top);
    locked_->setObjectName(QStringLiteral("chbxLineLocked"));
    auto* flagRow = new QHBoxLayout;
    flagRow->addWidget(enabled_);
    flagRow->addWidget(locked_);
    flagRow->addStretch(1);
    grid->addLayout(flagRow, 3, 1, 1, 3);
    grid->setColumnStretch(1, 1);

    // DateGroup and GridGroup create the controls and hand them back through reference parameters,
    // so the member pointers are valid only after these calls. Object names and grid modes are
    // therefore set below them, not before.
    startGroup_ = DateGroup(QStringLiteral(" Display Start "), startEn_, startDate_, startTime_, startDateLabel_, startTimeLabel_);
    endGroup_ = DateGroup(QStringLiteral(" Display End "), endEn_, endDate_, endTime_, endDateLabel_, endTimeLabel_);
    startEn_->setObjectName(QStringLiteral("StartDateEn"));
    endEn_->setObjectName(QStringLiteral("EndDateEn"));
    auto* dates = new QHBoxLayout;
    dates->setContentsMargins(10, 0, 8, 0);
    dates->addWidget(startGroup_, 1);
    dates->addWidget(endGroup_, 1);
    timesGroup_ = GridGroup(QStringLiteral(" Time of the Day "),
                            QStringLiteral("Only display at the following times of the day:"), times_, &timesPrompt_);
    times_->SetMode(dttm15Minutes);
    daysGroup_ = GridGroup(QStringLiteral(" Day of the Week "),
                           QStringLiteral("Only display on the following days of the week:"), weekDays_, nullptr);
    weekDays_->SetMode(dttmWeekDays);
    weeksGroup_ = GridGroup(QStringLiteral(" Week of the Year "),
                            QStringLiteral("Only display on the following weeks of the year:"), weeks_, nullptr);
    weeks_->SetMode(dttmWeeks);

    advanced_ = new QPushButton(QStringLiteral("&Advanced >>"), this);
    advanced_->setObjectName(QStringLiteral("btnAdvanced"));
    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setObjectName(QStringLiteral("btnOK"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 0, 8, 8);
    bar->addWidget(advanced_);
    bar->addStretch(1);
    bar->addWidget(ok_);
    bar->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(top);
    layout->addLayout(dates);
    for (QGroupBox* g : {timesGroup_, daysGroup_, weeksGroup_}) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(10, 0, 8, 0);
        row->addWidget(g);
        layout->addLayout(row);
    }
    layout->addLayout(bar);
    // The form takes the size its layout asks for and cannot be resized by hand. That lets
    // SetAdvanced shrink or grow it just by hiding or showing the groups.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(560);

    // Each start() restarts the half second, so a look-up runs once typing pauses, not at every
    // key. Typing four characters 200 ms apart gives one LookUp, 500 ms after the last of them.
    lookUp_.setSingleShot(true);
    lookUp_.setInterval(500);
    connect(&lookUp_, &QTimer::timeout, this, &TScrLineEdit::LookUp);
    // Not guarded by filling_, unlike the boxes below: a text set by Fill only starts the timer,
    // and the look-up then runs once the form is filled.
    connect(display_, &QLineEdit::textChanged, this, [this] { lookUp_.start(); });
    // filling_ keeps these handlers quiet while Fill sets the boxes one after another; otherwise
    // UpdateControls would judge a mixture of the old line and the new one. Fill calls it once
    // itself at the end.
    connect(mode_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_)
            UpdateControls();
    });
    for (QComboBox* box : {runMode_, limitMode_})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!filling_)
                UpdateControls();
        });
    for (QCheckBox* box : {enabled_, startEn_, endEn_})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!filling_)
                UpdateControls();
        });
    connect(pick_, &QPushButton::clicked, this, &TScrLineEdit::PickClick);
    connect(edit_, &QPushButton::clicked, this, &TScrLineEdit::EditClick);
    connect(reset_, &QPushButton::clicked, this, &TScrLineEdit::ResetClick);
    connect(advanced_, &QPushButton::clicked, this, [this] { SetAdvanced(!advancedOpen_); });
    connect(ok_, &QPushButton::clicked, this, &TScrLineEdit::OkClick);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // The defaults of the replaceable actions. They capture the form and read project_, durations_
    // and user_ at the moment of the call, so they see what Fill stored, although they are set up
    // before any line is loaded. Without a project they work with an empty folder and project id
    // 0.
    PickPageOrScript = [this](bool scripts, QString& chosen) {
        TPageScriptPick pick(this);
        const QString folder = project_ ? ProjectFolderPath(project_->scripts) : QString();
        if (!pick.Execute(folder, scripts, durations_, false, project_ ? project_->id : 0))
            return false;
        chosen = pick.Name;
        return true;
    };
    ConfigureAutoLine = [this](tAutoLineVariables& v, QStringList& l, tAutoLineSettings& s, int projectId) {
        return TfrmAutoLine::Execute(v, l, s, projectId, this);
    };
    // Returns true only if the editor was launched and did not refuse the login; EditClick then
    // refreshes the page ID. The code starts as done, so a launch that reports nothing else counts
    // as a success.
    EditPage = [this](int projectId, int pageNumber) {
        int code = kPageOnlyDone;
        if (!LaunchPageEditor(projectId, pageNumber, user_ ? user_->Name : QString(), Password, &code))
            return false;
        if (code == kPageOnlyRefused) {
            MessageBox(this,
                       QStringLiteral("The page editor did not accept your user name and password, so the page was "
                                      "not opened."),
                       QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
            return false;
        }
        return true;
    };
    SetAdvanced(false);
}

// A late signal would end in UpdateControls, which starts lookUp_, a member that is gone by the
// time the base class deletes the child widgets. Disconnecting by receiver also removes the
// lambdas, because they were connected with this form as their context.
TScrLineEdit::~TScrLineEdit()
{
    // The choice boxes signal changes while they are taken down, after this form's own members.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

// Creates one start or end group and sets the five pointers passed by reference. The group owns
// the controls as their parent, so the form's pointers must not be deleted separately.
QGroupBox* TScrLineEdit::DateGroup(const QString& title, QCheckBox*& enable, QDateEdit*& date, QTimeEdit*& time,
                                   QLabel*& dateLabel, QLabel*& timeLabel)
{
    auto* group = new QGroupBox(title, this);
    auto* row = new QHBoxLayout(group);
    enable = new QCheckBox(QStringLiteral("Enable"), group);
    dateLabel = new QLabel(QStringLiteral("Date:"), group);
    date = new QDateEdit(group);
    date->setCalendarPopup(true);
    timeLabel = new QLabel(QStringLiteral("Time:"), group);
    time = new QTimeEdit(group);
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    row->addWidget(enable);
    row->addWidget(dateLabel);
    row->addWidget(date, 1);
    row->addWidget(timeLabel);
    row->addWidget(time, 1);
    return group;
}

// Builds a titled group with a toggle grid and its None and All buttons, which act on the grid
// directly; the form learns of the ticks only when Store reads them. label may be null if the
// caller has no use for the prompt.
QGroupBox* TScrLineEdit::GridGroup(const QString& title, const QString& prompt, TDateTimeToggle*& grid, QLabel** label)
{
    auto* group = new QGroupBox(title, this);
    auto* layout = new QGridLayout(group);
    auto* text = new QLabel(prompt, group);
    grid = new TDateTimeToggle(group);
    auto* none = new QPushButton(QStringLiteral("None"), group);
    auto* all = new QPushButton(QStringLiteral("All"), group);
    none->setObjectName(QStringLiteral("btnNone"));
    all->setObjectName(QStringLiteral("btnAll"));
    // Buttons in a dialog are auto-default unless told otherwise, so Enter with the focus on None
    // would clear the grid. With this off, Enter goes on to the default button, OK.
    for (QPushButton* b : {none, all})
        b->setAutoDefault(false);
    TDateTimeToggle* g = grid;
    connect(none, &QPushButton::clicked, g, &TDateTimeToggle::UntickAll);
    connect(all, &QPushButton::clicked, g, &TDateTimeToggle::TickAll);
    layout->addWidget(text, 0, 0, 1, 3);
    layout->addWidget(grid, 1, 0, 1, 3);
    layout->addWidget(none, 2, 1);
    layout->addWidget(all, 2, 2);
    layout->setColumnStretch(0, 1);
    if (label)
        *label = text;
    return group;
}

// Hides the action row for good; there is no way back on the same form. The flag keeps
// UpdateControls and LookUp from enabling these widgets again. mode_ and display_ still hold what
// Fill put there, so Store writes the action back from them unless SeveralLines is set.
void TScrLineEdit::HideAction()
{
    actionHidden_ = true;
    // The "Show:" label goes too: a row of nothing but its label would say nothing of what is saved.
    for (QWidget* w : {static_cast<QWidget*>(showLabel_), static_cast<QWidget*>(display_), static_cast<QWidget*>(mode_),
                       static_cast<QWidget*>(pick_), static_cast<QWidget*>(edit_)}) {
        w->hide();
        w->setEnabled(false);
    }
}

// Runs the dialog and returns true only after OK, which is also the only case in which Store
// copies the settings into the line. SeveralLines and HideAction have to be set before this call,
// as Fill already acts on them.
bool TScrLineEdit::Execute(TProjectDurationManager* durations, tVorlaneProject* project, tVorlaneProductList* pages,
                           TVorlaneScriptLine& line, QStringList* scriptsBeingEdited, tUserSettings* user)
{
    Fill(durations, project, pages, line, scriptsBeingEdited, user);
    if (exec() != QDialog::Accepted)
        return false;
    Store(line);
    return true;
}

// Loads the form from the line. The pointers are borrowed, not owned, and must outlive the use of
// the form, because LookUp and the buttons read them later. The auto line settings are decoded
// first, since the display text of an auto line comes from auto_.
void TScrLineEdit::Fill(TProjectDurationManager* durations, tVorlaneProject* project, tVorlaneProductList* pages,
                        TVorlaneScriptLine& line, QStringList* scriptsBeingEdited, tUserSettings* user)
{
    durations_ = durations;
    project_ = project;
    pages_ = pages;
    editing_ = scriptsBeingEdited;
    user_ = user;
    filling_ = true;
    DecodeAutoLineSettings(line, auto_);
    if (SeveralLines)
        SetAdvanced(true);
    enabled_->setChecked(line.Enabled);
    locked_->setChecked(line.Locked);
    if (IsSubScriptLine(line)) {
        mode_->setCurrentIndex(mScript);
        QString name;
        GetSubScriptName(line, name);
        display_->setText(name);
    } else if (IsAutoLine(line)) {
        mode_->setCurrentIndex(mAuto);
        display_->setText(AutoKindName(auto_.Kind));
    } else {
        mode_->setCurrentIndex(mPage);
        // Only an action beginning with J is shown as a page ID; a line that is neither script,
        // auto line nor such a page opens in page mode with an empty box.
        display_->setText(line.Action.startsWith(u'J') ? line.GetPageID() : QString());
    }
    runMode_->setCurrentIndex(line.OverrideDuration ? 1 : 0);
    // Brings the number into the box's range. A line holding 0 seconds shows 1, and OK stores that
    // 1 even when the override is off, because Store writes the count and the choice separately.
    timeOverride_->setValue(std::clamp(line.OverrideSeconds, 1, kMaxCount));
    limitMode_->setCurrentIndex(line.MaxRunsEnabled ? 1 : 0);
    runLimit_->setValue(std::clamp(line.MaxRunCount, 1, kMaxCount));
    // A line without an identity gets one now, kept even when the user cancels.
    if (line.LineID.isEmpty())
        line.LineID = NewScriptLineID();
    // A working copy: ResetClick replaces only this one, so a reset followed by Cancel leaves the
    // line with its identity.
    lineId_ = line.LineID;
    startEn_->setChecked(line.Start.Valid);
    // A missing date shows as today and a missing time as midnight, so the editors have something
    // to display even when the limit is off. The check box alone says whether the limit counts.
    startDate_->setDate(line.Start.Date.isValid() ? line.Start.Date : QDate::currentDate());
    startTime_->setTime(line.Start.Time.isValid() ? line.Start.Time : QTime(0, 0));
    endEn_->setChecked(line.End.Valid);
    endDate_->setDate(line.End.Date.isValid() ? line.End.Date : QDate::currentDate());
    endTime_->setTime(line.End.Time.isValid() ? line.End.Time : QTime(0, 0));
    // The line keeps one flag for each quarter hour of the day, the grid an hour and a quarter: 96
    // = 24 x 4. Flag 37 goes to hour 37 / 4 = 9 and quarter 37 % 4 = 1, which is 09:15. Store uses
    // the same sum, so both must change together.
    for (int i = 0; i < 96; ++i)
        times_->SetQuarter(i / 4, i % 4, line.QuarterHours[i]);
    // Days count from 1 to 7 but weeks from 0 to 52; Store keeps to the same bounds.
    for (int d = 1; d <= 7; ++d)
        weekDays_->SetWeekDay(d, line.DaysOfWeek[d]);
    for (int w = 0; w < 53; ++w)
        weeks_->SetWeek(w, line.WeeksOfYear[w]);
    variables_ = line.Variables;
    variableList_ = line.VariableList;
    filling_ = false;
    UpdateControls();
}

// The reverse of Fill, run after OK. It writes the disabled controls too, so a run time or date
// that is switched off keeps its value for the next time it is switched on.
void TScrLineEdit::Store(TVorlaneScriptLine& line) const
{
    line.Variables = variables_;
    line.VariableList = variableList_;
    line.LineID = lineId_;
    for (int d = 1; d <= 7; ++d)
        line.DaysOfWeek[d] = weekDays_->WeekDay(d);
    for (int w = 0; w < 53; ++w)
        line.WeeksOfYear[w] = weeks_->Week(w);
    for (int i = 0; i < 96; ++i)
        line.QuarterHours[i] = times_->Quarter(i / 4, i % 4);
    line.Locked = locked_->isChecked();
    line.Enabled = enabled_->isChecked();
    // Several lines keep each their own action.
    if (!SeveralLines) {
        // Only the chosen mode writes an action. The script name goes through SubScriptName, so
        // the stored name is the trimmed one that OkClick checked.
        switch (mode_->currentIndex()) {
        case mPage: line.SetPageID(display_->text()); break;
        case mScript: line.SetSubScript(SubScriptName()); break;
        case mAuto: EncodeAutoLineSettings(line, auto_); break;
        default: break;
        }
    }
    line.OverrideDuration = runMode_->currentIndex() == 1;
    line.OverrideSeconds = timeOverride_->value();
    line.MaxRunsEnabled = limitMode_->currentIndex() == 1;
    line.MaxRunCount = runLimit_->value();
    line.Start = {startDate_->date(), startTime_->time(), startEn_->isChecked()};
    line.End = {endDate_->date(), endTime_->time(), endEn_->isChecked()};
}

// Works out the enabled state of the controls from the boxes as they stand, so it can be called
// after any change and in any order. Later lines read isEnabled() of controls set just above, so
// the order inside matters: the units label follows its count box, and the date labels follow
// their date.
void TScrLineEdit::UpdateControls()
{
    const bool e = enabled_->isChecked();
    const int mode = mode_->currentIndex();
    if (!actionHidden_) {
        showLabel_->setEnabled(e);
        mode_->setEnabled(e);
        display_->setEnabled(e && mode != mAuto);
        pick_->setEnabled(display_->isEnabled() || mode == mAuto);
        if (mode == mAuto)
            display_->setText(AutoKindName(auto_.Kind));
        // While the box is disabled its text takes the field's background colour, so it fades from
        // view without being lost; once enabled it gets the normal text colour again.
        QPalette palette = display_->palette();
        palette.setColor(QPalette::Text, display_->isEnabled() ? QApplication::palette().color(QPalette::WindowText)
                                                               : palette.color(QPalette::Base));
        display_->setPalette(palette);
        // Comes after the general rules so that it overrides them: with several lines there is no
        // single action to show or change, and Store leaves each line's own in place.
        if (SeveralLines) {
            mode_->setEnabled(false);
            display_->clear();
            display_->setEnabled(false);
            pick_->setEnabled(false);
            showLabel_->setEnabled(false);
        }
        // In page mode this switches Edit off for now; LookUp switches it on again once the typed
        // ID is found in the page list.
        edit_->setEnabled(e && mode == mScript && !SeveralLines);
    }
    // Run time and display limit can be changed only for a single enabled page line. Each count
    // also needs its choice box on the second entry: with "No Limit" (index 0) the count, its unit
    // and Reset stay off.
    const bool pageMode = e && mode == mPage && !SeveralLines;
    timeLabel_->setEnabled(pageMode);
    runMode_->setEnabled(pageMode);
    timeOverride_->setEnabled(pageMode && runMode_->currentIndex() == 1);
    secondsLabel_->setEnabled(timeOverride_->isEnabled());
    limitLabel_->setEnabled(pageMode);
    limitMode_->setEnabled(pageMode);
    runLimit_->setEnabled(pageMode && limitMode_->currentIndex() == 1);
    timesLabel_->setEnabled(runLimit_->isEnabled());
    reset_->setEnabled(runLimit_->isEnabled());
    for (QGroupBox* g : {startGroup_, endGroup_, timesGroup_, daysGroup_})
        g->setEnabled(e);
    startDate_->setEnabled(e && startEn_->isChecked());
    startDateLabel_->setEnabled(startDate_->isEnabled());
    startTime_->setEnabled(startDate_->isEnabled());
    startTimeLabel_->setEnabled(startDate_->isEnabled());
    endDate_->setEnabled(e && endEn_->isChecked());
    endDateLabel_->setEnabled(endDate_->isEnabled());
    endTime_->setEnabled(endDate_->isEnabled());
    endTimeLabel_->setEnabled(endDate_->isEnabled());
    weeksGroup_->setEnabled(true);
    lookUp_.start();
}

// Resolves what is typed and shows it in the title. It changes neither the text nor the boxes, so
// it cannot set off another look-up.
void TScrLineEdit::LookUp()
{
    lookUp_.stop();
    // Cleared before anything else, so an unknown ID or another mode never leaves the number of an
    // earlier page for EditClick to open.
    pageNumber_ = -1;
    if (SeveralLines)
        return;
    switch (mode_->currentIndex()) {
    case mPage: {
        const int at = pages_ ? pages_->IndexOfPageId(display_->text()) : -1;
        const tVorlaneProduct* page = at >= 0 ? pages_->GetItem(at) : nullptr;
        setWindowTitle(kCaption + QStringLiteral(": Display Page ") + InQuotes(page ? page->title : QStringLiteral("unknown page")));
        if (page)
            pageNumber_ = page->id;
        if (!actionHidden_)
            edit_->setEnabled(page != nullptr && enabled_->isChecked());
        break;
    }
    case mScript:
        setWindowTitle(kCaption + QStringLiteral(": Run Script ")
                       + InQuotes(durations_ ? durations_->GetScriptName(SubScriptName()) : QString()));
        break;
    default: setWindowTitle(kCaption + QStringLiteral(": Auto Line")); break;
    }
}

// An auto line is configured in place on variables_, variableList_ and auto_; the script line
// itself gets them in Store. For a page or script the chosen name goes into the box, and the text
// change starts the look-up.
void TScrLineEdit::PickClick()
{
    if (mode_->currentIndex() == mAuto) {
        if (ConfigureAutoLine(variables_, variableList_, auto_, project_ ? project_->id : 0))
            UpdateControls();
        return;
    }
    QString chosen;
    if (PickPageOrScript(mode_->currentIndex() == mScript, chosen))
        display_->setText(chosen);
}

// Opens the page or script named in the box. A page needs the number LookUp found; a script is
// resolved to its file here, after the check that it is not already open further up the chain.
void TScrLineEdit::EditClick()
{
    if (mode_->currentIndex() == mPage) {
        if (pageNumber_ < 0) {
            MessageBox(this, QStringLiteral("This page could not be found."), QStringLiteral("Error"),
                       platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        // The right is tested only for a user with an ID above 0; without a user, or with ID 0,
        // the page editor is opened.
        if (user_ && user_->ID > 0 && !(user_->Rights & UserRights::PageEdit)) {
            MessageBox(this, QStringLiteral("Your account does not have access rights to edit pages"),
                       QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        if (EditPage(project_ ? project_->id : 0, pageNumber_) && pages_) {
            // The page's ID may differ after the edit while its number stays the same, so the box
            // is refilled by number. An empty answer leaves the typed text alone.
            const QString id = pages_->PageIdOfPage(pageNumber_);
            if (!id.isEmpty())
                display_->setText(id);
        }
        return;
    }
    if (mode_->currentIndex() != mScript)
        return;
    const QString name = SubScriptName();
    if (EditedAbove(name)) {
        MessageBox(this, QStringLiteral("You are already editing this script."), QStringLiteral("Error"),
                   platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // The file the player would play for this name, whatever the letter case the line gives it.
    const QString file = ScriptFileOf(ScriptsFolder(), name);
    if (file.isEmpty()) {
        MessageBox(this, QStringLiteral("This script could not be found."), QStringLiteral("Error"),
                   platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // EditSubScript has no default in the constructor, and calling an empty function object would
    // throw. It also receives the list of scripts being edited, so that a nested editor can check
    // against it.
    if (EditSubScript)
        EditSubScript(file, editing_);
    if (user_)
        user_->AddTrail(QStringLiteral("SCRIPTED"), QStringLiteral("Script ") + InQuotes(name) + QStringLiteral(" was edited"));
}

QString TScrLineEdit::ScriptsFolder() const
{
    return project_ ? ProjectFolderPath(project_->scripts) : QString();
}

// True if the name stands for a script in editing_. When both names lead to a file, the files'
// keys are compared, so two spellings of one file match. When either has no file, the names are
// compared without regard to case: " New.vls" in the list matches "new.vls". The name is expected
// trimmed, as SubScriptName returns it; a null list means no script is being edited.
bool TScrLineEdit::EditedAbove(const QString& name) const
{
    if (!editing_)
        return false;
    const QString folder = ScriptsFolder();
    const QString file = ScriptFileOf(folder, name);
    for (const QString& above : *editing_) {
        const QString aboveFile = ScriptFileOf(folder, above);
        if (file.isEmpty() || aboveFile.isEmpty() ? above.trimmed().compare(name, Qt::CaseInsensitive) == 0
                                                  : ScriptFileKey(aboveFile) == ScriptFileKey(file))
            return true;
    }
    return false;
}

QString TScrLineEdit::SubScriptName() const
{
    // Blanks at the ends are no part of a script's name (the player trims them as it reads the
    // line): they must not slip a script past the loop check, nor be stored.
    return display_->text().trimmed();
}

// The reset consists of a new line identity. It is held in lineId_ and reaches the line only
// through Store, so it takes effect after OK and is dropped on Cancel.
void TScrLineEdit::ResetClick()
{
    if (MessageBox(this, QStringLiteral("Reset display counters on remote players? Are you sure?"),
                   QStringLiteral("Reset Display Limit"), platform::MB_OKCANCEL | platform::MB_ICONQUESTION)
        == platform::IDOK)
        lineId_ = NewScriptLineID();
}

void TScrLineEdit::OkClick()
{
    // Two checks, both skipped without a list of scripts being edited. The first catches a script
    // that is itself in the list. The second reads the chosen script and follows its contents:
    // while A is edited, B is not in the list, but a line in B that runs A would close the loop.
    if (editing_ && mode_->currentIndex() == mScript && !SeveralLines) {
        // The name as it will be stored, and the file it stands for as the player finds it:
        // " lead.vls" and "LEAD.vls" are lead.vls.
        const QString name = SubScriptName();
        if (EditedAbove(name)) {
            MessageBox(this,
                       QStringLiteral("The specified script cannot be used because it would cause an infinite script "
                                      "loop to occur with previous scripts."),
                       QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        const QString folder = ScriptsFolder();
        const QString file = ScriptFileOf(folder, name);
        tVorlaneScript script;
        // A copy, so the search cannot alter the list shared with the other editors.
        QStringList path = *editing_;
        // A script with no file, or one that cannot be loaded, has no contents to follow and is
        // accepted.
        if (!file.isEmpty() && script.LoadFromFile(file) && script.ContainsScriptLoop(folder, path)) {
            MessageBox(this,
                       QStringLiteral("The specified script cannot be used because it would cause an infinite script "
                                      "loop to occur with this script."),
                       QStringLiteral("Infinite Script Error"), platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
    }
    // These messages only inform; the form closes with OK either way. A switched-off line disables
    // the date groups and so gets no warning. An end date of today is not yet past, and the
    // one-day notice appears only when the past-date warning did not.
    if (endEn_->isChecked() && endEn_->isEnabled()) {
        if (QDate::currentDate() > endDate_->date()) {
            MessageBox(this, QStringLiteral("WARNING: The ending date for this line in the script is in the past!"),
                       QStringLiteral("OUT OF DATE WARNING"), platform::MB_OK | platform::MB_ICONINFORMATION);
        } else if (startEn_->isChecked() && startEn_->isEnabled() && startDate_->date() == endDate_->date()) {
            MessageBox(this, QStringLiteral("WARNING: This line will only be shown for 1 day."), QStringLiteral("WARNING"),
                       platform::MB_OK | platform::MB_ICONINFORMATION);
        }
    }
    accept();
}

void TScrLineEdit::SetAdvanced(bool open)
{
    // Taken before the groups change, since adjustSize gives the form another size and with it
    // another middle.
    const QPoint centre = frameGeometry().center();
    advancedOpen_ = open;
    for (QWidget* g : {static_cast<QWidget*>(startGroup_), static_cast<QWidget*>(endGroup_),
                       static_cast<QWidget*>(timesGroup_), static_cast<QWidget*>(daysGroup_),
                       static_cast<QWidget*>(weeksGroup_)})
        g->setVisible(open);
    advanced_->setText(open ? QStringLiteral("&Advanced <<") : QStringLiteral("&Advanced >>"));
    adjustSize();
    // A shown form keeps its middle where it was as it grows or shrinks (it grows up and down, left
    // and right alike), without leaving the screen's work area.
    if (isVisible()) {
        QRect placed = frameGeometry();
        placed.moveCenter(centre);
        if (screen()) {
            const QRect work = screen()->availableGeometry();
            // Right and bottom are limited first, left and top last, so a form larger than the
            // work area keeps its top-left corner in view. With a work area from 0 to 1919, a form
            // 600 wide whose right edge would reach 2100 moves to 1320..1919.
            placed.moveRight(std::min(placed.right(), work.right()));
            placed.moveBottom(std::min(placed.bottom(), work.bottom()));
            placed.moveLeft(std::max(placed.left(), work.left()));
            placed.moveTop(std::max(placed.top(), work.top()));
        }
        move(placed.topLeft());
    }
}
