/*
 * Lets the user set up an automatic script line and the variable it may set, working on copies
 * until OK. Execute runs Prepare, the modal loop and then Store, in that order: Prepare copies the
 * caller's values into members and controls, and Store writes them back. The two Update methods
 * grey out the controls that the current choices do not use, but Store still reads the text and
 * ticks of greyed controls. Names typed in the boxes in use are added to a file named by the
 * project's guid, which Prepare read to fill both combo boxes.
 */
#include "scripteditor/lines/fmAutoLineconfig.h"

#include "core/model/records/VorlaneProject.h"
#include "core/model/base/vorlanedb.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/pagelist/ChoosePageScript.h"
#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SaveFile.h"
#include "platform/gui/MessageBox.h"
#include "scripteditor/lines/TextListEditor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A file that is missing or cannot be read gives an empty list, the same as a file without names,
// so the first use of a project needs no special case.
QStringList ReadNames(const QString& path)
{
    QStringList names;
    // Only a file: a pipe or a device in its place would hold the form, or fill its memory.
    QByteArray bytes;
    if (!platform::ReadRegularFile(path, platform::kMaxTextFileBytes, bytes))
        return names;
    for (const QByteArray& line : bytes.split('\n')) {
        // Trimming also takes the carriage return left by the split: "alpha\r\n" splits into
        // "alpha\r" and an empty piece, and gives the single name "alpha".
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QComboBox* NameBox(QWidget* owner, const QString& objectName)
{
    auto* box = new QComboBox(owner);
    box->setObjectName(objectName);
    box->setEditable(true);
    // Enter in an editable combo box would otherwise add the typed text to its list; here names
    // are recorded only by RememberName, after OK.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(180);
    return box;
}

}  // namespace

// Builds and connects the controls but loads no data, so Prepare must run before the dialog is
// shown or stored. PickScript and EditList get their real dialogs here and can be replaced
// afterwards.
TfrmAutoLine::TfrmAutoLine(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Auto Line Configuration"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* modeBox = new QGroupBox(QStringLiteral(" Auto Line Mode "), this);
    auto* modeGrid = new QGridLayout(modeBox);
    const char* const captions[5] = {"Blank Auto Line Entry", "Random Page from Project", "Random Page from Script:",
                                     "Page from Variable:", "Sequence Page from Script:"};
    const char* const names[5] = {"r0", "r1", "r2", "r3", "R4"};
    auto* modeGroup = new QButtonGroup(this);
    // The index is at once the button's id, its grid row and the Kind value that Store writes, so
    // the order of captions and names must not change on its own.
    for (int i = 0; i < 5; ++i) {
        modes_[i] = new QRadioButton(QString::fromLatin1(captions[i]), modeBox);
        modes_[i]->setObjectName(QString::fromLatin1(names[i]));
        modeGroup->addButton(modes_[i], i);
        modeGrid->addWidget(modes_[i], i, 0);
    }
    script_ = new QLineEdit(modeBox);
    script_->setObjectName(QStringLiteral("txtscript"));
    pickScript_ = new QPushButton(QStringLiteral("..."), modeBox);
    pageVariable_ = NameBox(modeBox, QStringLiteral("cboVariable"));
    sequence_ = new QLineEdit(modeBox);
    sequence_->setObjectName(QStringLiteral("txtScriptNormal"));
    pickSequence_ = new QPushButton(QStringLiteral("..."), modeBox);
    for (QPushButton* b : {pickScript_, pickSequence_})
        b->setFixedWidth(28);
    // Rows 2 to 4 put each field beside the mode that enables it.
    modeGrid->addWidget(script_, 2, 1);
    modeGrid->addWidget(pickScript_, 2, 2);
    modeGrid->addWidget(pageVariable_, 3, 1);
    modeGrid->addWidget(sequence_, 4, 1);
    modeGrid->addWidget(pickSequence_, 4, 2);
    modeGrid->setColumnStretch(1, 1);

    auto* targetBox = new QGroupBox(QStringLiteral(" Targets "), this);
    auto* targetRow = new QHBoxLayout(targetBox);
    targets_ = new QCheckBox(QStringLiteral("Page Found MUST Match The Specified Selected Targets"), targetBox);
    targets_->setObjectName(QStringLiteral("cboTargets"));
    pickTargets_ = new QPushButton(QStringLiteral("..."), targetBox);
    pickTargets_->setFixedWidth(28);
    targetRow->addWidget(targets_, 1);
    targetRow->addWidget(pickTargets_);

    auto* variableBox = new QGroupBox(QStringLiteral(" Before Show Variable Management "), this);
    auto* variableGrid = new QGridLayout(variableBox);
    setVariable_ = new QCheckBox(QStringLiteral("Set Variable:"), variableBox);
    setVariable_->setObjectName(QStringLiteral("cboVarMode"));
    variable_ = NameBox(variableBox, QStringLiteral("cboVar"));
    auto* listLabel = new QLabel(QStringLiteral("to Value from List and:"), variableBox);
    // Kept as a member so that UpdateVariableControls can grey the label with the controls it
    // describes.
    listLabel_ = listLabel;
    // These three radio buttons exclude one another because they share a parent. The modes live in
    // another group box, so a click here does not untick a mode.
    random_ = new QRadioButton(QStringLiteral("Go to Random Entry"), variableBox);
    random_->setObjectName(QStringLiteral("L1"));
    previous_ = new QRadioButton(QStringLiteral("Go to Previous Entry"), variableBox);
    previous_->setObjectName(QStringLiteral("L2"));
    next_ = new QRadioButton(QStringLiteral("Go to Next Entry"), variableBox);
    next_->setObjectName(QStringLiteral("L3"));
    maintain_ = new QCheckBox(QStringLiteral("Remember List position for Each Instance"), variableBox);
    maintain_->setObjectName(QStringLiteral("cboMaintain"));
    editList_ = new QPushButton(QStringLiteral("Edit List..."), variableBox);
    editList_->setObjectName(QStringLiteral("btnEditList"));
    variableGrid->addWidget(setVariable_, 0, 0);
    variableGrid->addWidget(variable_, 0, 1, 1, 2);
    variableGrid->addWidget(listLabel, 1, 0);
    variableGrid->addWidget(editList_, 1, 2);
    variableGrid->addWidget(random_, 2, 0, 1, 2);
    variableGrid->addWidget(previous_, 3, 0, 1, 2);
    variableGrid->addWidget(next_, 4, 0, 1, 2);
    variableGrid->addWidget(maintain_, 5, 0, 1, 3);
    variableGrid->setColumnStretch(1, 1);

    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setObjectName(QStringLiteral("btnOK"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(ok_);
    bar->addWidget(cancel_);

    // The three groups one below the other, 8 pixels apart, the buttons beneath.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(modeBox);
    layout->addWidget(targetBox);
    layout->addWidget(variableBox);
    layout->addSpacing(4);
    layout->addLayout(bar);
    // The window takes the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The clicked signals come from user clicks and click(), not from setChecked, which is why
    // Prepare calls both Update methods itself.
    connect(modeGroup, &QButtonGroup::idClicked, this, &TfrmAutoLine::UpdateModeControls);
    connect(targets_, &QCheckBox::clicked, this, &TfrmAutoLine::UpdateModeControls);
    connect(setVariable_, &QCheckBox::clicked, this, &TfrmAutoLine::UpdateVariableControls);
    for (QRadioButton* b : {random_, previous_, next_})
        connect(b, &QRadioButton::clicked, this, &TfrmAutoLine::UpdateVariableControls);
    // The lambda reads the PickScript member at the click, through PickInto, so a function
    // assigned after construction is the one used.
    connect(pickScript_, &QPushButton::clicked, this, [this] { PickInto(script_); });
    connect(pickSequence_, &QPushButton::clicked, this, [this] { PickInto(sequence_); });
    // The editor works on list_, the dialog's own copy. Its result can be ignored, because the
    // list editor leaves the list alone on Cancel.
    connect(editList_, &QPushButton::clicked, this, [this] { EditList(list_, projectId_); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    PickScript = [this](const QString& folder, QString& fileName) {
        TPageScriptPick pick(this);
        // The project id is read when the picker opens, after Prepare has set it. The file name is
        // written only when something was picked.
        if (!pick.Execute(folder, true, nullptr, false, projectId_))
            return false;
        fileName = pick.Name;
        return true;
    };
    EditList = [this](QStringList& list, int projectId) {
        return TfrmListEditor::Execute(list, projectId, this, mediaFolder_);
    };
}

TfrmAutoLine::~TfrmAutoLine() = default;

bool TfrmAutoLine::Execute(tAutoLineVariables& variables, QStringList& valueList, tAutoLineSettings& settings,
                           int projectId, QWidget* owner)
{
    TfrmAutoLine dialog(owner);
    // Prepare takes the caller's values as const and Store runs only after OK, so on Cancel there
    // is nothing to undo.
    dialog.Prepare(variables, valueList, settings, projectId);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.Store(variables, valueList, settings);
    return true;
}

// Meant to run once for a dialog: addItems appends, so a second call would list the known names
// twice.
void TfrmAutoLine::Prepare(const tAutoLineVariables& variables, const QStringList& valueList,
                           const tAutoLineSettings& settings, int projectId)
{
    projectId_ = projectId;
    // The whole record is kept, so fields without a control, such as Values, pass through to Store
    // unchanged.
    settings_ = settings;
    list_ = valueList;
    // The project tells the scripts folder and the guid that names its file of known names. A
    // project that cannot be loaded has neither: its names are not read or written at all, rather
    // than in a file of no project's.
    const tEditorSettings& s = EditorSettings();
    // The project works through this session, so the session is declared first and destroyed last.
    tVorlaneSession session(s.server, s.user, s.pass);
    tVorlaneProject project(&session);
    if (project.Load(projectId)) {
        scriptsFolder_ = ProjectFolderPath(project.scripts);
        mediaFolder_ = ProjectFolderPath(project.media);
        const QString folder = platform::NativePath(platform::ExeFolder() + QStringLiteral("variables"));
        // The folder has to exist before RememberName can save into it; an existing one is left as
        // it is.
        QDir().mkpath(folder);
        // An empty guid would give the file name ".ini", shared by each project without a guid.
        // Leaving namesFile_ empty turns reading and saving off.
        if (!project.guid.isEmpty())
            namesFile_ = platform::ResolveUnder(folder, project.guid + QStringLiteral(".ini"));
    }
    names_ = namesFile_.isEmpty() ? QStringList() : ReadNames(namesFile_);
    // The names go in before the edit texts are set: the first item added to an empty combo box
    // becomes its current text, and setEditText below replaces it.
    pageVariable_->addItems(names_);
    variable_->addItems(names_);

    // A Kind above 4 matches no button. With 7, the first button is set to unchecked, so no mode
    // is ticked, and Store then finds none and keeps the 7.
    modes_[settings.Kind <= 4 ? settings.Kind : 0]->setChecked(settings.Kind <= 4);
    script_->setText(settings.ScriptName);
    sequence_->setText(settings.SequenceScriptName);
    pageVariable_->setEditText(settings.PageVariable);
    targets_->setChecked(settings.MustMatchTargets);
    setVariable_->setChecked(variables.SetVariable);
    variable_->setEditText(variables.VariableName);
    (variables.ListMode == 2 ? random_ : variables.ListMode == 0 ? previous_ : next_)->setChecked(true);
    maintain_->setChecked(variables.RememberPosition);
    // The setChecked calls above emit no clicked signal, so the enabled state is worked out here
    // once.
    UpdateModeControls();
    UpdateVariableControls();
}

// Derives the enabled state from the ticks alone, so it can run at any time and in any order.
// Greyed fields keep their text, which comes back into use if the user returns to that mode.
void TfrmAutoLine::UpdateModeControls()
{
    const bool fromScript = modes_[2]->isChecked();
    script_->setEnabled(fromScript);
    pickScript_->setEnabled(fromScript);
    pageVariable_->setEnabled(modes_[3]->isChecked());
    sequence_->setEnabled(modes_[4]->isChecked());
    pickSequence_->setEnabled(modes_[4]->isChecked());
    // The target filter applies to the modes that draw a page from the project or a script. A
    // blank entry and a page named by a variable do not use it.
    const bool targets = modes_[1]->isChecked() || modes_[2]->isChecked() || modes_[4]->isChecked();
    targets_->setEnabled(targets);
    pickTargets_->setEnabled(targets && targets_->isChecked());
}

void TfrmAutoLine::UpdateVariableControls()
{
    const bool on = setVariable_->isChecked();
    // The casts give the braced list one element type; listLabel_ is a QWidget pointer already.
    for (QWidget* w : {static_cast<QWidget*>(variable_), listLabel_, static_cast<QWidget*>(random_),
                       static_cast<QWidget*>(previous_), static_cast<QWidget*>(next_), static_cast<QWidget*>(editList_)})
        w->setEnabled(on);
    // A random choice does not move on from the last position, so there is none to remember. The
    // tick itself stays and Store still saves it.
    maintain_->setEnabled(on && !random_->isChecked());
}

void TfrmAutoLine::PickInto(QLineEdit* field)
{
    QString fileName;
    // When the picker is cancelled the field keeps its text.
    if (PickScript(scriptsFolder_, fileName))
        field->setText(fileName);
}

void TfrmAutoLine::RememberName(const QString& typed)
{
    // One name a line: a line break pasted into a name would make two.
    QString name = typed;
    name.replace(u'\r', u' ').replace(u'\n', u' ');
    // The comparison is exact and case-sensitive, so "Alpha" and "alpha" are two names.
    if (name.isEmpty() || names_.contains(name))
        return;
    // Added before the file is considered, so a name typed in both boxes is recorded once in a
    // single Store, even if its save failed.
    names_ << name;
    if (namesFile_.isEmpty())
        return;
    // The file keeps the names it held when the new list cannot be written whole (a full disk);
    // the line's settings are taken all the same, and the name is only not offered next time.
    QString error;
    // The list is rewritten whole with a line end after each name: alpha and page_var give
    // "alpha\r\npage_var\r\n".
    if (!platform::SaveFile(namesFile_, (names_.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(), &error))
        platform::MessageBox(this, QStringLiteral("The list of variable names could not be saved: ") + error,
                             QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
}

void TfrmAutoLine::Store(tAutoLineVariables& variables, QStringList& valueList, tAutoLineSettings& settings)
{
    // When no mode is ticked, settings_.Kind keeps the value Prepare copied in.
    for (int i = 0; i < 5; ++i) {
        if (modes_[i]->isChecked())
            settings_.Kind = static_cast<uint8_t>(i);
    }
    settings_.ScriptName = script_->text();
    settings_.SequenceScriptName = sequence_->text();
    settings_.PageVariable = pageVariable_->currentText();
    settings_.MustMatchTargets = targets_->isChecked();
    // Only a name in use is remembered; text left in a greyed box goes into the settings but not
    // into the names file.
    if (modes_[3]->isChecked())
        RememberName(pageVariable_->currentText());
    if (setVariable_->isChecked())
        RememberName(variable_->currentText());
    variables.SetVariable = setVariable_->isChecked();
    variables.RememberPosition = maintain_->isChecked();
    variables.VariableName = variable_->currentText();
    // Prepare shows any number other than 0 and 2 as "next", so such a value is stored as 1.
    variables.ListMode = random_->isChecked() ? 2 : previous_->isChecked() ? 0 : 1;
    // The list reaches the caller here and not when the list editor closes, so cancelling this
    // dialog also drops edits confirmed there.
    valueList = list_;
    settings = settings_;
}
