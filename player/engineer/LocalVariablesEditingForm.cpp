/*
 * Loads the "static" and "dynamic" sections of an ini file into two grids on a modal-style form
 * and writes the static grid back as one section. The constructor builds the controls, fills both
 * grids through AddRow and then wires the cell signal that keeps a blank entry row at the bottom.
 * btnSaveClick checks and collects the static rows before it writes, so a refused name leaves the
 * file as it was. Save closes the form with mrOk once the write succeeds, while the Cancel button
 * and Escape close it with mrCancel and write nothing.
 */
#include "player/engineer/LocalVariablesEditingForm.h"

#include "platform/settings/IniFile.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kStatic = QStringLiteral("static");
const QString kDynamic = QStringLiteral("dynamic");

// Starts with no rows, since the rows come later from AddRow. The parent widget owns the grid.
QTableWidget* MakeGrid(const QString& name, QWidget* parent)
{
    auto* grid = new QTableWidget(0, 2, parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Value")});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(0, 180);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

}  // namespace

// Normalising twice changes nothing: " till " becomes "$$till", and "$$till" stays as it is. A
// blank name would come out as a bare "$$", so btnSaveClick skips blank names before calling this.
QString NormaliseVariableName(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.startsWith(QLatin1String("$$")) ? trimmed : QStringLiteral("$$") + trimmed;
}

// Looks at the text as typed, untrimmed, so a line break at either end is refused too. A blank
// name passes here; leaving it out is the caller's job.
QString VariableNameProblem(const QString& name)
{
    if (name.contains(u'\r') || name.contains(u'\n'))
        return QStringLiteral("a variable name cannot hold a line break");
    if (name.contains(u'='))
        return QStringLiteral("a variable name cannot hold \"=\"");
    if (name.contains(u'['))
        return QStringLiteral("a variable name cannot hold \"[\"");
    return QString();
}

TfrmLocalVariablesEditor::TfrmLocalVariablesEditor(QWidget* owner, const QString& folder)
    : TVorlaneForm(owner)
{
    setWindowTitle(QStringLiteral("Local Variables Editor"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    SetPosition(poScreenCenter);
    SetHeaderCaption(QStringLiteral("Local Variables Editor"));

    lblExplain = new QLabel(
        QStringLiteral("On a player, there are two types of variables, Dynamic and Static.  Dynamic variables are "
                       "controlled via the Corva! Network and cannot be edited here.  Static variables  are "
                       "configured here and will not be midified by the Corva! Network."),
        Body());
    lblExplain->setWordWrap(true);
    Pages = new QTabWidget(Body());
    Statics = MakeGrid(QStringLiteral("Statics"), Pages);
    Dynamics = MakeGrid(QStringLiteral("Dynamics"), Pages);
    // Stops the grid from opening a cell editor, in addition to the per-cell flag that AddRow
    // clears for these rows.
    Dynamics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Pages->addTab(Statics, QStringLiteral("Static Variables"));
    Pages->addTab(Dynamics, QStringLiteral("Dynamic Variables (read only)"));
    btnSave = new QPushButton(QStringLiteral("&Save"), Body());
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), Body());
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(lblExplain);
    layout->addWidget(Pages, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(btnSave);
    bar->addWidget(btnCancel);
    layout->addLayout(bar);
    connect(btnSave, &QPushButton::clicked, this, &TfrmLocalVariablesEditor::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // The filter sits on the static grid alone, so Ctrl+Delete in the dynamic grid removes
    // nothing.
    Statics->installEventFilter(this);
    resize(520, 400);

    // "C:/player" gives "C:/player/variables.ini", and a folder that already ends in a slash of
    // either kind gets no second one.
    const QString base = folder.isEmpty() ? platform::ExeFolder() : folder;
    const QString path = base.endsWith(u'/') || base.endsWith(u'\\') ? base + QStringLiteral("variables.ini")
                                                                        : base + QStringLiteral("/variables.ini");
    // Kept as a member because btnSaveClick later writes through the same object.
    VariablesFile = std::make_unique<platform::IniFile>(path);
    // The value is looked up under the key as the file spells it; the "$$" is added for display. A
    // stored "weather" shows as "$$weather" and stays "weather" in the file, because this section
    // is not written back.
    for (const QString& key : VariablesFile->ReadSection(kDynamic))
        AddRow(Dynamics, NormaliseVariableName(key), VariablesFile->ReadString(kDynamic, key, QString()), false);
    // A static key without "$$" also shows with it, and the next successful save stores it in that
    // form.
    for (const QString& key : VariablesFile->ReadSection(kStatic))
        AddRow(Statics, NormaliseVariableName(key), VariablesFile->ReadString(kStatic, key, QString()), true);
    // Gives an empty or missing section its first row to type into, row 0.
    KeepOneBlankRow();
    // Fires on each cell change, so filling the blank row adds a new one below it. Removing a row
    // does not raise this signal, which is why eventFilter calls KeepOneBlankRow itself.
    connect(Statics, &QTableWidget::cellChanged, this, [this] { KeepOneBlankRow(); });
}

// Defined here, where IniFile is a complete type; the header only forward declares it, and the
// unique_ptr needs the full type to delete it.
TfrmLocalVariablesEditor::~TfrmLocalVariablesEditor() = default;

void TfrmLocalVariablesEditor::AddRow(QTableWidget* grid, const QString& name, const QString& value, bool editable)
{
    // Without the block, setting the first cell of a new row would raise cellChanged while the
    // second cell is still missing. KeepOneBlankRow would then see a row that is not blank and add
    // another, over and over. The block covers the grid's own signals, so the view still learns of
    // the row from its model.
    const QSignalBlocker block(grid);
    const int row = grid->rowCount();
    grid->insertRow(row);
    for (int column = 0; column < 2; ++column) {
        auto* cell = new QTableWidgetItem(column == 0 ? name : value);  // owned by the grid
        if (!editable)
            cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
        grid->setItem(row, column, cell);
    }
}

// The last row of the static grid is always a blank one to type a new variable into; its
// blank name means it is never saved.
void TfrmLocalVariablesEditor::KeepOneBlankRow()
{
    const int last = Statics->rowCount() - 1;
    // The name is trimmed but the value is not: a row with a blank name and the value "3" counts
    // as used and gets a new row below it. A missing item also counts as not blank, as does a grid
    // without rows, where last is -1.
    const bool lastBlank = last >= 0 && Statics->item(last, 0) && Statics->item(last, 0)->text().trimmed().isEmpty()
                           && Statics->item(last, 1) && Statics->item(last, 1)->text().isEmpty();
    if (!lastBlank)
        AddRow(Statics, QString(), QString(), true);
}

void TfrmLocalVariablesEditor::btnSaveClick()
{
    // Filled completely before the file is touched, so a bad name in the last row also stops the
    // rows above it from being written.
    QList<std::pair<QString, QString>> values;
    for (int row = 0; row < Statics->rowCount(); ++row) {
        const QTableWidgetItem* name = Statics->item(row, 0);
        const QTableWidgetItem* value = Statics->item(row, 1);
        if (!name || name->text().trimmed().isEmpty())
            continue;
        const QString problem = VariableNameProblem(name->text());
        if (!problem.isEmpty()) {
            // Moves to the offending name so that the user sees which row to correct after the
            // message.
            Statics->setCurrentCell(row, 0);
            platform::MessageBox(this, QStringLiteral("The variable cannot be saved: ") + problem + u'.',
                                 QStringLiteral("Local Variables Editor"), platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        // Written through the profile quoting rule, so that a value with outer quotes or blanks
        // ("Hi", "  x") reads back whole here and in the player.
        values.append({NormaliseVariableName(name->text()), platform::IniValueText(value ? value->text() : QString())});
    }
    // One replace of the section: the dynamic variables beside it are never touched. A file that
    // cannot be written keeps the form open with the edits, to save again or cancel.
    if (!VariablesFile->ReplaceSection(kStatic, values)) {
        platform::MessageBox(this, QStringLiteral("The variables could not be saved.\n\n") + VariablesFile->LastError(),
                             QStringLiteral("Local Variables Editor"), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    done(mrOk);
}

void TfrmLocalVariablesEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        done(mrCancel);
        return;
    }
    TVorlaneForm::keyPressEvent(event);
}

bool TfrmLocalVariablesEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+Delete removes the current static variable, as in a value list.
    if (watched == Statics && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Other modifiers held along with Ctrl do not matter. currentRow is -1 when no cell is
        // current, and the key then goes on to the base class.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier) && Statics->currentRow() >= 0) {
            Statics->removeRow(Statics->currentRow());
            KeepOneBlankRow();
            // Consumes the key so that the grid does not handle it as well.
            return true;
        }
    }
    return TVorlaneForm::eventFilter(watched, event);
}
