/*
 * Lets the user pick from one of two views in the same frame: a tree of script files, or the page
 * list of a project loaded through the dialog's own session. Execute calls Prepare, which stores
 * the mode and folder and fills the view for that mode, then shows the dialog modally. Typing
 * restarts a short timer that refills the tree or passes a new filter to the page list. OK and a
 * double click both end in OKClick. The later handlers read the stored mode and folder, so Prepare
 * must run before them.
 */
#include "editor/library/pagelist/ChoosePageScript.h"

#include "core/controls/dialogs/DialogButtons.h"
#include "core/controls/forms/BitmapResources.h"
#include "core/controls/forms/GradientPanel.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/pagelist/GroupIcons.h"
#include "editor/library/pagelist/VorlanePageListing.h"
#include "platform/files/Paths.h"
#include "scripts/DurationCalculator.h"
#include "scripts/ScriptFiles.h"
#include "scripts/VorlaneScriptEngine.h"

#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int kPickIconRole = Qt::UserRole;
// True on script rows and false on groups. OKClick reads it to keep a selected group out of the
// result.
constexpr int kPickScriptRole = Qt::UserRole + 1;
const QString kPickUngrouped = QStringLiteral("Ungrouped");

// Tree rows of the scripts mode: names compare without case, "Ungrouped" first when ascending.
class PickScriptItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Ascending by name, "Ungrouped" comes before "alpha", although plain text order puts it
    // after. Descending uses text order alone. Two nodes both named "Ungrouped" fall through to
    // the comparison and count as equal, which keeps the ordering consistent for the sort.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // Column and direction come from the header's sort indicator, so the indicator must
        // already be set when items are compared.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 0) {
            const bool ascending = !treeWidget() || treeWidget()->header()->sortIndicatorOrder() == Qt::AscendingOrder;
            if (ascending && text(0) == kPickUngrouped && other.text(0) != kPickUngrouped)
                return true;
            if (ascending && other.text(0) == kPickUngrouped && text(0) != kPickUngrouped)
                return false;
        }
        return QString::compare(text(column), other.text(column), Qt::CaseInsensitive) < 0;
    }
};

// The black header strip with its picture at the left, under the prompt.
class PickHeader : public QWidget {
public:
    // The bitmap is stretched once here to the fixed 197 by 31 area, without keeping its
    // proportions, so painting needs no scaling.
    explicit PickHeader(QWidget* parent)
        : QWidget(parent),
          picture_(LoadBitmapResource(QStringLiteral("HEADER_LEFT"))
                       .scaled(kPictureWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
    {
        setFixedHeight(kHeight);
    }

    static constexpr int kPictureWidth = 197;
    static constexpr int kHeight = 31;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The fill must come first, as the picture covers just the left 197 pixels and the rest of
        // the strip stays black. The labels are child widgets and appear above both.
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(0, 0, picture_);
    }

private:
    QImage picture_;
};

// Rows with an odd index among their siblings on a pale blue, the others on white.
class PickStripeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The stripe is painted before the base class draws, so icon, text and selection land on
        // top of it. Row numbers start again under each parent: a group's first child is row 0 and
        // white, its second row 1 and blue, whatever the parent's colour.
        painter->fillRect(option.rect, index.row() % 2 ? QColor(236, 235, 255) : QColor(Qt::white));
        QStyledItemDelegate::paint(painter, option, index);
    }
};

}  // namespace

std::vector<TScriptGroupLine> ReadScriptGroupFile(const QString& path)
{
    QFile file(path);
    // An unreadable file and one without node lines give the same empty result, so a caller that
    // must tell a missing file apart has to test for it first, as FillScripts does.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseScriptGroupFile(file.readAll());
}

// Builds the frame and its connections but loads no data. The page list is left out until
// BuildPageView needs it.
TPageScriptPick::TPageScriptPick(QWidget* owner) : TVorlaneForm(owner)
{
    SetPosition(poMainFormCenter);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumSize(464, 300);

    auto* header = new PickHeader(Body());
    header->setObjectName(QStringLiteral("PickHeader"));
    QPalette dark = header->palette();
    // The labels in the strip inherit this palette and so draw white on black. The search box
    // paints with the Base and Text roles, which are not changed here.
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(dark);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 0, 8, 0);
    lbTop = new QLabel(header);
    lbTop->setObjectName(QStringLiteral("lbTop"));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(10);
    arial.setBold(true);
    lbTop->setFont(arial);
    headerLayout->addWidget(lbTop);
    headerLayout->addStretch(1);
    headerLayout->addWidget(new QLabel(QStringLiteral("Search:"), header));
    txtSearch = new QLineEdit(header);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setFixedWidth(139);
    headerLayout->addWidget(txtSearch);

    // A common holder for the script tree and, later, the page list, so that either can fill the
    // space between header and button bar.
    centre_ = new QWidget(Body());
    auto* centreLayout = new QVBoxLayout(centre_);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    vtLines = new QTreeWidget(centre_);
    vtLines->setObjectName(QStringLiteral("vtLines"));
    vtLines->setSelectionMode(QAbstractItemView::SingleSelection);
    vtLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view does not take ownership of a delegate, so the tree is made its parent to have it
    // deleted.
    vtLines->setItemDelegate(new PickStripeDelegate(vtLines));
    vtLines->header()->setSectionsClickable(true);
    // QTreeWidget::sortColumn() answers from this indicator and gives -1 while it is hidden, so
    // PickScriptItem's comparison depends on it being shown.
    vtLines->header()->setSortIndicatorShown(true);
    centreLayout->addWidget(vtLines);

    auto* bar = new TGradientPanel(Body());
    bar->setFixedHeight(39);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    ViewMode = new QPushButton(QStringLiteral("View"), bar);
    ViewMode->setObjectName(QStringLiteral("ViewMode"));
    barLayout->addWidget(ViewMode);
    barLayout->addStretch(1);
    // OK runs OKClick instead of closing directly, so the dialog can stay open when nothing usable
    // is selected.
    const tOkCancelButtons okCancel = AddOkCancelButtons(barLayout, bar, this, [this] { OKClick(); }, mrCancel);
    OKButton = okCancel.ok;
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = okCancel.cancel;
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(centre_, 1);
    layout->addWidget(bar);

    ViewMenu = new QMenu(this);
    auto* group = new QActionGroup(ViewMenu);
    // The number is kept in the action's data as well as in the handler, because ChooseViewMode
    // compares the data to find the entry to tick. The action group keeps one entry ticked at a
    // time.
    auto addMode = [this, group](const QString& caption, int number) {
        QAction* action = ViewMenu->addAction(caption);
        action->setCheckable(true);
        action->setData(number);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, number] { ChooseViewMode(number); });
    };
    addMode(QStringLiteral("T&humbnails"), 4);
    ViewMenu->addSeparator();
    addMode(QStringLiteral("Small Icons"), 1);
    addMode(QStringLiteral("List"), 2);
    addMode(QStringLiteral("Details"), 3);

    SearchTimer = new QTimer(this);
    SearchTimer->setSingleShot(true);
    // Each change restarts the 600 ms wait, so a burst of typing filters once: letters typed at 0
    // and 200 ms lead to one run at about 800 ms.
    SearchTimer->setInterval(600);
    connect(SearchTimer, &QTimer::timeout, this, &TPageScriptPick::SearchTimerFired);
    connect(txtSearch, &QLineEdit::textChanged, this, [this] { SearchTimer->start(); });
    connect(ViewMode, &QPushButton::clicked, this,
            [this] { ViewMenu->popup(ViewMode->mapToGlobal(QPoint(0, ViewMode->height()))); });
    // A double click on a group also gets here, but OKClick finds no script in it and leaves the
    // dialog open.
    connect(vtLines, &QTreeWidget::itemDoubleClicked, this, [this] { OKClick(); });
    // A click on the column already sorted flips its direction, and another column starts
    // ascending. After Prepare, a click on column 0 sorts descending, and a click on column 1 then
    // sorts ascending.
    connect(vtLines->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortScripts(column, column == sortColumn_ ? !sortAscending_ : true);
    });
    resize(730, 614 + (Header() ? 60 : 0));
}

// The explicit delete is needed because the base class deletes child widgets only after this
// class's members are gone, and session_, which owns project_, is one of those members. Deleting
// the list also takes it out of its parent, so it is not deleted twice.
TPageScriptPick::~TPageScriptPick()
{
    // The page list goes before the project and the session it shows.
    delete pageList_;
    pageList_ = nullptr;
}

QString TPageScriptPick::ScriptDescription(const QString& name) const
{
    // Without a duration manager the name is read from the script file itself. The path is a plain
    // join, which relies on Prepare having ended folder_ with a delimiter.
    return durations_ ? durations_->GetScriptName(name) : ReadScriptDisplayName(platform::NativePath(folder_ + name));
}

void TPageScriptPick::SortScripts(int column, bool ascending)
{
    sortColumn_ = column;
    sortAscending_ = ascending;
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    // Set ahead of the sort because the item comparison reads the direction from here.
    vtLines->header()->setSortIndicator(column, order);
    vtLines->sortItems(column, order);
}

// Rebuilds the whole tree from disk under the current search text. Nodes are left in the order
// they were made, so the caller must run SortScripts afterwards.
void TPageScriptPick::FillScripts()
{
    vtLines->clear();
    // clear() has just deleted the node this pointed to.
    ungrouped_ = nullptr;
    const QString search = txtSearch->text().toUpper();
    // An empty search matches everything. Otherwise the text may occur anywhere in the file name
    // or the description, in either case: "MORN" finds "morning.vls".
    auto matches = [&search](const QString& name, const QString& description) {
        return search.isEmpty() || name.toUpper().contains(search) || description.toUpper().contains(search);
    };
    const QIcon scriptIcon = style()->standardIcon(QStyle::SP_FileIcon);
    // A group shows the coloured box of its icon number, as the script editor does; a number
    // without a colour (the "Ungrouped" made here without a groups file) a folder.
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    QIcon groupIcons[8];
    for (int i = 0; i < 8; ++i)
        groupIcons[i] = QIcon(QPixmap::fromImage(GroupIcon(i)));
    // Sets everything about a node but its name. Script rows get the file icon whatever their
    // number; for groups, 0 to 7 pick a coloured box and other numbers, such as the 9 used below,
    // the folder.
    auto decorate = [&](QTreeWidgetItem* node, int icon, bool isScript, const QString& description) {
        node->setData(0, kPickIconRole, icon);
        node->setData(0, kPickScriptRole, isScript);
        node->setText(1, description);
        node->setIcon(0, isScript ? scriptIcon : icon >= 0 && icon < 8 ? groupIcons[icon] : folderIcon);
    };
    const QString groupFile = platform::NativePath(folder_ + QStringLiteral("scripts.sfs"));
    // An empty folder must not reach the path test, where the bare file name would be looked up in
    // the current directory.
    if (!folder_.isEmpty() && QFile::exists(groupFile)) {
        std::vector<QTreeWidgetItem*> inOrder;  // every node made, for the parent look-up
        for (const TScriptGroupLine& line : ReadScriptGroupFile(groupFile)) {
            QString description;
            // The filter applies to scripts alone. Groups are kept even when none of their scripts
            // match, so a matching script can still find its parent.
            if (line.isScript) {
                description = ScriptDescription(line.name);
                if (!matches(line.name, description))
                    continue;
            }
            QTreeWidgetItem* parent = nullptr;
            if (!line.parent.isEmpty()) {
                // The first node in tree order with that name; one named later is not there yet.
                std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* under) -> QTreeWidgetItem* {
                    for (int i = 0; i < under->childCount(); ++i) {
                        if (under->child(i)->text(0) == line.parent)
                            return under->child(i);
                        if (QTreeWidgetItem* deeper = find(under->child(i)))
                            return deeper;
                    }
                    return nullptr;
                };
                parent = find(vtLines->invisibleRootItem());
            }
            // A line with no parent, or whose parent has not been met yet, goes to the root and
            // stays there. Automatic sorting is off, so nodes keep file order while the look-up
            // depends on it.
            auto* node = parent ? new PickScriptItem(parent) : new PickScriptItem(vtLines);  // owned by the tree
            node->setText(0, line.name);
            decorate(node, line.icon, line.isScript, description);
            if (line.name == kPickUngrouped)
                ungrouped_ = node;
        }
    } else {
        // Without a groups file a single group is made to hold the scripts found in the folder. It
        // is there even when the filter leaves it empty.
        ungrouped_ = new PickScriptItem(vtLines);  // owned by the tree
        ungrouped_->setText(0, kPickUngrouped);
        decorate(ungrouped_, 9, false, QString());
        for (const QFileInfo& file : ScriptFilesInFolder(folder_)) {
            const QString description = ScriptDescription(file.fileName());
            if (!matches(file.fileName(), description))
                continue;
            auto* node = new PickScriptItem(ungrouped_);  // owned by the tree
            node->setText(0, file.fileName());
            decorate(node, 1, true, description);
        }
    }
    // Still null when a groups file names no "Ungrouped" node. Other groups start collapsed.
    if (ungrouped_)
        ungrouped_->setExpanded(true);
}

void TPageScriptPick::BuildPageView()
{
    // The session, project and list are made on the first use of pages mode, so a dialog used just
    // for scripts never creates them.
    if (pageList_)
        return;
    const tEditorSettings& settings = EditorSettings();
    session_ = std::make_unique<tVorlaneSession>(settings.server, settings.user, settings.pass, QString(), true);
    // The session must exist first, since the project is built on it.
    project_ = new tVorlaneProject(session_.get());  // owned by the session
    pageList_ = new TVorlanePageList(centre_);
    pageList_->setObjectName(QStringLiteral("PageList"));
    pageList_->SetCategoryEditingAllowed(false);
    pageList_->SetMultiSelect(vtLines->selectionMode() != QAbstractItemView::SingleSelection);
    centre_->layout()->addWidget(pageList_);
    // A project that cannot be loaded leaves the list empty; the dialog still opens.
    if (project_->Load(projectId_))
        pageList_->LoadProject(project_, false);
    pageList_->OnDblClickPage = [this] { OKClick(); };
}

// Stores the arguments before filling anything, because FillScripts, BuildPageView and
// ChooseViewMode read them from the fields. Text left in the search box still applies.
void TPageScriptPick::Prepare(const QString& folder, bool scriptsMode, TProjectDurationManager* durations,
                              bool multiSelect, int projectId)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    folder_ = folder;
    // An empty folder is kept empty, since FillScripts tests for that.
    if (!folder_.isEmpty())
        EnsureTrailingPathDelimiter(folder_);
    scriptsMode_ = scriptsMode;
    durations_ = durations;
    projectId_ = projectId;
    ViewMode->setVisible(!scriptsMode);
    ViewMode->setEnabled(!scriptsMode);
    // Set before BuildPageView, which takes the page list's first selection mode from this tree.
    vtLines->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    vtLines->clear();
    const QString caption = scriptsMode ? QStringLiteral("Script Selector") : QStringLiteral("Page Selector");
    setWindowTitle(caption);
    SetHeaderCaption(caption);
    lbTop->setText(scriptsMode ? QStringLiteral("Please select a script:") : QStringLiteral("Please select a page:"));
    if (scriptsMode) {
        vtLines->setColumnCount(2);
        vtLines->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Script Description")});
        vtLines->setColumnWidth(0, 230);
        vtLines->setColumnWidth(1, 100);
        vtLines->show();
        vtLines->setEnabled(true);
        FillScripts();
    } else {
        vtLines->hide();
        vtLines->setEnabled(false);
        BuildPageView();
        pageList_->SetMultiSelect(multiSelect);
        pageList_->SetFilter(txtSearch->text());
        // Applies the view remembered in the settings. The number equals the stored one, so
        // ChooseViewMode does not save it again.
        ChooseViewMode(EditorSettings().sortview);
    }
    // Starts each use by file name, ascending. In pages mode the tree is empty and this just
    // resets the sort state.
    SortScripts(0, true);
    QApplication::restoreOverrideCursor();
}

bool TPageScriptPick::Execute(const QString& folder, bool scriptsMode, TProjectDurationManager* durations,
                              bool multiSelect, int projectId)
{
    Prepare(folder, scriptsMode, durations, multiSelect, projectId);
    // Only OKClick writes Names and Name, so callers should read them after a true result and not
    // after a cancel.
    return ShowModal() == mrOk;
}

void TPageScriptPick::SearchTimerFired()
{
    // Stops a wait still running when this is called directly, so the same text is not filtered a
    // second time.
    SearchTimer->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!scriptsMode_) {
        if (pageList_)
            pageList_->SetFilter(txtSearch->text());
    } else {
        // Holds back repainting so that the emptied and the still unsorted tree are not shown.
        vtLines->setUpdatesEnabled(false);
        FillScripts();
        // The refilled nodes are in file or folder order, so they are sorted again, by name and
        // ascending whatever column was chosen before.
        SortScripts(0, true);
        vtLines->setUpdatesEnabled(true);
    }
    QApplication::restoreOverrideCursor();
}

void TPageScriptPick::ChooseViewMode(int number)
{
    if (scriptsMode_ || !pageList_)
        return;
    // Indexed by the menu number: 3 gives pvsDetails and 4 pvsThumbnails. 0 has no menu entry and
    // shows icons, as does a number outside 0 to 4.
    static constexpr TPageViewStyle kPickModes[] = {pvsIcons, pvsIcons, pvsList, pvsDetails, pvsThumbnails};
    pageList_->SetViewMode(number >= 0 && number <= 4 ? kPickModes[number] : pvsIcons);
    // setChecked() does not emit triggered(), so ticking an entry here does not call this method
    // again. The separator is also in the action list but carries no number.
    for (QAction* action : ViewMenu->actions())
        if (!action->isSeparator())
            action->setChecked(action->data().toInt() == number);
    // Saves on a real change only: with 3 stored, choosing Details again writes nothing, while
    // choosing Thumbnails stores 4.
    if (EditorSettings().sortview != number) {
        EditorSettings().sortview = number;
        SaveEditorSettings(this);
    }
}

void TPageScriptPick::OKClick()
{
    QStringList chosen;
    if (!scriptsMode_) {
        // Without a page list the loop does not run, and the empty result keeps the dialog open.
        for (int i = 0; pageList_ && i < pageList_->SelectedCount(); ++i)
            if (const tVorlaneProduct* page = pageList_->SelectedPageAt(i))
                chosen << page->pageId;
    } else {
        // The iterator walks the tree from top to bottom, so the names come in displayed order,
        // not in the order they were clicked.
        QTreeWidgetItemIterator it(vtLines, QTreeWidgetItemIterator::Selected);
        for (; *it; ++it)
            if ((*it)->data(0, kPickScriptRole).toBool())
                chosen << (*it)->text(0);
    }
    if (chosen.isEmpty())
        return;
    // Filled before done(), because Execute returns to its caller once the dialog closes. chosen
    // is not empty here, so first() is valid.
    Names = chosen;
    Name = chosen.first();
    done(mrOk);
}
