/*
 * Shows a two-column list of either script files or database pages and hands back the first column
 * of the chosen row. Execute fills the list and runs the form modally; on mrOk the choice is in
 * SelectedText. Fill picks the source by scriptsMode and ends in Sort, which also serves clicks on
 * the column headers. The sort column and direction are members that Fill does not reset, so they
 * carry over when the same form is filled again.
 */
#include "player/engineer/PlayerChoosePageScript.h"

#include "core/controls/dialogs/DialogButtons.h"
#include "core/net/sqlObjects.h"
#include "scripts/ScriptFiles.h"
#include "scripts/VorlaneScriptEngine.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

TPageScriptPick::TPageScriptPick(QWidget* owner) : TVorlaneForm(owner)
{
    SetPosition(poScreenCenter);
    Label1 = new QLabel(Body());
    Label1->setObjectName(QStringLiteral("Label1"));
    DBErr = new QLabel(QStringLiteral("Error connecting to database!!!"), Body());
    DBErr->setObjectName(QStringLiteral("DBErr"));
    DBErr->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    DBErr->hide();
    Lines = new QTreeWidget(Body());
    Lines->setObjectName(QStringLiteral("Lines"));
    Lines->setColumnCount(2);
    Lines->setRootIsDecorated(false);
    Lines->setSortingEnabled(false);
    Lines->setSelectionMode(QAbstractItemView::SingleSelection);
    // sectionClicked is raised only for clickable sections, and a tree widget with its own sorting
    // off does not make them so by itself.
    Lines->header()->setSectionsClickable(true);
    Lines->setColumnWidth(0, 200);

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(Label1);
    layout->addWidget(Lines, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(DBErr);
    bar->addStretch(1);
    // OK runs Button1Click instead of closing the form directly, so pressing it with no row
    // selected leaves the form open.
    const tOkCancelButtons okCancel = AddOkCancelButtons(bar, Body(), this, [this] { Button1Click(); }, mrCancel);
    Button1 = okCancel.ok;
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = okCancel.cancel;
    Button2->setObjectName(QStringLiteral("Button2"));
    layout->addLayout(bar);

    // A double click takes the same path as OK; the slot ignores the signal's arguments and reads
    // the current row.
    connect(Lines, &QTreeWidget::itemDoubleClicked, this, &TPageScriptPick::Button1Click);
    connect(Lines->header(), &QHeaderView::sectionClicked, this, &TPageScriptPick::LinesColumnClick);
    resize(480, 360);
}

TPageScriptPick::~TPageScriptPick() = default;

// Script mode uses the folder and ignores the session and project; page mode does the reverse. A
// refill drops the old rows, the error label and the earlier choice.
void TPageScriptPick::Fill(tSQLSession* sqlSession, const QString& folder, bool scriptsMode, int projectID)
{
    // Each override needs its matching restore at the end of this method, so an early return added
    // in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Lines->clear();
    DBErr->hide();
    // Cleared up front so that a cancelled dialog does not leave the previous pick behind.
    SelectedText.clear();
    QString dir = folder;
    // "C:\scripts" becomes "C:\scripts\", while an empty folder stays empty instead of turning
    // into the root "\".
    if (!dir.isEmpty() && !dir.endsWith(u'\\') && !dir.endsWith(u'/'))
        dir += u'\\';
    if (scriptsMode) {
        Label1->setText(QStringLiteral("Please select a script:"));
        setWindowTitle(QStringLiteral("Script Selector"));
        SetHeaderCaption(QStringLiteral("Script Selector"));
        Lines->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Script Description")});
        const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
        for (const QFileInfo& file : ScriptFilesInFolder(dir)) {
            auto* row = new QTreeWidgetItem(Lines);  // owned by the list
            row->setText(0, file.fileName());
            row->setText(1, ReadScriptDisplayName(file.absoluteFilePath()));
            row->setIcon(0, icon);
        }
    } else {
        Label1->setText(QStringLiteral("Please select a page: (only showing pages with PageIDs)"));
        setWindowTitle(QStringLiteral("Page Selector"));
        SetHeaderCaption(QStringLiteral("Page Selector"));
        Lines->setHeaderLabels({QStringLiteral("Page ID"), QStringLiteral("Page Name")});
        const QIcon icon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_DesktopIcon)
                                                               : QApplication::windowIcon();
        std::unique_ptr<tSQLResults> result;
        // Without a session the result stays null and ends in the same error label as a query that
        // returns none. A result with zero rows is no error: the list is simply empty.
        if (sqlSession)
            result = sqlSession->Query(QStringLiteral("select title,bar from products where (bar<>\"\") and (project=")
                                       + QString::number(projectID) + u')');
        if (!result) {
            DBErr->show();
        } else {
            for (qint64 r = 0; r < result->RowCount(); ++r) {
                result->SetRow(r);
                auto* row = new QTreeWidgetItem(Lines);  // owned by the list
                // The query returns title first and bar second, but the list shows them the other
                // way round. Column 0 must hold bar, because Button1Click returns column 0 as the
                // page ID.
                row->setText(0, result->FieldByIndex(1));
                row->setText(1, result->FieldByIndex(0));
                row->setIcon(0, icon);
            }
        }
    }
    Sort();
    QApplication::restoreOverrideCursor();
}

bool TPageScriptPick::Execute(tSQLSession* sqlSession, const QString& folder, bool scriptsMode, int projectID)
{
    Fill(sqlSession, folder, scriptsMode, projectID);
    return ShowModal() == mrOk;
}

void TPageScriptPick::Button1Click()
{
    QTreeWidgetItem* row = Lines->currentItem();
    // The current row can be unselected, for instance after Ctrl+click on it, so being current is
    // not enough to count as a choice.
    if (!row || !row->isSelected())
        return;
    SelectedText = row->text(0);
    done(mrOk);
}

// A second click on the same column flips the direction; another column keeps the direction in
// force. From column 0 ascending, clicking 0 gives descending, then clicking 1 sorts column 1,
// still descending.
void TPageScriptPick::LinesColumnClick(int column)
{
    if (column == SortColumn)
        SortDescending = !SortDescending;
    else
        SortColumn = column;
    Sort();
}

void TPageScriptPick::Sort()
{
    // Rows are taken out and put back in order; the list's own sorting stays off so that the
    // order is exactly this comparison's.
    QList<QTreeWidgetItem*> rows = Lines->invisibleRootItem()->takeChildren();
    const int column = SortColumn;
    // Compares as text without regard to case, so "b", "A", "c" ascends to "A", "b", "c", and a
    // page ID "10" comes before "9". Equal texts give false in both directions, and the stable
    // sort then keeps their present order.
    std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        const int c = QString::compare(a->text(column), b->text(column), Qt::CaseInsensitive);
        return SortDescending ? c > 0 : c < 0;
    });
    Lines->addTopLevelItems(rows);
    // The arrow is set by hand because the list's own sorting, which would normally manage it, is
    // off.
    Lines->header()->setSortIndicatorShown(true);
    Lines->header()->setSortIndicator(column, SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}
