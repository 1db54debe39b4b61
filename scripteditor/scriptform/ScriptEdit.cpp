/*
 * Runs the script editor form: EditScript() opens a script file under a lock, lets the user change
 * its settings and lines, and saves it. Open() has to succeed before the form is shown, and is
 * meant for one call per form. The grid, the settings tab and the play time work on script_, the
 * copy in memory; the file is written by "&Save" and before a tool is run. Other dialogs and
 * programs are reached through function members set in the constructor. TScrollHandle, at the end,
 * is the grip whose offset HandleTick() turns into scrolled time.
 */
#include "scripteditor/scriptform/ScriptEdit.h"

#include "core/controls/forms/TextBoxTab.h"
#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/vorlanedb.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/PageThumbnails.h"
#include "editor/library/pagelist/ChoosePageScript.h"
#include "platform/gui/KeptPlace.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"
#include "platform/gui/SystemColors.h"
#include "scripteditor/lines/ScrLinEd.h"
#include "scripteditor/newpages/NewPageMaker.h"
#include "scripteditor/ScriptSelector.h"
#include "editor/library/launcher/PagePreview.h"
#include "scripteditor/scriptform/ScriptGrid.h"
#include "scripts/DurationCalculator.h"
#include "scripts/FileLocks.h"


#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kError = QStringLiteral("Error");
const QString kUnableToSave = QStringLiteral("Unable to save this script.");
// Both tables are indexed by viewMode_, 0 to 3. A row is 3 pixels taller than its picture: 64
// pixels in mode 2 need a row of 67.
constexpr int kRowHeights[4] = {19, 35, 67, 99};
constexpr int kThumbSizes[4] = {16, 32, 64, 96};
constexpr int kMaxCount = 999999999;

// The range starts at 1, so a loaded value of 0 is shown as 1. For the fields StoreSettings()
// reads back, that 1 is then what gets saved.
QSpinBox* NumberBox(QWidget* parent, const char* name, int maximum)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(1, maximum);
    box->setMinimumWidth(90);
    return box;
}

QPushButton* Button(QWidget* parent, const QString& caption, const char* name)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A button with a drop-down arrow: a click on the button runs its own command, a click on the
// arrow opens its menu.
QToolButton* SplitButton(QWidget* parent, const QString& caption, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return button;
}

// Makes one sample of the colour key above the grid. The text colour follows the lightness of the
// top colour: 0xF0F0F0 has 240 and gets black text, the green (0, 0xA0, 0) has (160 + 0) / 2 = 80
// and gets white.
QLabel* Legend(QWidget* parent, const QString& caption, const QColor& top, const QColor& bottom)
{
    auto* label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(caption) + 16);
    label->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #a0a0a0; color: %3; background: "
                                        "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); padding: 2px; }")
                             .arg(top.name(), bottom.name(), top.lightness() > 128 ? "black" : "white"));
    return label;
}

}  // namespace

// The process id keeps two running programs from writing the same preview file. Process 4120 gets
// "_temp_vorlane_script_4120.vls.tmp"; within one process the name stays the same, so one preview
// has to end before the next is written.
QString ScriptPreviewFileName()
{
    return QStringLiteral("_temp_vorlane_script_%1.vls.tmp").arg(QCoreApplication::applicationPid());
}

// Returns true only when the script was saved. The form lives on the stack, so its destructor
// gives the file lock back on each way out. description is read from the script after SaveClick()
// has stored the fields, and stays untouched on Cancel or when Open() fails, which has then shown
// its own message.
bool EditScript(const tScriptEditContext& context, const QString& fileName, QString& description,
                const QStringList* scriptsBeingEdited, bool descriptionEditable, QWidget* owner)
{
    TScriptEdit form(owner);
    if (!form.Open(context, fileName, scriptsBeingEdited, descriptionEditable))
        return false;
    platform::MaximiseInWorkArea(&form);
    if (form.exec() != QDialog::Accepted)
        return false;
    description = form.Script().Name;
    return true;
}

// ---------------------------------------------------------------------------------------------

TScriptEdit::TScriptEdit(QWidget* owner) : TVorlaneForm(owner)
{
    setObjectName(QStringLiteral("ScriptEdit"));
    SetHeaderCaption(QStringLiteral("Script Editor"));
    setWindowTitle(QStringLiteral("Script Editor"));
    // Open over the hidden main window, it stands for the program while it is open: it minimises
    // (the whole program with it) and maximises as the main window does. Without the buttons a
    // window manager refuses to minimise it, and with it the line editor's minimise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(1024, 700);
    LoadMiniIcons(miniIcons_, 0);

    auto* layout = new QVBoxLayout(Body());
    tabs_ = new QTabWidget(Body());
    tabs_->setObjectName(QStringLiteral("pcMain"));
    auto* settings = new QWidget(tabs_);
    auto* entries = new QWidget(tabs_);
    tabs_->addTab(settings, QStringLiteral("Script Settings"));
    tabs_->addTab(entries, QStringLiteral("Script Entries"));
    layout->addWidget(tabs_, 1);
    BuildSettingsTab(settings);
    BuildEntriesTab(entries);

    auto* bottom = new QHBoxLayout;
    playTime_ = new QLabel(QStringLiteral("Estimated Playtime: "), Body());
    playTime_->setObjectName(QStringLiteral("lblPlayTime"));
    advanced_ = Button(Body(), QStringLiteral("Advanced"), "btnAdvanced");
    save_ = Button(Body(), QStringLiteral("&Save"), "btnSave");
    cancel_ = Button(Body(), QStringLiteral("&Cancel"), "btnCancel");
    bottom->addWidget(playTime_, 1);
    bottom->addWidget(advanced_);
    bottom->addWidget(save_);
    bottom->addWidget(cancel_);
    layout->addLayout(bottom);

    advancedMenu_ = new QMenu(this);
    AddSiblingToolActions(advancedMenu_, [this](TScriptSelector::tSiblingTool tool) { RunToolClick(tTool(int(tool))); });
    advanced_->setMenu(advancedMenu_);
    connect(save_, &QPushButton::clicked, this, &TScriptEdit::SaveClick);
    connect(cancel_, &QPushButton::clicked, this, &TScriptEdit::reject);
    SetCancelButton(cancel_);

    scrollTimer_.setInterval(100);
    connect(&scrollTimer_, &QTimer::timeout, this, &TScriptEdit::HandleTick);

    // Edits one line in a modal editor. A sub-script opened from that editor comes back to
    // EditScript() with this form as owner, so script forms can nest, each with its own lock and
    // its own list of open scripts.
    EditLine = [this](TVorlaneScriptLine& line, QStringList* editing, bool several, bool hideAction) {
        TScrLineEdit editor(this);
        editor.SeveralLines = several;
        editor.Password = context_.Password;
        if (hideAction)
            editor.HideAction();
        editor.EditSubScript = [this](const QString& path, QStringList* above) {
            QString description;
            return ::EditScript(context_, path, description, above, true, this);
        };
        return editor.Execute(context_.Durations, context_.Project, context_.Pages, line, editing, context_.User);
    };
    PickPagesOrScripts = [this](bool scripts, QStringList& chosen) {
        TPageScriptPick pick(this);
        const QString folder = context_.Project ? ProjectFolderPath(context_.Project->scripts) : QString();
        if (!pick.Execute(folder, scripts, context_.Durations, true, context_.Project ? context_.Project->id : 0))
            return false;
        chosen = pick.Names;
        return !chosen.isEmpty();
    };
    // MakePageFromLayout() answers with a code: 0 means one page was made and pageId holds it, 2
    // sends the user on to making pages from media. With other codes the list stays empty, and the
    // caller sees false.
    MakeNewPages = [this](QStringList& pageIds) {
        pageIds.clear();
        QString pageId;
        const int made = MakePageFromLayout(context_.Project, context_.Pages, pageId);
        if (made == 0)
            pageIds << pageId;
        else if (made == 2)
            MakePagesFromMedia(context_.Project, context_.Pages, pageIds);
        return !pageIds.isEmpty();
    };
    ShowPreview = [](const QString& scriptFileName, int projectId) { ShowScriptPreview(scriptFileName, projectId); };
    // RunToolClick() compares the file's time as soon as this returns, so a replacement must not
    // return before the program has ended.
    RunTool = [](const QString& program, const QStringList& arguments) { return RunProcess(program, arguments, true); };
}

TScriptEdit::~TScriptEdit()
{
    scrollTimer_.stop();
    ReleaseLock();
}

// Two kinds of field are built here. Page time changes go into script_ at once through the
// handlers below, because UpdatePlayTime() works from script_; the description, notes, play mode
// and skip fields stay in their widgets until StoreSettings() collects them.
void TScriptEdit::BuildSettingsTab(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    auto* descRow = new QHBoxLayout;
    descLabel_ = new QLabel(QStringLiteral("Script Description:"), page);
    desc_ = new QLineEdit(page);
    desc_->setObjectName(QStringLiteral("ScriptDesc"));
    desc_->setMaxLength(255);
    descLabel_->setBuddy(desc_);
    descRow->addWidget(descLabel_);
    descRow->addWidget(desc_, 1);
    layout->addLayout(descRow);

    auto* notesBox = new QGroupBox(QStringLiteral(" Script Notes "), page);
    auto* notesLayout = new QVBoxLayout(notesBox);
    notes_ = new QPlainTextEdit(notesBox);
    notes_->setObjectName(QStringLiteral("mScriptNotes"));
    SetTabMovesFocus(notes_);
    notesLayout->addWidget(notes_);
    layout->addWidget(notesBox, 1);

    // Radio buttons with the same parent exclude each other, so the two groups need boxes of their
    // own: a play mode put into the Page Times box would switch off a page time choice.
    auto* modeBox = new QGroupBox(QStringLiteral(" Play Mode "), page);
    auto* modeLayout = new QGridLayout(modeBox);
    modes_[0] = new QRadioButton(QStringLiteral("Play script sequentially in order"), modeBox);
    modes_[1] = new QRadioButton(QStringLiteral("Play"), modeBox);
    modes_[2] = new QRadioButton(QStringLiteral("Play"), modeBox);
    for (int i = 0; i < 3; ++i)
        modes_[i]->setObjectName(QStringLiteral("ScriptMode%1").arg(i));
    playLines1_ = NumberBox(modeBox, "spnPlayLines1", 2147483647);
    playLines2_ = NumberBox(modeBox, "spnPlayLines2", 2147483647);
    modeLayout->addWidget(modes_[0], 0, 0, 1, 3);
    modeLayout->addWidget(modes_[1], 1, 0);
    modeLayout->addWidget(playLines1_, 1, 1);
    modeLayout->addWidget(new QLabel(QStringLiteral("lines from the script per loop"), modeBox), 1, 2);
    modeLayout->addWidget(modes_[2], 2, 0);
    modeLayout->addWidget(playLines2_, 2, 1);
    modeLayout->addWidget(new QLabel(QStringLiteral("random lines from the script per loop"), modeBox), 2, 2);
    skipEvery_ = new QCheckBox(QStringLiteral("Skip this script every"), modeBox);
    skipEvery_->setObjectName(QStringLiteral("cboSkipEvery"));
    skipEveryX_ = NumberBox(modeBox, "SkipEveryX", kMaxCount);
    modeLayout->addWidget(skipEvery_, 3, 0);
    modeLayout->addWidget(skipEveryX_, 3, 1);
    modeLayout->addWidget(new QLabel(QStringLiteral("loop(s)"), modeBox), 3, 2);
    maintain_ = new QCheckBox(QStringLiteral("Maintain Script Position between Instances of this Script"), modeBox);
    maintain_->setObjectName(QStringLiteral("MaintainInstances"));
    modeLayout->addWidget(maintain_, 4, 0, 1, 3);
    modeLayout->setColumnStretch(3, 1);
    layout->addWidget(modeBox);

    auto* timeBox = new QGroupBox(QStringLiteral(" Page Times "), page);
    auto* timeLayout = new QGridLayout(timeBox);
    infinite_ = new QRadioButton(QStringLiteral("Allow pages to have infinite page times"), timeBox);
    infinite_->setObjectName(QStringLiteral("InfinatePageTimes"));
    infiniteForce_ = new QRadioButton(QStringLiteral("Force infinite page times to be:"), timeBox);
    infiniteForce_->setObjectName(QStringLiteral("InfinatePageTimesForce"));
    infiniteTime_ = NumberBox(timeBox, "InfinatePageTime", kMaxCount);
    infiniteLabel_ = new QLabel(QStringLiteral("seconds long"), timeBox);
    restrict_ = new QCheckBox(QStringLiteral("Restrict page lengths to be a maximum of:"), timeBox);
    restrict_->setObjectName(QStringLiteral("RestrictPageLength"));
    restrictTo_ = NumberBox(timeBox, "RestrictPageLengthTo", kMaxCount);
    restrictLabel_ = new QLabel(QStringLiteral("seconds"), timeBox);
    timeLayout->addWidget(infinite_, 0, 0, 1, 3);
    timeLayout->addWidget(infiniteForce_, 1, 0);
    timeLayout->addWidget(infiniteTime_, 1, 1);
    timeLayout->addWidget(infiniteLabel_, 1, 2);
    timeLayout->addWidget(restrict_, 2, 0);
    timeLayout->addWidget(restrictTo_, 2, 1);
    timeLayout->addWidget(restrictLabel_, 2, 2);
    timeLayout->setColumnStretch(3, 1);
    layout->addWidget(timeBox);

    for (QRadioButton* mode : modes_)
        connect(mode, &QRadioButton::toggled, this, [this] { UpdateSettingsControls(); });
    connect(skipEvery_, &QCheckBox::toggled, this, [this] { UpdateSettingsControls(); });
    connect(infinite_, &QRadioButton::toggled, this, [this] {
        // Needs no check of filling_: FillSettings() sets the button from this same field, so the
        // value written back is the one just read.
        script_->InfinitePagesAllowed = infinite_->isChecked();
        UpdateSettingsControls();
    });
    connect(restrict_, &QCheckBox::toggled, this, [this] {
        // FillSettings() ticks this box before it sets restrictTo_. Without the check, a loaded
        // limit of 45 would be replaced by the number still in the spin box, 1 in a new form.
        if (!filling_) {
            script_->MaxPageLengthEnabled = restrict_->isChecked();
            script_->MaxPageLength = restrictTo_->value();
        }
        UpdateSettingsControls();
    });
    connect(infiniteTime_, &QSpinBox::valueChanged, this, [this](int value) {
        if (filling_)
            return;
        script_->InfiniteReplacement = value;
        UpdatePlayTime();
    });
    connect(restrictTo_, &QSpinBox::valueChanged, this, [this](int value) {
        if (filling_)
            return;
        script_->MaxPageLength = value;
        UpdatePlayTime();
    });
}

void TScriptEdit::BuildEntriesTab(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Display From:"), page));
    date_ = new QDateEdit(page);
    date_->setObjectName(QStringLiteral("DisplayDate"));
    date_->setCalendarPopup(true);
    time_ = new QTimeEdit(page);
    time_->setObjectName(QStringLiteral("DisplayTime"));
    time_->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* today = Button(page, QStringLiteral("Today"), "btnToday");
    top->addWidget(date_);
    top->addWidget(time_);
    top->addWidget(today);
    top->addSpacing(12);
    top->addWidget(Legend(page, QStringLiteral("Inactive"), QColor(0xF0, 0xF0, 0xF0), QColor(0xF0, 0xF0, 0xF0)));
    top->addWidget(Legend(page, QStringLiteral("Partially Active"), QColor(0xF0, 0xF0, 0xF0), QColor(0, 0xA0, 0)));
    top->addWidget(Legend(page, QStringLiteral("Active"), QColor(0, 0xA0, 0), QColor(0, 0x40, 0)));
    top->addStretch(1);
    top->addWidget(new QLabel(QStringLiteral("Scale:"), page));
    scale_ = new QComboBox(page);
    scale_->setObjectName(QStringLiteral("cboScale"));
    scale_->addItems({QStringLiteral("Month"), QStringLiteral("Day")});
    top->addWidget(scale_);
    iconMode_ = Button(page, QStringLiteral("Icon Mode"), "btnIconMode");
    iconMenu_ = new QMenu(this);
    const char* modeNames[4] = {"Normal", "Small Thumbnails", "Medium Thumbnails", "Large Thumbnails"};
    for (int i = 0; i < 4; ++i) {
        iconActions_[i] = iconMenu_->addAction(QString::fromLatin1(modeNames[i]), this, [this, i] { SetViewMode(i); });
        iconActions_[i]->setCheckable(true);
    }
    iconMode_->setMenu(iconMenu_);
    top->addWidget(iconMode_);
    layout->addLayout(top);

    grid_ = MakeGrid();
    grid_->setParent(page);
    layout->addWidget(grid_, 1);
    handle_ = new TScrollHandle(page);
    handle_->setObjectName(QStringLiteral("ScrollHandle"));
    handle_->setToolTip(QStringLiteral("Drag to scroll time forward and back"));
    layout->addWidget(handle_);
    connect(handle_, &TScrollHandle::moved, this, [this] {
        // Starting a running timer begins its interval again, so a steady drag would keep putting
        // off the tick; hence only a stopped timer is started.
        if (!scrollTimer_.isActive())
            scrollTimer_.start();
    });

    auto* buttons = new QHBoxLayout;
    add_ = SplitButton(page, QStringLiteral("&Add..."), "btnAdd");
    addMenu_ = new QMenu(this);
    addMenu_->addAction(QStringLiteral("&Line..."), this, &TScriptEdit::AddLineClick);
    addMenu_->addAction(QStringLiteral("&Media..."), this, &TScriptEdit::AddMediaClick);
    addMenu_->addAction(QStringLiteral("&Pages..."), this, [this] { AddPagesClick(false); });
    addMenu_->addAction(QStringLiteral("&Scripts..."), this, [this] { AddPagesClick(true); });
    add_->setMenu(addMenu_);
    edit_ = Button(page, QStringLiteral("&Edit Line..."), "btnEdit");
    delete_ = Button(page, QStringLiteral("Delete Line..."), "btnDelete");
    copy_ = Button(page, QStringLiteral("Copy Line..."), "btnCopy");
    preview_ = SplitButton(page, QStringLiteral("&Preview"), "btnPreview");
    previewMenu_ = new QMenu(this);
    previewMenu_->addAction(QStringLiteral("Selection..."), this, &TScriptEdit::PreviewSelectionClick);
    previewMenu_->addAction(QStringLiteral("Script..."), this, &TScriptEdit::PreviewScriptClick);
    preview_->setMenu(previewMenu_);
    moveUp_ = Button(page, QStringLiteral("Move Up"), "btnMoveUp");
    moveDown_ = Button(page, QStringLiteral("Move Down"), "btnMoveDown");
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{add_, edit_, delete_, copy_, preview_})
        buttons->addWidget(b);
    // The split buttons stand as tall as the push buttons beside them.
    for (QToolButton* b : {add_, preview_})
        b->setMinimumHeight(edit_->sizeHint().height());
    // The first button is named "&Insert..." while rows are selected: it is as wide as the longer
    // of its two names, so that the buttons beside it stay where they are.
    int addWidth = 0;
    // The captions are tried in this order because the last one stays on the button, and "&Add..."
    // is the right one while no rows are selected.
    for (const QString& caption : {QStringLiteral("&Insert..."), QStringLiteral("&Add...")}) {
        add_->setText(caption);
        addWidth = std::max(addWidth, add_->sizeHint().width());
    }
    add_->setFixedWidth(addWidth);
    buttons->addStretch(1);
    buttons->addWidget(moveUp_);
    buttons->addWidget(moveDown_);
    layout->addLayout(buttons);

    connect(today, &QPushButton::clicked, this, &TScriptEdit::TodayClick);
    connect(date_, &QDateEdit::dateChanged, this, [this] { DisplayChanged(); });
    connect(time_, &QTimeEdit::timeChanged, this, [this] { DisplayChanged(); });
    // Connected after addItems(), which already moves the index from -1 to 0. The index is cast to
    // tTimeScale, so the entries have to stand in the order of that enumeration.
    connect(scale_, &QComboBox::currentIndexChanged, this, [this](int i) { SetScale(tTimeScale(i)); });
    // The buttons themselves do the first thing of their menus; their arrows open the menus.
    connect(add_, &QToolButton::clicked, this, &TScriptEdit::AddLineClick);
    connect(preview_, &QToolButton::clicked, this, &TScriptEdit::PreviewScriptClick);
    connect(edit_, &QPushButton::clicked, this, &TScriptEdit::EditLineClick);
    connect(delete_, &QPushButton::clicked, this, &TScriptEdit::DeleteLinesClick);
    connect(copy_, &QPushButton::clicked, this, &TScriptEdit::CopyLinesClick);
    connect(moveUp_, &QPushButton::clicked, this, &TScriptEdit::MoveUpClick);
    connect(moveDown_, &QPushButton::clicked, this, &TScriptEdit::MoveDownClick);
}

// Makes the grid and gives it RowDisplay, which supplies the text, picture and duration of a row.
// The function reads script_ and context_ when it is called, not when it is made, so it keeps
// working after Open() sets the context and RunToolClick() exchanges the script.
TScriptGrid* TScriptEdit::MakeGrid()
{
    auto* grid = new TScriptGrid(this);
    grid->RowDisplay = [this](const TVorlaneScriptLine& line) {
        TScriptGrid::tRowDisplay shown;
        shown.Text = RowText(line);
        shown.Picture = RowPicture(line);
        if (context_.Durations) {
            if (IsSubScriptLine(line)) {
                QString name;
                GetSubScriptName(line, name);
                shown.Duration = TProjectDurationManager::FormatScriptLength(context_.Durations->ScriptLength(name));
            } else if (!IsAutoLine(line) && context_.Pages) {
                const int index = context_.Pages->IndexOfPageId(line.GetPageID());
                if (index >= 0) {
                    const tVorlaneProduct* page = context_.Pages->GetItem(index);
                    const tPageTimes times{page->time, page->approxlength};
                    shown.Duration = TProjectDurationManager::FormatScriptLength(
                        context_.Durations->LineLength(*script_, line, times));
                }
            }
        }
        return shown;
    };
    // The grid gets a plain pointer while script_ keeps ownership, so SetScript() has to be called
    // again whenever script_ is exchanged.
    grid->SetScript(script_.get());
    connect(grid, &TScriptGrid::selectionChanged, this, &TScriptEdit::UpdateAddCaption);
    connect(grid, &TScriptGrid::enabledToggled, this, &TScriptEdit::UpdatePlayTime);
    connect(grid, &TScriptGrid::editRequested, this, &TScriptEdit::EditLineClick);
    connect(grid, &TScriptGrid::deleteRequested, this, &TScriptEdit::DeleteLinesClick);
    connect(grid, &TScriptGrid::rowsMoved, this, &TScriptEdit::UpdatePlayTime);
    return grid;
}

// Sub-scripts and auto lines have to be sorted out before the page id is looked up. A page that is
// gone from the list gives "Unknown Page ID" instead of an error. Without a duration manager a
// sub-script shows the name stored in its line.
QString TScriptEdit::RowText(const TVorlaneScriptLine& line)
{
    if (IsSubScriptLine(line)) {
        QString name;
        GetSubScriptName(line, name);
        return context_.Durations ? context_.Durations->GetScriptName(name) : name;
    }
    if (IsAutoLine(line))
        return QStringLiteral("Auto Line");
    const int index = context_.Pages ? context_.Pages->IndexOfPageId(line.GetPageID()) : -1;
    if (index < 0)
        return QStringLiteral("Unknown Page ID");
    return context_.Pages->GetItem(index)->title;
}

// Only pages found in the list get a thumbnail; sub-scripts keep icon 1, and auto lines and
// unknown pages icon 0, in all view modes. An icon number outside the loaded set gives an empty
// picture.
QPixmap TScriptEdit::RowPicture(const TVorlaneScriptLine& line)
{
    auto icon = [this](int id) { return id >= 0 && id < miniIcons_.Count() ? miniIcons_.Images[id] : QPixmap(); };
    if (IsSubScriptLine(line))
        return icon(1);
    if (IsAutoLine(line))
        return icon(0);
    const int index = context_.Pages ? context_.Pages->IndexOfPageId(line.GetPageID()) : -1;
    if (index < 0)
        return icon(0);
    const tVorlaneProduct* page = context_.Pages->GetItem(index);
    if (viewMode_ == 0)
        return icon(page->iconid);
    return PageThumbnail(page->pageId, page->iconid);
}

// Gives a page's picture at the size of the current view mode, from thumbnails_ when it is there.
// The key is the page id without the size, so the cache has to be cleared when the mode changes,
// as SetViewMode() does. Pages without a thumbnail are kept too, so their file is not looked for
// at each call.
QPixmap TScriptEdit::PageThumbnail(const QString& pageId, int iconId)
{
    if (auto it = thumbnails_.constFind(pageId); it != thumbnails_.constEnd())
        return *it;
    const int size = kThumbSizes[viewMode_];
    if (!thumbnailManagerTried_ && context_.Project) {
        // Set before the attempt, so that a manager that cannot be made is not tried again for
        // every row; thumbnailManager_ then stays null and pages show their icons.
        thumbnailManagerTried_ = true;
        thumbnailManager_ = CreatePageThumbnailManager(this, *context_.Project, false, 96, 96);
    }
    QImage square(96, 96, QImage::Format_RGB32);
    square.fill(Qt::white);
    QImage loaded;
    if (const QString name = thumbnailManager_ ? thumbnailManager_->ThumbnailFileName(pageId) : QString();
        !name.isEmpty() && QFileInfo::exists(name))
        loaded.load(name);
    QPixmap picture;
    if (!loaded.isNull()) {
        QPainter p(&square);
        // The image is centred, not stretched: one of 96 x 72 goes to (0, 12), and at 32 pixels it
        // fills 32 x 24 between white bands of 4 pixels.
        p.drawImage((96 - loaded.width()) / 2, (96 - loaded.height()) / 2, loaded);
        p.end();
        picture = QPixmap::fromImage(square.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else {
        // A page without a thumbnail shows its icon in a white square of the thumbnail size.
        QImage blank(size, size, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QPainter p(&blank);
        if (iconId >= 0 && iconId < miniIcons_.Count()) {
            const QPixmap& small = miniIcons_.Images[iconId];
            p.drawPixmap((size - small.width()) / 2, (size - small.height()) / 2, small);
        }
        p.end();
        picture = QPixmap::fromImage(blank);
    }
    thumbnails_.insert(pageId, picture);
    return picture;
}

// Locks and loads the script, then fills both tabs; false means that the form must not be shown
// and that the user has had a message. The lock comes before the load, so that the script is read
// only when nobody else holds it. The project is appended to the window title and the file to
// editing_, so a second call would add both again.
bool TScriptEdit::Open(const tScriptEditContext& context, const QString& fileName, const QStringList* scriptsBeingEdited,
                       bool descriptionEditable)
{
    context_ = context;
    fileName_ = fileName;
    QString holder;
    if (!TakeFileLock(fileName, context.User ? context.User->Name : QString(), holder)) {
        QString text = QStringLiteral("You cannot edit this script at this time.\r\nThis script is currently in use and locked");
        if (!holder.trimmed().isEmpty())
            text += QStringLiteral(" by ") + holder.trimmed();
        platform::MessageBox(this, text, kError, platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // From here on ReleaseLock() has something to give back; the refused case above returns with
    // locked_ false and leaves the other holder's lock alone.
    locked_ = true;
    if (context.Project)
        setWindowTitle(windowTitle() + QStringLiteral(" - Project: ") + context.Project->name);
    if (scriptsBeingEdited)
        editing_ = *scriptsBeingEdited;
    editing_ << QFileInfo(fileName).fileName();
    tabs_->setCurrentIndex(1);
    desc_->setEnabled(descriptionEditable);
    descLabel_->setEnabled(descriptionEditable);
    if (!descriptionEditable)
        desc_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; }")
                                 .arg(platform::ToQColor(platform::clBtnFace).name()));

    if (!script_->LoadFromFile(fileName)) {
        platform::MessageBox(this, QStringLiteral("Unable to load this script."), kError,
                             platform::MB_OK | platform::MB_ICONWARNING);
        ReleaseLock();
        return false;
    }
    fileStamp_ = QFileInfo(fileName).lastModified();
    SetHeaderCaption(QStringLiteral("Script Editor: ")
                     + (descriptionEditable ? QFileInfo(fileName).fileName() : script_->Name));
    FillSettings();

    platform::Registry registry(platform::RootKey::HKEY_CURRENT_USER);
    // Used when the registry holds no value: the Month scale and small thumbnails. Stored numbers
    // are clamped before use, since the mode is an index into tables of four: a stored 7 becomes
    // 3.
    int scale = 0;
    int mode = 1;
    if (registry.OpenKeyReadOnly(QStringLiteral("Software\\Quenlow\\Vorlane\\ScriptEditor"))) {
        if (registry.ValueExists(QStringLiteral("DisScale")))
            scale = registry.ReadInteger(QStringLiteral("DisScale"));
        if (registry.ValueExists(QStringLiteral("IconMode")))
            mode = registry.ReadInteger(QStringLiteral("IconMode"));
    }
    const QDateTime start = StartOfWeek(QDateTime::currentDateTime());
    // Setting date and time would otherwise call DisplayChanged() twice, the first time with the
    // new date and the old time. The grid gets the finished start once, below.
    filling_ = true;
    date_->setDate(start.date());
    time_->setTime(start.time());
    filling_ = false;
    grid_->SetDisplayStart(start);
    scale_->setCurrentIndex(std::clamp(scale, 0, 1));
    // Called outright because setCurrentIndex() sends no signal when the index stays: with Month,
    // 0 is already current and the grid would not be told.
    SetScale(tTimeScale(scale_->currentIndex()));
    SetViewMode(std::clamp(mode, 0, 3));
    grid_->Refill();
    UpdateAddCaption();
    UpdatePlayTime();
    return true;
}

void TScriptEdit::ReleaseLock()
{
    if (locked_)
        ReleaseFileLock(fileName_);
    locked_ = false;
}

// Puts script_ into the widgets, for Open() and after a tool has changed the file. filling_ keeps
// the number and restriction handlers from writing half-filled widgets back into script_. The call
// at the end is needed for the case where no button changes and so no toggled signal is sent.
void TScriptEdit::FillSettings()
{
    filling_ = true;
    desc_->setText(script_->Name);
    notes_->setPlainText(script_->Notes);
    // A mode above 2 is shown as 2, the random lines, and saved as 2 by StoreSettings().
    modes_[std::min<int>(script_->Mode, 2)]->setChecked(true);
    playLines1_->setValue(script_->LinesPerLoop);
    playLines2_->setValue(script_->RandomLinesPerLoop);
    skipEvery_->setChecked(script_->SkipLoopsEnabled);
    skipEveryX_->setValue(script_->SkipEvery);
    maintain_->setChecked(script_->MaintainPosition);
    (script_->InfinitePagesAllowed ? infinite_ : infiniteForce_)->setChecked(true);
    infiniteTime_->setValue(script_->InfiniteReplacement);
    restrict_->setChecked(script_->MaxPageLengthEnabled);
    restrictTo_->setValue(script_->MaxPageLength);
    filling_ = false;
    UpdateSettingsControls();
}

void TScriptEdit::UpdateSettingsControls()
{
    playLines1_->setEnabled(modes_[1]->isChecked());
    playLines2_->setEnabled(modes_[2]->isChecked());
    maintain_->setEnabled(modes_[1]->isChecked() || modes_[2]->isChecked());
    skipEveryX_->setEnabled(skipEvery_->isChecked());
    const bool forced = !infinite_->isChecked();
    infiniteTime_->setEnabled(forced);
    infiniteLabel_->setEnabled(forced);
    restrictTo_->setEnabled(restrict_->isChecked());
    restrictLabel_->setEnabled(restrict_->isChecked());
    UpdatePlayTime();
}

// Collects what the handlers do not write by themselves; the page time fields are missing here
// because they are already in script_. It has to run before script_ is saved or previewed, or the
// file would hold the settings as loaded. Only memory changes: a Cancel afterwards still leaves
// the file alone.
void TScriptEdit::StoreSettings()
{
    script_->Name = desc_->text();
    script_->Notes = notes_->toPlainText();
    script_->MaintainPosition = maintain_->isChecked();
    script_->SkipLoopsEnabled = skipEvery_->isChecked();
    script_->SkipEvery = skipEveryX_->value();
    script_->LinesPerLoop = playLines1_->value();
    script_->RandomLinesPerLoop = playLines2_->value();
    script_->Mode = modes_[1]->isChecked() ? 1 : modes_[2]->isChecked() ? 2 : 0;
}

// Works from script_, not from the widgets, so handlers have to store their value before calling
// it. Without a duration manager the label keeps its bare caption.
void TScriptEdit::UpdatePlayTime()
{
    if (!context_.Durations)
        return;
    playTime_->setText(QStringLiteral("Estimated Playtime: ")
                       + TProjectDurationManager::FormatScriptLength(context_.Durations->EditedScriptLength(*script_)));
}

void TScriptEdit::UpdateAddCaption()
{
    add_->setText(grid_->SelectedRows().isEmpty() ? QStringLiteral("&Add...") : QStringLiteral("&Insert..."));
}

bool TScriptEdit::SaveTo(const QString& file, const tVorlaneScript& script, QString& why) const
{
    if (script.SaveToFile(file))
        return true;
    why = script.LastError;
    return false;
}

// Asks before a save would replace a file that RunToolClick() could not read back.
// unreadableStamp_ is null in the normal case and nothing is asked. A Yes clears it, so the
// question is not repeated; a No keeps it, and the next save asks again.
bool TScriptEdit::MaySaveOverFile()
{
    if (unreadableStamp_.isNull())
        return true;
    const QFileInfo info(fileName_);
    // Changed again since (mended by hand, or gone): nothing of the tool's is left to keep.
    if (!info.exists() || info.lastModified() != unreadableStamp_) {
        unreadableStamp_ = QDateTime();
        return true;
    }
    if (platform::MessageBox(this,
                             QStringLiteral("The script file \"") + info.fileName() +
                                 QStringLiteral("\" was changed by another program and can no longer be read.\r\n"
                                                "Do you want to save your script over it?"),
                             QStringLiteral("Save Changes"), platform::MB_YESNO | platform::MB_ICONQUESTION)
        != platform::IDYES)
        return false;
    unreadableStamp_ = QDateTime();
    return true;
}

bool TScriptEdit::SaveClick()
{
    StoreSettings();
    if (!MaySaveOverFile())
        return false;
    QString why;
    if (!SaveTo(fileName_, *script_, why)) {
        // The form stays open so that nothing typed is lost; the old file is untouched.
        platform::MessageBox(this, kUnableToSave + (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why), kError,
                             platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    if (context_.Durations)
        context_.Durations->ForgetScript(QFileInfo(fileName_).fileName());
    // Set before accept(), so that a reject() or close event on the way out does not ask about
    // lost changes.
    closing_ = true;
    accept();
    return true;
}

bool TScriptEdit::ConfirmDiscard()
{
    return platform::MessageBox(this, QStringLiteral("Any changes you have made will be lost.  Are you sure?"),
                                QStringLiteral("Warning"), platform::MB_OKCANCEL | platform::MB_ICONQUESTION)
           == platform::IDOK;
}

void TScriptEdit::reject()
{
    if (closing_ || ConfirmDiscard()) {
        closing_ = true;
        TVorlaneForm::reject();
    }
}

// QDialog's own close event calls reject() for a visible dialog, so closing_ is set before the
// base class is called; otherwise closing by the title bar would ask twice. An ignored event keeps
// the window open.
void TScriptEdit::closeEvent(QCloseEvent* event)
{
    if (closing_ || ConfirmDiscard()) {
        closing_ = true;
        TVorlaneForm::closeEvent(event);
    } else {
        event->ignore();
    }
}

std::unique_ptr<TVorlaneScriptLine> TScriptEdit::NewLine() const
{
    auto line = std::make_unique<TVorlaneScriptLine>();
    line->Locked = EditorSettings().LockScriptsByDefault;
    return line;
}

// Puts copies of the lines in front of the first selected row, or at the end, and selects them.
// With rows 3 and 5 selected, two new lines become rows 3 and 4, and the old row 3 becomes 5. The
// script owns the copies; the lines passed in end with this call.
void TScriptEdit::InsertLines(std::vector<std::unique_ptr<TVorlaneScriptLine>> lines)
{
    const QList<int> selected = grid_->SelectedRows();
    int at = selected.isEmpty() ? script_->Count() : selected.first();
    QList<TVorlaneScriptLine*> inserted;
    for (auto& line : lines) {
        // A copy drops the lock; the line keeps the one the line editor showed.
        auto copy = CloneScriptLine(*line);
        copy->Locked = line->Locked;
        inserted << script_->InsertLine(at++, std::move(copy));
    }
    grid_->Refill();
    grid_->SelectLines(inserted);
    UpdatePlayTime();
}

void TScriptEdit::AddLineClick()
{
    std::unique_ptr<TVorlaneScriptLine> line = NewLine();
    if (!EditLine(*line, &editing_, false, false))
        return;
    std::vector<std::unique_ptr<TVorlaneScriptLine>> lines;
    lines.push_back(std::move(line));
    InsertLines(std::move(lines));
}

// Asks for the settings once and makes one line per id. For ids A, B and C the editor opens on a
// line set to A with its action hidden, since that differs from line to line; then three copies
// get the settings, and each its own id. first serves as the pattern and is not inserted itself.
// ids must not be empty, which both callers check.
void TScriptEdit::EditNewLines(std::unique_ptr<TVorlaneScriptLine> first, const QStringList& ids, bool scripts)
{
    auto setAction = [scripts](TVorlaneScriptLine& line, const QString& id) {
        if (scripts)
            line.SetSubScript(id);
        else
            line.SetPageID(id);
    };
    setAction(*first, ids.first());
    QStringList none;
    if (!EditLine(*first, &none, false, ids.size() > 1))
        return;
    std::vector<std::unique_ptr<TVorlaneScriptLine>> lines;
    for (const QString& id : ids) {
        auto copy = CloneScriptLine(*first);
        copy->Locked = first->Locked;
        setAction(*copy, id);
        lines.push_back(std::move(copy));
    }
    InsertLines(std::move(lines));
}

// Makes pages, then adds lines for those found in the page list. Thumbnail and media length are
// made first, because the grid works out a row's duration from page->approxlength as soon as the
// line is in.
void TScriptEdit::AddMediaClick()
{
    QStringList made;
    if (!MakeNewPages || !MakeNewPages(made))
        return;
    QStringList ids;
    for (const QString& id : made) {
        const int index = context_.Pages ? context_.Pages->IndexOfPageId(id) : -1;
        if (index < 0)
            continue;
        tVorlaneProduct* page = context_.Pages->GetItem(index);
        if (!thumbnailManagerTried_ && context_.Project) {
            thumbnailManagerTried_ = true;
            thumbnailManager_ = CreatePageThumbnailManager(this, *context_.Project, false, 96, 96);
        }
        if (thumbnailManager_) {
            thumbnailManager_->MakePageThumbnail(*page);
            page->approxlength = thumbnailManager_->GetPageMediaLength(*page);
            page->Save(false);
        }
        ids << id;
    }
    if (!ids.isEmpty())
        EditNewLines(NewLine(), ids, false);
}

void TScriptEdit::AddPagesClick(bool scripts)
{
    QStringList chosen;
    if (!PickPagesOrScripts(scripts, chosen) || chosen.isEmpty())
        return;
    EditNewLines(NewLine(), chosen, scripts);
}

// Edits the first selected line in place. With several selected, OK copies its timing, lock and
// limits to the others, field by field; which page or script a line plays is not among them, so
// each keeps its own.
void TScriptEdit::EditLineClick()
{
    const QList<TVorlaneScriptLine*> lines = grid_->SelectedLines();
    if (lines.isEmpty())
        return;
    const bool several = lines.size() > 1;
    TVorlaneScriptLine* first = lines.first();
    try {
        if (EditLine(*first, &editing_, several, false) && several) {
            for (TVorlaneScriptLine* line : lines.mid(1)) {
                line->Enabled = first->Enabled;
                line->Locked = first->Locked;
                line->OverrideDuration = first->OverrideDuration;
                line->OverrideSeconds = first->OverrideSeconds;
                line->MaxRunsEnabled = first->MaxRunsEnabled;
                line->MaxRunCount = first->MaxRunCount;
                line->Start = first->Start;
                line->End = first->End;
                line->DaysOfWeek = first->DaysOfWeek;
                line->QuarterHours = first->QuarterHours;
                line->WeeksOfYear = first->WeeksOfYear;
            }
        }
    } catch (...) {
        // An editor that fails leaves the lines as far as it got; the form goes on.
    }
    // Runs after Cancel as well: a sub-script opened from the line editor may have been saved, and
    // its length may count in the play time.
    grid_->InvalidateStatus();
    thumbnails_.clear();
    UpdatePlayTime();
}

void TScriptEdit::DeleteLinesClick()
{
    const QList<int> rows = grid_->SelectedRows();
    if (rows.isEmpty())
        return;
    if (platform::MessageBox(this, QStringLiteral("Are you sure to delete selected line(s)?"),
                             QStringLiteral("Delete lines"), platform::MB_YESNO | platform::MB_ICONWARNING)
        != platform::IDYES)
        return;
    // From the last row up, so that the numbers still to come stay right: with rows 2 and 5,
    // deleting 2 first would turn 5 into 4.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        script_->Delete(*it);
    grid_->Refill();
    UpdateAddCaption();
    UpdatePlayTime();
}

// Each copy goes in at its original's row, so it stands above the original, and takes over the
// mark. The lock is not set again here, so copies of locked lines come out unlocked.
void TScriptEdit::CopyLinesClick()
{
    const QList<TVorlaneScriptLine*> lines = grid_->SelectedLines();
    if (lines.isEmpty())
        return;
    for (TVorlaneScriptLine* line : lines) {
        auto copy = CloneScriptLine(*line);
        copy->Marked = true;
        line->Marked = false;
        script_->InsertLine(grid_->RowOf(line), std::move(copy));
    }
    grid_->Refill();
    UpdatePlayTime();
}

// Moves the selected rows up by one, starting at the top. With rows 0, 1 and 3, row 0 has no room
// and stays, 1 is stopped by it, and 3 goes to 2; without the stop, 1 would change places with 0
// and the selected lines would lose their order. The lines are remembered by pointer, since their
// row numbers change.
void TScriptEdit::MoveUpClick()
{
    const QList<int> rows = grid_->SelectedRows();
    QList<TVorlaneScriptLine*> keep = grid_->SelectedLines();
    int blocked = -1;  // a selected row that could not move blocks those right below it
    for (int row : rows) {
        if (row == 0 || row - 1 == blocked) {
            blocked = row;
            continue;
        }
        script_->Move(row, row - 1);
    }
    grid_->Refill();
    grid_->SelectLines(keep);
}

// The mirror of MoveUpClick(), from the bottom up. Of five lines with 1, 3 and 4 selected, 4 is
// last and stays, 3 is stopped by it, and 1 goes to 2.
void TScriptEdit::MoveDownClick()
{
    const QList<int> rows = grid_->SelectedRows();
    QList<TVorlaneScriptLine*> keep = grid_->SelectedLines();
    int blocked = script_->Count();
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const int row = *it;
        if (row == script_->Count() - 1 || row + 1 == blocked) {
            blocked = row;
            continue;
        }
        script_->Move(row, row + 1);
    }
    grid_->Refill();
    grid_->SelectLines(keep);
}

// ShowPreview gets a bare file name and a project id, so the file has to lie in the project's
// script folder. Without a project it goes beside the edited file.
QString TScriptEdit::PreviewFile() const
{
    const QString folder = context_.Project ? ProjectFolderPath(context_.Project->scripts) : QFileInfo(fileName_).path();
    return QDir(folder).filePath(ScriptPreviewFileName());
}

// Writes the script to the temporary file, shows it and removes the file. The file is deleted as
// soon as ShowPreview returns, so that call has to last until the preview no longer needs it.
void TScriptEdit::RunPreview(const tVorlaneScript& script)
{
    const QString file = PreviewFile();
    QString why;
    if (!SaveTo(file, script, why)) {
        platform::MessageBox(this, QStringLiteral("Unable to write the preview of this script.\r\n") + why, kError,
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    ShowPreview(QFileInfo(file).fileName(), context_.Project ? context_.Project->id : 0);
    QFile::remove(file);
}

void TScriptEdit::PreviewSelectionClick()
{
    const QList<TVorlaneScriptLine*> lines = grid_->SelectedLines();
    if (lines.isEmpty()) {
        platform::MessageBox(this, QStringLiteral("You have not selected any script items."),
                             QStringLiteral("Preview Selection"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // A new script with the selected lines only: play mode and page time settings of the edited
    // script do not come along. The copies are enabled so that lines switched off can be looked
    // at; the originals stay as they are.
    tVorlaneScript selection;
    for (TVorlaneScriptLine* line : lines) {
        auto copy = CloneScriptLine(*line);
        copy->Enabled = true;
        selection.AddLine(std::move(copy));
    }
    RunPreview(selection);
}

void TScriptEdit::PreviewScriptClick()
{
    if (script_->Count() == 0) {
        platform::MessageBox(this, QStringLiteral("There are no items in the script to preview."),
                             QStringLiteral("Preview Script"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // Puts the unsaved settings into script_ so that the preview uses them. The edited file is not
    // touched.
    StoreSettings();
    RunPreview(*script_);
}

// Saves the script, runs a tool while the form is hidden, and takes over what the tool changed. It
// stops before the tool runs if the user says no or the save fails. The file's time decides
// afterwards: unchanged, the script in memory stays; changed and readable, it is exchanged;
// changed and unreadable, it stays and the user is told.
void TScriptEdit::RunToolClick(tTool tool)
{
    if (platform::MessageBox(this,
                             QStringLiteral("This script must be saved before this application can be ran.\r\nAre you "
                                            "sure you want to run this application?"),
                             QStringLiteral("Save Changes"), platform::MB_OKCANCEL | platform::MB_ICONQUESTION)
        != platform::IDOK)
        return;
    StoreSettings();
    if (!MaySaveOverFile())
        return;
    QString why;
    if (!SaveTo(fileName_, *script_, why)) {
        platform::MessageBox(this, kUnableToSave + (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why), kError,
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // Taken after the form's own save, so that only a later change makes the times differ.
    fileStamp_ = QFileInfo(fileName_).lastModified();
    const QString folder = context_.Project ? ProjectFolderPath(context_.Project->scripts) : QFileInfo(fileName_).path();
    const tSiblingToolCall call = SiblingToolCall(TScriptSelector::tSiblingTool(int(tool)), folder,
                                                  context_.Project ? context_.Project->id : 0);
    hide();
    if (context_.User)
        context_.User->AddTrail(kScriptEditorTrail, call.Words + QStringLiteral(" Loaded"));
    RunTool(call.Program, call.Arguments);
    if (context_.User)
        context_.User->AddTrail(kScriptEditorTrail, call.Words + QStringLiteral(" Exited"));
    QFileInfo info(fileName_);
    info.refresh();
    QString unreadable;
    if (info.lastModified() != fileStamp_) {
        // Read into a script of its own: a file the tool left unreadable must not leave the form
        // with half a script, which the next "&Save" would write.
        auto reloaded = std::make_unique<tVorlaneScript>();
        if (reloaded->LoadFromFile(fileName_)) {
            fileStamp_ = info.lastModified();
            // The assignment destroys the old script, to which the grid still points, so
            // SetScript() has to follow before anything else uses the grid.
            script_ = std::move(reloaded);
            grid_->SetScript(script_.get());
            FillSettings();
            thumbnails_.clear();
            grid_->InvalidateStatus();
        } else {
            // The file stays as the tool left it until the user chooses to save over it.
            unreadableStamp_ = info.lastModified();
            unreadable = reloaded->LastError;
        }
    }
    show();
    if (!unreadable.isEmpty())
        platform::MessageBox(this,
                             QStringLiteral("The script file \"") + info.fileName() + QStringLiteral("\" was changed by the ") +
                                 call.Words + QStringLiteral(", but it can no longer be read: ") + unreadable +
                                 QStringLiteral(".\r\n\r\nThe script shown is the one saved before it ran. The file is "
                                                "kept as it is unless you save over it."),
                             QStringLiteral("Warning"), platform::MB_OK | platform::MB_ICONWARNING);
}

void TScriptEdit::SetViewMode(int mode)
{
    viewMode_ = std::clamp(mode, 0, 3);
    for (int i = 0; i < 4; ++i)
        iconActions_[i]->setChecked(i == viewMode_);
    // The cached thumbnails have the old size, so they are dropped before the grid is given the
    // new row height; PageThumbnail() makes them again as rows need them.
    thumbnails_.clear();
    grid_->SetRowHeight(kRowHeights[viewMode_]);
}

// Also the handler of the combo box. setCurrentIndex() calls it a second time from within, but
// then the index already fits, so it goes no deeper.
void TScriptEdit::SetScale(tTimeScale scale)
{
    if (scale_->currentIndex() != int(scale))
        scale_->setCurrentIndex(int(scale));
    grid_->SetScale(scale);
}

void TScriptEdit::TodayClick()
{
    const QDateTime now = QDateTime::currentDateTime();
    date_->setDate(now.date());
    // Seconds are cut off, since the field shows HH:mm: 14:37:52 becomes 14:37.
    time_->setTime(QTime(now.time().hour(), now.time().minute()));
    grid_->SetDisplayStart(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())));
}

void TScriptEdit::DisplayChanged()
{
    if (filling_)
        return;
    grid_->SetDisplayStart(QDateTime(date_->date(), time_->time()));
}

// Runs every 100 ms while the timer is on. HandleStep() turns the handle's distance from rest into
// a step; 0 stops the timer, and the handle's next moved() starts it again. So holding the grip
// still, away from rest, keeps the time scrolling.
void TScriptEdit::HandleTick()
{
    const int step = HandleStep(handle_->RestPosition(), handle_->Position());
    if (step == 0) {
        scrollTimer_.stop();
        return;
    }
    const QDateTime moved = MoveDisplayStart(grid_->DisplayStart(), grid_->Scale(), step);
    filling_ = true;
    date_->setDate(moved.date());
    time_->setTime(moved.time());
    filling_ = false;
    grid_->SetDisplayStart(moved);
}

// ---------------------------------------------------------------------------------------------

TScrollHandle::TScrollHandle(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(22);
    setCursor(Qt::SizeHorCursor);
}

int TScrollHandle::RestPosition() const
{
    return width() / 2 - kGripWidth / 2;
}

// A negative x is stored as -1, the value mouseReleaseEvent() passes. Others are held within the
// widget. std::max() matters for a widget narrower than the grip: std::clamp() needs an upper
// bound that is not below the lower one.
void TScrollHandle::SetPosition(int x)
{
    position_ = x < 0 ? -1 : std::clamp(x, 0, std::max(0, width() - kGripWidth));
    update();
}

void TScrollHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor face = platform::ToQColor(platform::clBtnFace);
    p.fillRect(rect(), face);
    const int grip = Position();
    const QRect leftPanel(0, 0, grip, height());
    const QRect rightPanel(grip + kGripWidth, 0, width() - grip - kGripWidth, height());
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(leftPanel, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Drag Handle To Scroll  "));
    p.drawText(rightPanel, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("  Drag Handle To Scroll"));
    const QRect gripRect(grip, 1, kGripWidth, height() - 2);
    p.fillRect(gripRect, face.darker(120));
    p.setPen(platform::ToQColor(platform::clBtnShadow));
    // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // hence the -1.
    p.drawRect(gripRect.adjusted(0, 0, -1, -1));
    for (int x = gripRect.left() + 12; x < gripRect.right() - 10; x += 4)
        p.drawLine(x, gripRect.top() + 5, x, gripRect.bottom() - 5);
}

// A drag starts only on the grip itself. grabOffset_ keeps how far from the grip's left edge it
// was taken, so the grip does not jump: with the grip at 100 and a press at 110 the offset is 10,
// and moving to 150 puts the grip at 140.
void TScrollHandle::mousePressEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (event->button() == Qt::LeftButton && x >= Position() && x < Position() + kGripWidth)
        grabOffset_ = x - Position();
}

void TScrollHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (grabOffset_ < 0)
        return;
    SetPosition(event->position().toPoint().x() - grabOffset_);
    emit moved();
}

// No moved() is sent: HandleTick() reads the handle's position itself at its next tick.
void TScrollHandle::mouseReleaseEvent(QMouseEvent*)
{
    grabOffset_ = -1;
    SetPosition(-1);
}
