/*
 * The main window of the script editor: one tree lists the .vls files of the scripts folder with
 * their descriptions, the other shows the user's groups of them. Open has to come first; it
 * connects, loads the project, checks the user and fills both trees. names_, descriptions_ and
 * descriptionOf_ are derived from the script list by RebuildDescriptionLists, and SyncGroupTree
 * then brings the groups in line with names_, so code that adds, renames or deletes a script keeps
 * that order. Buttons act on the tree that groupsActive_ remembers, and closing the window saves
 * the groups.
 */
#include "scripteditor/ScriptSelector.h"

#include "core/controls/dialogs/PleaseWaitForm.h"
#include "core/controls/forms/VSTreeAdv.h"
#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/preview/EditorLog.h"
#include "editor/library/dialogs/ScriptFilename.h"
#include "editor/library/select/EditingContext.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/LockedFiles.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "editor/library/pagelist/GroupIcons.h"
#include "scripteditor/ProductPageLookup.h"
#include "editor/library/launcher/PagePreview.h"
#include "scripts/DurationCalculator.h"
#include "scripts/FileLocks.h"
#include "scripts/ScriptFiles.h"
#include "scripts/Snapshot.h"
#include "scripts/VorlaneScriptEngine.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using platform::MessageBox;

const QString kScriptEditorTrail = QStringLiteral("SCRIPTED");

namespace {

const QString& kSection = kScriptEditorTrail;
// Four characters with its dot, a length that BaseName relies on.
const QString kExtension = QStringLiteral(".vls");
const QString kError = QStringLiteral("Error");
// Odd rows of the script list: $FFECEC as the system keeps colours, blue in the high byte.
const QColor kOddRow(0xEC, 0xEC, 0xFF);

QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}

// The file name without its last four characters (the extension ".vls").
QString BaseName(const QString& fileName)
{
    // chopped() must not be asked for more characters than there are, so a shorter name gives an
    // empty string. "promo.vls" gives "promo"; the ending is cut off without a look at what it is.
    return fileName.chopped(std::min<qsizetype>(4, fileName.size()));
}

// Gives both trees the same columns, multiple selection and dragging; whether a tree takes drops
// is set later in the constructor. It is called there with no owner, because the panels that will
// hold the trees do not exist yet.
TVSTreeAdv* MakeScriptTree(QWidget* owner, const QString& name)
{
    auto* tree = new TVSTreeAdv(owner);
    tree->setObjectName(name);
    tree->setColumnCount(2);
    tree->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Script Description")});
    tree->setHeaderHidden(false);
    tree->header()->setSectionsClickable(true);
    tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    tree->header()->setStretchLastSection(true);
    tree->setColumnWidth(0, 220);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setDragEnabled(true);
    // Lets Qt measure one row and use its height for the rest, which holds only while the rows are
    // equally high.
    tree->setUniformRowHeights(true);
    return tree;
}

// A static inside a function is made on first use, so the opener can be set from another source
// file's start-up code. The reference lets SetScriptEditFormOpener replace the one shared object.
ScriptEditFormOpener& EditFormOpener()
{
    static ScriptEditFormOpener opener;
    return opener;
}

}  // namespace

// Applies to every selector in the program, those already built included, because EditScript looks
// the opener up at the moment of the call.
void SetScriptEditFormOpener(ScriptEditFormOpener opener)
{
    EditFormOpener() = std::move(opener);
}

// Builds the widgets, menus and connections only. The database sessions, the project and the
// contents of the trees come with Open.
TScriptSelector::TScriptSelector(QWidget* owner)
    : TVorlaneForm(owner),
      group_(MakeScriptTree(nullptr, QStringLiteral("vtGroup"))),
      script_(MakeScriptTree(nullptr, QStringLiteral("vtScript"))),
      groups_(std::make_unique<TScriptGroups>(group_))
{
    setWindowTitle(QStringLiteral("Script Editor"));
    SetHeaderCaption(QStringLiteral("Script Editor"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    resize(1024, 700);

    splitter_ = new QSplitter(Qt::Horizontal, Body());
    splitter_->setObjectName(QStringLiteral("Splitter"));
    splitter_->setChildrenCollapsible(false);
    auto* left = new QWidget(splitter_);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(8, 6, 0, 0);
    groupsLabel_ = new QLabel(QStringLiteral("Script Groups:"), left);
    leftLayout->addWidget(groupsLabel_);
    // The tree was made without a parent; from here on the panel owns it.
    group_->setParent(left);
    leftLayout->addWidget(group_, 1);
    auto* right = new QWidget(splitter_);
    auto* rightLayout = new QVBoxLayout(right);
    // The label stays 8 pixels to the right of the splitter wherever it is moved.
    rightLayout->setContentsMargins(8, 6, 8, 0);
    allScripts_ = new QLabel(QStringLiteral("All Scripts:"), right);
    allScripts_->setObjectName(QStringLiteral("lblAllScripts"));
    rightLayout->addWidget(allScripts_);
    script_->setParent(right);
    rightLayout->addWidget(script_, 1);
    splitter_->addWidget(left);
    splitter_->addWidget(right);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);

    auto* bar = new QWidget(Body());
    bar->setObjectName(QStringLiteral("pnlButtons"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 8);
    auto makeButton = [&](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, bar);
        b->setObjectName(name);
        b->setMinimumWidth(104);
        // In a dialog an auto-default button takes the Enter key while it has the focus. With this
        // off, Enter stays with the default button, which is Close.
        b->setAutoDefault(false);
        barLayout->addWidget(b);
        return b;
    };
    add_ = makeButton(QStringLiteral("Add Script..."), QStringLiteral("btnAdd"));
    copy_ = makeButton(QStringLiteral("Copy Script..."), QStringLiteral("btnCopy"));
    edit_ = makeButton(QStringLiteral("Edit Script..."), QStringLiteral("btnEdit"));
    delete_ = makeButton(QStringLiteral("Delete Script..."), QStringLiteral("btnDelete"));
    preview_ = makeButton(QStringLiteral("&Preview..."), QStringLiteral("btnPreview"));
    snapshot_ = makeButton(QStringLiteral("Snapshot"), QStringLiteral("btnSnapshot"));
    advanced_ = makeButton(QStringLiteral("Advanced"), QStringLiteral("btnAdvanced"));
    barLayout->addStretch(1);
    close_ = makeButton(QStringLiteral("&Close"), QStringLiteral("btnClose"));
    close_->setDefault(true);

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter_, 1);
    layout->addWidget(bar);

    // The tree asks for its texts through this function. The second column is filled for script
    // entries, those whose value 1 is not zero, and looked up by file name, so a changed
    // description appears here once RebuildDescriptionLists has run.
    group_->SetOnGetText([this](QTreeWidgetItem* node, int column, QString& text) {
        TNodeData* data = group_->GetNodeData(node);
        if (!data)
            return;
        if (column <= 0)
            text = data->GetText(0);
        else if (column == 1 && data->GetValue(1) != 0)
            text = DescriptionOf(data->GetText(0));
    });
    // Slots 0 and 1 of the node data are the file name and the description that AddScriptListNode
    // stores.
    script_->SetOnGetText([this](QTreeWidgetItem* node, int column, QString& text) {
        if (TNodeData* data = script_->GetNodeData(node))
            text = data->GetText(column <= 0 ? 0 : column == 1 ? 1 : 4);
    });

    // Drops are the group tree's only: scripts from the list, nodes from the group tree itself.
    group_->setAcceptDrops(true);
    group_->setDragDropMode(QAbstractItemView::DragDrop);
    // Drag and drop events reach the viewport of an item view, while focus events go to the tree
    // itself. That is why eventFilter watches the group tree's viewport as well as both trees.
    group_->viewport()->installEventFilter(this);
    script_->setDragDropMode(QAbstractItemView::DragOnly);
    group_->installEventFilter(this);
    script_->installEventFilter(this);
    edit_->installEventFilter(this);

    BuildMenus();

    connect(add_, &QPushButton::clicked, this, &TScriptSelector::CreateNewScript);
    // Clicking a button can take the focus off the tree, so the choice rests on groupsActive_,
    // which keeps the tree that was active last.
    connect(copy_, &QPushButton::clicked, this, [this] { CopySelectedScripts(groupsActive_ ? group_ : script_); });
    connect(edit_, &QPushButton::clicked, this, [this] { EditSelectedScript(groupsActive_ ? group_ : script_); });
    // The same button does two different things: in the group tree it takes entries out of their
    // groups and leaves the files alone, in the script list it deletes the files.
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (groupsActive_)
            RemoveSelectedEntries();
        else
            DeleteSelectedScripts();
    });
    connect(preview_, &QPushButton::clicked, this, &TScriptSelector::PreviewSelectedScript);
    connect(snapshot_, &QPushButton::clicked, this, &TScriptSelector::TakeScriptsSnapshot);
    connect(advanced_, &QPushButton::clicked, this,
            [this] { advancedMenu_->popup(advanced_->mapToGlobal(QPoint(0, advanced_->height()))); });
    // Ends in done(), where the groups are saved.
    connect(close_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    SetCancelButton(close_);
    connect(group_, &QTreeWidget::itemSelectionChanged, this, &TScriptSelector::UpdateButtons);
    connect(script_, &QTreeWidget::itemSelectionChanged, this, &TScriptSelector::UpdateButtons);
    connect(group_, &QTreeWidget::itemDoubleClicked, this, [this] { EditFocusedItem(group_); });
    connect(script_, &QTreeWidget::itemDoubleClicked, this, [this] { EditFocusedItem(script_); });
    connect(script_->header(), &QHeaderView::sectionClicked, this, [this](int c) { HeaderClicked(script_, c); });
    connect(group_->header(), &QHeaderView::sectionClicked, this, [this](int c) { HeaderClicked(group_, c); });
    // The tree is made active before its menu opens, so that UpdateButtons enables the menu
    // entries for the selection in this tree.
    connect(script_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        SetActiveTree(script_);
        scriptMenu_->popup(script_->viewport()->mapToGlobal(at));
    });
    connect(group_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        SetActiveTree(group_);
        // The actions run after the menu has closed, so the point is kept for AddGroupAt to find
        // the node that was clicked. It is in viewport coordinates, as itemAt expects.
        groupMenuPoint_ = at;
        groupMenu_->popup(group_->viewport()->mapToGlobal(at));
    });

    // The name dialog, the editor, the preview and the outside programs are reached through
    // function members, so each can be replaced without touching the methods that call it. These
    // are the defaults.
    AskName = [this](const QString& caption, QString& name) { return RunNameDialog(caption, name); };
    // With no opener set this returns false, which EditSelectedScript takes as a script that was
    // not changed.
    EditScript = [this](const QString& path, QString& description) {
        return EditFormOpener() && EditFormOpener()(*this, path, description);
    };
    ShowPreview = [](const QString& scriptFileName, int projectId) { ShowScriptPreview(scriptFileName, projectId); };
    RunTool = [](const QString& program, const QStringList& arguments) { return RunProcess(program, arguments, true); };
}

TScriptSelector::~TScriptSelector()
{
    // With this off, UpdateButtons returns at once if the selection changes while the window is
    // being taken down.
    shown_ = false;
    // The nodes ask this form for their texts while the trees go.
    group_->SetOnGetText({});
    script_->SetOnGetText({});
}

void TScriptSelector::BuildMenus()
{
    scriptMenu_ = new QMenu(this);
    scriptMenu_->setObjectName(QStringLiteral("mnuScript"));
    QAction* editScript = scriptMenu_->addAction(QStringLiteral("Edit Script"), this, [this] { EditFocusedItem(script_); });
    // The default entry does what a double-click does; both end in EditFocusedItem.
    scriptMenu_->setDefaultAction(editScript);
    scriptMenu_->addAction(QStringLiteral("Add Script"), this, &TScriptSelector::CreateNewScript);
    scriptMenu_->addAction(QStringLiteral("Copy Script"), this, [this] { CopySelectedScripts(script_); });
    QAction* renameScript =
        scriptMenu_->addAction(QStringLiteral("Rename Script"), this, [this] { RenameSelectedScript(script_); });
    scriptMenu_->addSeparator();
    scriptMenu_->addAction(QStringLiteral("Delete Script"), this, [this] {
        // DeleteSelectedScripts puts a question of its own too, so the menu asks twice where the
        // button asks once.
        if (MessageBox(this, QStringLiteral("Are you sure to remove selected Script/Group from this list?"),
                       QStringLiteral("Remove Script/Group"), platform::MB_YESNO | platform::MB_ICONWARNING)
            == platform::IDYES)
            DeleteSelectedScripts();
    });

    groupMenu_ = new QMenu(this);
    groupMenu_->setObjectName(QStringLiteral("mnuGroup"));
    QAction* edit = groupMenu_->addAction(QStringLiteral("Edit"), this, [this] { EditFocusedItem(group_); });
    groupMenu_->setDefaultAction(edit);
    groupMenu_->addAction(QStringLiteral("Add Group"), this, [this] { AddGroupAt(groupMenuPoint_, false); });
    groupMenu_->addAction(QStringLiteral("Add Sub Group"), this, [this] { AddGroupAt(groupMenuPoint_, true); });
    groupMenu_->addSeparator();
    groupMenu_->addAction(QStringLiteral("Add Script"), this, &TScriptSelector::CreateNewScript);
    groupMenu_->addAction(QStringLiteral("Copy Script"), this, [this] { CopySelectedScripts(group_); });
    QAction* renameEntry =
        groupMenu_->addAction(QStringLiteral("Rename Script"), this, [this] { RenameSelectedScript(group_); });
    groupMenu_->addSeparator();
    groupMenu_->addAction(QStringLiteral("Remove"), this, [this] {
        // RemoveSelectedEntries does not ask, so on this path the question has to come from here.
        if (MessageBox(this, QStringLiteral("Are you sure to remove selected Script/Group from this list?"),
                       QStringLiteral("Remove Script/Group"), platform::MB_YESNO | platform::MB_ICONWARNING)
            == platform::IDYES)
            RemoveSelectedEntries();
    });
    groupMenu_->addAction(QStringLiteral("Remove All Groups"), this, &TScriptSelector::RemoveAllGroups);
    // The entries that make sense for one node; UpdateButtons disables them while two or more are
    // selected.
    singleOnly_ = {editScript, renameScript, edit, renameEntry};

    advancedMenu_ = new QMenu(this);
    advancedMenu_->setObjectName(QStringLiteral("mnuAdvanced"));
    AddSiblingToolActions(advancedMenu_, [this](tSiblingTool tool) { RunSiblingTool(tool); });
}

// Gives 0 until Open has made the project.
int TScriptSelector::ProjectID() const
{
    return project_ ? project_->id : 0;
}

// Opens the project in steps that build on each other: sessions, project, scripts folder, play
// lengths, user, and the lists last. A Terminated result leaves the reason in refusal_;
// NoScriptRight has also shown it to the user. The trees are filled only when every check has
// passed.
TScriptSelector::tOpenResult TScriptSelector::Open(const QString& projectId, const QString& userName,
                                                   const QString& password)
{
    const tEditorSettings& settings = EditorSettings();
    logins_ = std::make_unique<tVorlaneSession>(settings.server, settings.user, settings.pass,
                                                QStringLiteral("vorlanelogins"));
    main_ = std::make_unique<tVorlaneSession>(settings.server, settings.user, settings.pass);
    user_ = std::make_unique<tUserSettings>(logins_->GetSQLSession());

    refusal_.clear();
    bool isNumber = false;
    // Blanks around the number are allowed. An empty text, "12a" and a number too large for an int
    // all fail the conversion.
    const int id = projectId.trimmed().toInt(&isNumber, 10);
    if (!isNumber) {
        refusal_ = QStringLiteral("the project id is not a number.");
        return tOpenResult::Terminated;
    }
    project_ = new tVorlaneProject(main_.get());  // the session frees it
    if (!project_->Load(id)) {
        // An empty error text means that the query worked and found nothing, which needs a
        // different message from a database that could not be read.
        const QString error = main_->GetSQLSession()->LastError();
        refusal_ = error.isEmpty() ? QStringLiteral("there is no project with this id.")
                                   : QStringLiteral("the project cannot be read from the database server ") +
                                         settings.server + QStringLiteral(": ") + error;
        return tOpenResult::Terminated;
    }

    scriptsFolder_ = ProjectFolderPath(project_->scripts);
    // A project that gives no scripts folder uses the Scripts folder beside the program.
    if (scriptsFolder_.isEmpty())
        scriptsFolder_ = platform::ExeFolder() + QStringLiteral("Scripts/");
    SetEditingProject(*project_);
    CurrentScriptsFolder = scriptsFolder_;

    pages_ = main_->GetProductList(project_->id);
    // The play-length manager is handed a bare pointer to this lookup, so the lookup is made first
    // and kept as a member beside it.
    pageLookup_ = std::make_unique<tProductPageLookup>(pages_);
    durations_ = std::make_unique<TProjectDurationManager>(scriptsFolder_, pageLookup_.get());
    durations_->Log = [](const QString& line) { LogEditorLine(line); };

    // Without users every name passes with every right. With users the name must be one of them
    // and the password right: a name that is not there must not pass with an empty password, and a
    // logins database that cannot be read must not pass for one without users.
    int users = 0;
    if (!user_->CountUsers(users)) {
        const QString error = user_->LastError().isEmpty() ? logins_->GetSQLSession()->LastError() : user_->LastError();
        refusal_ = QStringLiteral("the user accounts cannot be read from the database server: ") + error;
        return tOpenResult::Terminated;
    }
    const bool found = user_->LoadByName(userName);
    // With no users the condition is false whatever the name. With three users an unknown name is
    // refused before CheckPassword runs, so no password is compared with a record that was not
    // loaded.
    if (users > 0 && (!found || !user_->CheckPassword(password))) {
        // Which of the two was wrong is not told.
        refusal_ = QStringLiteral("the user name or the password was refused (user accounts exist: give the name as "
                                  "the third argument and the password in VORLANE_PASSWORD).");
        return tOpenResult::Terminated;
    }
    // The right to edit scripts is asked of a stored account only, one that was found and has an
    // id above 0.
    if (found && user_->ID > 0 && !(user_->Rights & UserRights::ScriptEd)) {
        refusal_ = QStringLiteral("Your account does not have access rights to edit scripts.");
        MessageBox(this, refusal_, kError, platform::MB_OK | platform::MB_ICONWARNING);
        return tOpenResult::NoScriptRight;
    }
    // With no stored account the given name is kept, since DeleteSelectedScripts takes its file
    // locks under user_->Name.
    if (!found)
        user_->Name = userName;
    loginPassword_ = password;

    QString caption = QStringLiteral("Vorlane Script Editor");
    SetHeaderCaption(caption);
    if (!project_->name.isEmpty())
        caption += QStringLiteral(": ") + project_->name;
    setWindowTitle(caption);
    // Until this is set SaveGroups does nothing, so closing a window whose project was refused
    // does not write a groups file.
    opened_ = true;
    LoadScriptList();
    // SyncGroupTree works from names_, so the lists are built before it. They are built again
    // after it because the sync may add or remove entries, which then need sorting and icons.
    RebuildDescriptionLists();
    groups_->SyncGroupTree(names_);
    RebuildDescriptionLists();
    group_->expandAll();
    return tOpenResult::Opened;
}

// Adds the row at the end, with no sorting and no icon, and leaves names_ and descriptions_ as
// they are. Callers sort or rebuild when their rows are in.
QTreeWidgetItem* TScriptSelector::AddScriptListNode(const QString& fileName, const QString& description)
{
    QTreeWidgetItem* node = script_->AddChild(nullptr);
    TNodeData* data = script_->GetNodeData(node);
    data->SetText(0, fileName);
    data->SetText(1, description);
    data->SetValue(0, 0);
    // A value 1 other than zero marks a script; in the group tree the same slot tells an entry
    // from a group.
    data->SetValue(1, 1);
    return node;
}

// Reads the folder into the script list and the groups file into the group tree, replacing what
// both showed. It does not bring names_ or the group entries in line with the new list; Open and
// RunSiblingTool do that afterwards.
void TScriptSelector::LoadScriptList()
{
    script_->clear();
    // Creates the folder if it is not there, parents included, so a new project starts with an
    // empty list.
    QDir().mkpath(scriptsFolder_);
    QStringList files;
    for (const QFileInfo& file : ScriptFilesInFolder(scriptsFolder_))
        files << file.fileName();
    // Must come before the rows are added, because their descriptions are taken from the cache
    // that this brings up to date.
    if (durations_)
        RefreshDurations(files);
    // Filled with the tree's updates held back: one layout for the whole list.
    script_->setUpdatesEnabled(false);
    for (const QString& file : std::as_const(files))
        AddScriptListNode(file, durations_ ? durations_->CachedScriptName(file) : QString());
    // In the list's order, which compares names whatever their case, as every later sort does.
    SortScriptList(sortColumn_, sortOrder_);
    script_->setUpdatesEnabled(true);
    // A link whose file has gone is a groups file that cannot be read, not a missing one: the
    // close would not write over it either.
    const QFileInfo groupsFile(QDir(scriptsFolder_).filePath(QString::fromLatin1(TScriptGroups::FileName)));
    if (groupsFile.exists() || groupsFile.isSymLink()) {
        if (!groups_->LoadScriptGroups(scriptsFolder_))
            TellOnceShown(groups_->LastError());
    } else {
        groups_->ForgetGroupsFile();
        // With no groups file, every script found starts out under Ungrouped.
        groups_->BuildDefaultGroups(files);
    }
    if (durations_)
        durations_->Flush();
}

void TScriptSelector::RefreshDurations(const QStringList& files)
{
    // Scripts whose cached summary is missing or old are read now, all at once; when they are
    // many (the first start on a large folder) the wait is shown with its progress.
    const int stale = durations_->StaleCount(files);
    std::unique_ptr<TfrmPleaseWait> wait;
    // Below the threshold no window is made and wait stays empty, which the callback and the end
    // of the method test for.
    if (stale >= kScriptsShownReading) {
        wait = std::make_unique<TfrmPleaseWait>(this);
        wait->SetMessage(QStringLiteral("Reading %1 scripts...").arg(stale));
        wait->SetProgress(0, stale);
        wait->show();
        // Lets the window be painted before the reading begins.
        QApplication::processEvents();
    }
    int read = 0;
    QElapsedTimer shown;
    shown.start();
    // The counts passed in are left unused; progress is counted here against the number of stale
    // scripts. The window is refreshed at most once in 50 milliseconds, so that painting does not
    // slow the reading down. User input is held back, or a click could start another action while
    // the list is half built.
    durations_->RefreshScripts(files, [&](int, int) {
        ++read;
        if (wait && shown.elapsed() >= 50) {
            wait->SetProgress(read, stale);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            shown.restart();
        }
    });
    if (wait)
        wait->CloseDialog();
}

// Derives three lookups from the script list. names_ and descriptions_ run side by side, and
// descriptionOf_ gives the index for a name: with a.vls and b.vls in the list it holds 0 and 1.
// Run it after a script's name or description changes or a row comes or goes. It also sorts the
// group tree and renews icons and stripes.
void TScriptSelector::RebuildDescriptionLists()
{
    names_.clear();
    descriptions_.clear();
    descriptionOf_.clear();
    for (int i = 0; i < script_->topLevelItemCount(); ++i) {
        TNodeData* data = script_->GetNodeData(script_->topLevelItem(i));
        names_ << data->GetText(0);
        descriptions_ << data->GetText(1);
        // The first of a name, as a search through the list finds it.
        if (!descriptionOf_.contains(names_.last()))
            descriptionOf_.insert(names_.last(), int(names_.size() - 1));
    }
    groups_->SortGroupTree();
    DecorateNodes();
}

// Called whenever the group tree wants the text of a script's second column, so it uses the index
// instead of searching the list. A name that is not in the list gives an empty string.
QString TScriptSelector::DescriptionOf(const QString& fileName) const
{
    const auto at = descriptionOf_.constFind(fileName);
    return at != descriptionOf_.constEnd() ? descriptions_.value(*at) : QString();
}

// Icons and row colours are stored on the nodes, so they have to be set again after nodes are
// added, moved or given another icon number.
void TScriptSelector::DecorateNodes()
{
    const QIcon scriptIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (QTreeWidgetItemIterator it(group_); *it; ++it) {
        TNodeData* data = group_->GetNodeData(*it);
        if (!data)
            continue;
        (*it)->setIcon(0, data->GetValue(1) != 0 ? scriptIcon : QIcon(QPixmap::fromImage(GroupIcon(data->GetValue(0)))));
    }
    for (int i = 0; i < script_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = script_->topLevelItem(i);
        node->setIcon(0, scriptIcon);
        // The stripes go by position, not by script: rows 0, 2 and 4 are white, rows 1, 3 and 5
        // tinted. Sorting therefore has to be followed by this method.
        const QBrush background = (i % 2) ? QBrush(kOddRow) : QBrush(Qt::white);
        node->setBackground(0, background);
        node->setBackground(1, background);
    }
    // Texts that come through the callbacks can change without the items changing, so both trees
    // are told to repaint.
    group_->viewport()->update();
    script_->viewport()->update();
}

// Sorts the rows by their node data, where the texts are kept. The order and column are remembered
// for the next loading of the list. Any column other than 1 sorts by file name.
void TScriptSelector::SortScriptList(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    QList<QTreeWidgetItem*> selected = script_->selectedItems();
    QTreeWidgetItem* current = script_->currentItem();
    // Taking the rows out loses the selection and the current row, so both were noted above. The
    // nodes themselves live on, and the pointers still hold when they are put back.
    QList<QTreeWidgetItem*> nodes = script_->invisibleRootItem()->takeChildren();
    // A stable sort keeps rows with equal texts in their earlier order: sorting by name and then
    // by description leaves scripts with the same description in name order.
    std::stable_sort(nodes.begin(), nodes.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const QString ta = script_->GetNodeData(a)->GetText(column == 1 ? 1 : 0);
        const QString tb = script_->GetNodeData(b)->GetText(column == 1 ? 1 : 0);
        const int c = ta.compare(tb, Qt::CaseInsensitive);
        // Equal texts must give false in both directions. Turning the order round by negating c <
        // 0 would call equal rows smaller than each other, which std::stable_sort does not allow.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    script_->addTopLevelItems(nodes);
    // NoUpdate makes the row current without selecting it; the selection is put back separately,
    // now that the nodes are in the tree again.
    if (current)
        script_->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* node : selected)
        node->setSelected(true);
    script_->header()->setSortIndicatorShown(true);
    script_->header()->setSortIndicator(column, order);
}

void TScriptSelector::HeaderClicked(TVSTreeAdv* tree, int column)
{
    // The group tree is always sorted on its names: each click turns the direction round.
    if (tree == group_) {
        groups_->SortGroupTree(groups_->SortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
        return;
    }
    // A click on the sorted column turns ascending into descending, and the next click turns it
    // back. A click on another column starts with ascending.
    const Qt::SortOrder order = (column == sortColumn_ && sortOrder_ == Qt::AscendingOrder) ? Qt::DescendingOrder
                                                                                         : Qt::AscendingOrder;
    SortScriptList(column, order);
    DecorateNodes();
}

void TScriptSelector::SetActiveTree(TVSTreeAdv* tree)
{
    groupsActive_ = tree == group_;
    UpdateButtons();
}

// Having nothing selected counts as single, so the buttons stay enabled; the methods behind them
// return when they find no selection. Before the window is first shown this does nothing, and
// showEvent catches up.
void TScriptSelector::UpdateButtons()
{
    if (!shown_)
        return;
    const bool single = (groupsActive_ ? group_ : script_)->selectedItems().size() < 2;
    edit_->setEnabled(single);
    preview_->setEnabled(single);
    for (QAction* action : singleOnly_)
        action->setEnabled(single);
}

// Gives the selected nodes from top to bottom, a parent before its children, an order that
// selectedItems() does not promise. The list is complete before a caller adds or deletes nodes.
QList<QTreeWidgetItem*> TScriptSelector::SelectedInOrder(TVSTreeAdv* tree) const
{
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::Selected); *it; ++it)
        nodes.append(*it);
    return nodes;
}

// Finds the row of the script list that a node in either tree stands for, so callers can read the
// name and description from one place. A group gives null, as does an entry whose script is not in
// the list. Names are compared with their case.
QTreeWidgetItem* TScriptSelector::ScriptNodeOf(TVSTreeAdv* tree, QTreeWidgetItem* node) const
{
    if (!node)
        return nullptr;
    if (tree == script_)
        return node;
    if (!IsScriptNode(group_, node))
        return nullptr;
    const QString name = NodeName(group_, node);
    for (int i = 0; i < script_->topLevelItemCount(); ++i) {
        if (NodeName(script_, script_->topLevelItem(i)) == name)
            return script_->topLevelItem(i);
    }
    return nullptr;
}

QString TScriptSelector::TypedScriptPath(const QString& fileName) const
{
    // A name of the user's becomes a file of the scripts folder only: no folder in it, and not
    // one of the folder's own entries.
    if (fileName.trimmed().isEmpty() || fileName.contains(u'/') || fileName.contains(u'\\')
        || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return QString();
    // An absolute name starting with a slash would come back from filePath without the folder,
    // which the slash test above rules out. Whether the file exists is left to the callers; a
    // refused name is an empty string to them.
    return QDir(scriptsFolder_).filePath(fileName);
}

// The name goes in as the text first shown and comes out as typed. On Cancel it is left as it was.
// An empty caption keeps the dialog's own title.
bool TScriptSelector::RunNameDialog(const QString& caption, QString& name)
{
    TScrNameEdit dialog(this);
    if (!caption.isEmpty())
        dialog.setWindowTitle(caption);
    dialog.edName()->setText(name);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.edName()->text();
    return true;
}

// Writes to the user's trail; before Open has made the user it does nothing.
void TScriptSelector::Trail(const QString& message)
{
    if (user_)
        user_->AddTrail(kSection, message);
}

void TScriptSelector::SaveGroups()
{
    if (!opened_)
        return;
    const bool saved = groups_->SaveScriptGroups(scriptsFolder_);
    // Groups another editor added may have been merged in: they show as every other group does.
    DecorateNodes();
    if (!saved)
        MessageBox(this, groups_->LastError(), kError, platform::MB_OK | platform::MB_ICONERROR);
}

void TScriptSelector::CreateNewScript()
{
    // Kept outside the loop, so that a refused name is shown again for the user to correct.
    QString name;
    QString fileName;
    QString path;
    for (;;) {
        if (!AskName(QString(), name))
            return;
        // Blanks at the ends are no part of a name: every reader of the scripts folder (the
        // play-length cache, the groups file, a line naming a sub-script) trims them.
        name = name.trimmed();
        // "promo" becomes "promo.vls", while "promo.VLS" already has the ending and stays as
        // typed.
        fileName = name.endsWith(kExtension, Qt::CaseInsensitive) ? name : name + kExtension;
        path = TypedScriptPath(fileName);
        if (path.isEmpty()) {
            MessageBox(this, QStringLiteral("A script name cannot name a folder.  Please use a different filename"), kError,
                       platform::MB_OK | platform::MB_ICONWARNING);
            continue;
        }
        if (!QFileInfo::exists(path))
            break;
        MessageBox(this, QStringLiteral("A script with this name already exists.  Please use a different filename"),
                   kError, platform::MB_OK | platform::MB_ICONWARNING);
    }
    Trail(QStringLiteral("Script with name ") + Quoted(fileName) + QStringLiteral(" created"));
    tVorlaneScript script;
    // completeBaseName cuts only the last ending, so "a.b.vls" is described as "a.b" followed by
    // the date in the system's short form.
    script.Name = QFileInfo(fileName).completeBaseName() + QStringLiteral(" (created on ")
                  + QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat) + u')';
    script.InfinitePagesAllowed = false;
    script.MaxPageLengthEnabled = false;
    script.InfiniteReplacement = 120;
    if (script.SaveToFile(path)) {
        groups_->AddScriptEntry(groups_->Ungrouped(), fileName);
        // "New Script" stands in the list until the editor hands back a description.
        QTreeWidgetItem* node = AddScriptListNode(fileName, QStringLiteral("New Script"));
        RebuildDescriptionLists();
        // EditSelectedScript takes the topmost selected row, so an earlier selection further up
        // would be opened in place of the new script.
        script_->clearSelection();
        script_->setCurrentItem(node);
        node->setSelected(true);
        // The new script is the one the user sees chosen, in the script list: the buttons act on
        // that list from now on, or "Preview..." after the edit would look in the group tree,
        // where nothing is chosen, and do nothing.
        script_->setFocus();
        SetActiveTree(script_);
        EditSelectedScript(script_);
    } else {
        MessageBox(this,
                   QStringLiteral("Unable to create this script. Make sure you have access to the folder where the "
                                  "scripts are stored."),
                   kError, platform::MB_OK | platform::MB_ICONWARNING);
    }
    SaveGroups();
    RebuildDescriptionLists();
}

// Edits the topmost selected script of either tree while this window is hidden. A selected group
// leads to no script and nothing happens.
void TScriptSelector::EditSelectedScript(TVSTreeAdv* tree)
{
    const QList<QTreeWidgetItem*> selected = SelectedInOrder(tree);
    QTreeWidgetItem* node = selected.isEmpty() ? nullptr : ScriptNodeOf(tree, selected.first());
    if (!node)
        return;
    TNodeData* data = script_->GetNodeData(node);
    const QString fileName = data->GetText(0);
    hide();
    QString description = data->GetText(1);
    if (EditScript(QDir(scriptsFolder_).filePath(fileName), description)) {
        Trail(QStringLiteral("Script ") + Quoted(fileName) + QStringLiteral(" was edited"));
        // The description is passed by reference and stored only when the editor reports success.
        data->SetText(1, description);
    }
    show();
    raise();
    activateWindow();
    // Goes back to name order, whatever column the list was sorted on before. The rebuild after it
    // also brings a new description to the group tree.
    SortScriptList(0, Qt::AscendingOrder);
    RebuildDescriptionLists();
}

// What a double-click and the Edit entries do: a script opens in the editor, a group in its own
// dialog.
void TScriptSelector::EditFocusedItem(TVSTreeAdv* tree)
{
    QTreeWidgetItem* focused = tree->currentItem();
    if (!focused)
        return;
    if (tree->selectedItems().size() >= 2) {
        MessageBox(this, QStringLiteral("Error, you can only edit one script/group at a time."), kError,
                   platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    SaveGroups();
    if (tree == script_ || IsScriptNode(group_, focused)) {
        EditSelectedScript(tree);
    } else {
        groups_->EditGroup(focused);
        DecorateNodes();
    }
}

// Copies one script under a name the user chooses, or several under names made here. Groups in the
// selection are passed over. The selection is read before the first copy is made, so the copies
// added to the list are not copied in turn.
void TScriptSelector::CopySelectedScripts(TVSTreeAdv* tree)
{
    const QList<QTreeWidgetItem*> selected = SelectedInOrder(tree);
    const bool single = selected.size() == 1;
    for (QTreeWidgetItem* picked : selected) {
        QTreeWidgetItem* node = ScriptNodeOf(tree, picked);
        if (!node)
            continue;
        const QString fileName = NodeName(script_, node);
        const QString base = BaseName(fileName);
        QString newName;
        QString target;
        if (single) {
            newName = QStringLiteral("Copy of ") + base;
            bool chosen = false;
            // The user is asked until the name is allowed and free, or until Cancel, which leaves
            // chosen false. The text typed last is offered again after a refusal.
            while (AskName(QStringLiteral("Copy Script ") + Quoted(base) + QStringLiteral(" To..."), newName)) {
                newName = newName.trimmed();
                target = TypedScriptPath(newName + kExtension);
                if (!target.isEmpty() && !QFileInfo::exists(target)) {
                    chosen = true;
                    break;
                }
                MessageBox(this,
                           target.isEmpty() ? QStringLiteral("A script name cannot name a folder.")
                                            : QStringLiteral("A script with this filename already exists!"),
                           kError, platform::MB_OK | platform::MB_ICONWARNING);
            }
            if (!chosen)
                continue;
        } else {
            const QString first = QStringLiteral("Copy of ") + base;
            newName = first;
            // Tries "Copy of promo" first, then "Copy of promo (1)", "Copy of promo (2)" and so on
            // until no such file exists. The copies made earlier in this loop are on disk by then
            // and count as well.
            for (int n = 1; QFileInfo::exists(QDir(scriptsFolder_).filePath(newName + kExtension)); ++n)
                newName = first + QStringLiteral(" (%1)").arg(n);
            target = QDir(scriptsFolder_).filePath(newName + kExtension);
        }
        if (platform::CopyFileOver(QDir(scriptsFolder_).filePath(fileName), target)) {
            Trail(QStringLiteral("Copying script ") + Quoted(newName) + QStringLiteral(" created"));
            groups_->AddScriptEntry(groups_->Ungrouped(), newName + kExtension);
            // The copy is listed with an empty description here; sorting and rebuilding wait until
            // the loop is done.
            AddScriptListNode(newName + kExtension, QString());
        } else {
            MessageBox(this, QStringLiteral("Error copying the script"), kError, platform::MB_OK | platform::MB_ICONWARNING);
        }
    }
    SortScriptList(0, Qt::AscendingOrder);
    RebuildDescriptionLists();
}

void TScriptSelector::RenameSelectedScript(TVSTreeAdv* tree)
{
    const QList<QTreeWidgetItem*> selected = SelectedInOrder(tree);
    if (selected.size() >= 2) {
        MessageBox(this, QStringLiteral("Error, you can only rename one script at a time."), kError,
                   platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    QTreeWidgetItem* node = selected.isEmpty() ? nullptr : ScriptNodeOf(tree, selected.first());
    if (!node)
        return;
    const QString oldName = NodeName(script_, node);
    // The name is offered without its ending, which is added back below, so the user cannot change
    // the file type.
    QString typed = BaseName(oldName);
    if (!AskName(QStringLiteral("Rename Script ") + Quoted(typed) + QStringLiteral(" To..."), typed))
        return;
    typed = typed.trimmed();
    const QString newName = typed + kExtension;
    const QString target = TypedScriptPath(newName);
    // A rename never replaces a file: it fails when the name is taken.
    if (target.isEmpty() || QFileInfo::exists(target)
        || !QFile::rename(QDir(scriptsFolder_).filePath(oldName), target)) {
        MessageBox(this, QStringLiteral("Error renaming the script.  Script already exists."), QStringLiteral("Script exists"),
                   platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // Entries in every group take the new name. Otherwise the next SyncGroupTree would find the
    // old name missing from names_, drop those entries and put the script under Ungrouped.
    for (QTreeWidgetItemIterator it(group_); *it; ++it) {
        if (IsScriptNode(group_, *it) && NodeName(group_, *it) == oldName)
            group_->GetNodeData(*it)->SetText(0, newName);
    }
    script_->GetNodeData(node)->SetText(0, newName);
    RebuildDescriptionLists();
}

// Deletes the selected files one by one. A script that is locked or cannot be removed is reported
// and stays in the list, and the others are still dealt with.
void TScriptSelector::DeleteSelectedScripts()
{
    const QList<QTreeWidgetItem*> selected = SelectedInOrder(script_);
    if (selected.isEmpty())
        return;
    if (MessageBox(this, QStringLiteral("Delete selected scripts? Are you sure?"), QStringLiteral("Delete Scripts"),
                   platform::MB_OKCANCEL | platform::MB_ICONQUESTION)
        != platform::IDOK)
        return;
    for (QTreeWidgetItem* node : selected) {
        const QString fileName = NodeName(script_, node);
        const QString path = QDir(scriptsFolder_).filePath(fileName);
        // A script open in another editor is not deleted under it (its next save would bring it
        // back); the lock is held while the file goes, so that no editor opens it meanwhile.
        QString holder;
        if (!TakeFileLock(path, user_ ? user_->Name : QString(), holder)) {
            QString message = QStringLiteral("Unable to delete this script.  Please ensure it is not in use")
                              + QStringLiteral("\r\nThis script is currently in use and locked");
            if (!holder.isEmpty())
                message += QStringLiteral(" by ") + holder;
            MessageBox(this, message, QStringLiteral("Error Deleteing Script"), platform::MB_OK | platform::MB_ICONWARNING);
            continue;
        }
        if (durations_)
            durations_->ForgetScript(fileName);
        QFile::remove(path + QStringLiteral(".temp"));
        if (QFile::remove(path)) {
            Trail(QStringLiteral("Script ") + Quoted(fileName) + QStringLiteral(" was deleted"));
            // Deleting the node takes its row out of the tree. The loop runs over a list collected
            // beforehand, so the remaining pointers are not affected.
            delete node;
        } else {
            MessageBox(this, QStringLiteral("Unable to delete this script.  Please ensure it is not in use"),
                       QStringLiteral("Error Deleteing Script"), platform::MB_OK | platform::MB_ICONWARNING);
        }
        // Reached whether the file was removed or not, so a failed deletion leaves no lock behind.
        ReleaseFileLock(path);
    }
    // names_ must lose the deleted scripts first, because the sync removes the group entries whose
    // name is no longer in it.
    RebuildDescriptionLists();
    groups_->SyncGroupTree(names_);
    DecorateNodes();
}

void TScriptSelector::RemoveSelectedEntries()
{
    const QList<QTreeWidgetItem*> selected = SelectedInOrder(group_);
    const QSet<QTreeWidgetItem*> chosen(selected.begin(), selected.end());
    // A node below another chosen one goes with it: only the topmost chosen nodes are deleted,
    // all picked before the first goes.
    QList<QTreeWidgetItem*> doomed;
    for (QTreeWidgetItem* node : selected) {
        if (node == groups_->Ungrouped())
            continue;
        bool below = false;
        // Climbs until a chosen ancestor is found. With G and its entry b.vls both chosen, only G
        // is deleted, since that frees b.vls too and a second delete would hit freed memory.
        // Ungrouped does not count as such an ancestor: it stays, so a chosen entry under it has
        // to be deleted by itself.
        for (QTreeWidgetItem* p = node->parent(); p && !below; p = p->parent())
            below = chosen.contains(p) && p != groups_->Ungrouped();
        if (!below)
            doomed.append(node);
    }
    qDeleteAll(doomed);
    // A script whose last entry was removed is put back under Ungrouped, so taking it out of a
    // group does not make it vanish from the tree.
    groups_->SyncGroupTree(names_);
    DecorateNodes();
}

void TScriptSelector::RemoveAllGroups()
{
    const unsigned flags = platform::MB_YESNO | platform::MB_ICONWARNING;
    const QString caption = QStringLiteral("Remove All Groups");
    if (MessageBox(this, QStringLiteral("All your Groups will be removed. Are you sure to continue?"), caption, flags)
            != platform::IDYES
        || MessageBox(this, QStringLiteral("Are you realy sure? All Groups will be deleted!"), caption, flags)
               != platform::IDYES)
        return;
    // Starts over with Ungrouped holding every script of the list; the script files are not
    // touched.
    groups_->BuildDefaultGroups(names_);
    RebuildDescriptionLists();
    group_->expandAll();
}

void TScriptSelector::AddGroupAt(const QPoint& point, bool subGroup)
{
    // itemAt gives null where the menu was opened on blank space, and AddGroup gets that as its
    // target.
    groups_->AddGroup(group_->itemAt(point), subGroup);
    DecorateNodes();
}

// Shows the one selected script of the active tree, with this window hidden meanwhile. A selected
// group has no row in the script list, so nothing happens for it.
void TScriptSelector::PreviewSelectedScript()
{
    TVSTreeAdv* tree = groupsActive_ ? group_ : script_;
    const QList<QTreeWidgetItem*> selected = SelectedInOrder(tree);
    if (selected.isEmpty())
        return;
    if (selected.size() >= 2) {
        MessageBox(this, QStringLiteral("Error, only one script can be previewed at a time"), kError,
                   platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    QTreeWidgetItem* node = ScriptNodeOf(tree, selected.first());
    if (!node)
        return;
    const QString fileName = NodeName(script_, node);
    hide();
    Trail(QStringLiteral("Script ") + Quoted(fileName) + QStringLiteral(" was previewed"));
    // The player finds the script in the project's scripts folder by its name.
    ShowPreview(fileName, ProjectID());
    show();
}

void TScriptSelector::TakeScriptsSnapshot()
{
    TfmSnapshot snapshot(this);
    snapshot.Setup(QStringLiteral("snapshot"), scriptsFolder_, 0, false);
    snapshot.Log = [](const QString& line) { LogEditorLine(line); };
    // Returns when the dialog is closed, so the archive asked for below is the result of a
    // finished run.
    snapshot.exec();
    // The trail records archives that exist: a failed or abandoned snapshot made none.
    if (!snapshot.LastArchive().isEmpty())
        Trail(QStringLiteral("Scripts snapshot generated"));
}

namespace {

// The program's file name in the program folder, and the words for it in menus, messages and the
// trail.
struct tSiblingProgram {
    const char* program;
    const char* words;
};
// The order must follow tSiblingTool, because the enum value is used as the index into this table.
constexpr tSiblingProgram kSiblingTools[] = {
    {"Tolvenar", "Script Merger"}, {"Lectorel", "Script Viewer"}, {"Jandrow", "Script Randomiser"}};

}  // namespace

void AddSiblingToolActions(QMenu* menu, const std::function<void(TScriptSelector::tSiblingTool)>& run)
{
    // The count has to match the table above; a tool added there needs it raised too.
    for (int i = 0; i < 3; ++i) {
        const auto tool = TScriptSelector::tSiblingTool(i);
        // The function is captured as a copy, since the reference passed in may be gone when the
        // entry is chosen. Whether the program is there is tested at that moment, not when the
        // menu is built.
        menu->addAction(QStringLiteral("Vorlane %1...").arg(QLatin1String(kSiblingTools[i].words)), menu, [menu, run, tool, i] {
            // The tools are programs of their own, which an installation may lack.
            const QFileInfo program(platform::ExeFolder() + QLatin1String(kSiblingTools[i].program));
            if (!program.isFile() || !program.isExecutable()) {
                MessageBox(menu->parentWidget(),
                           QStringLiteral("The %1 (%2) is not installed in the program folder.")
                               .arg(QLatin1String(kSiblingTools[i].words), QLatin1String(kSiblingTools[i].program)),
                           QStringLiteral("Vorlane %1").arg(QLatin1String(kSiblingTools[i].words)),
                           platform::MB_OK | platform::MB_ICONINFORMATION);
                return;
            }
            run(tool);
        });
    }
}

// Works out the call without making it. The viewer gets the project id, so project 12 gives the
// one argument "12"; the other two get the scripts folder.
tSiblingToolCall SiblingToolCall(TScriptSelector::tSiblingTool tool, const QString& scriptsFolder, int projectId)
{
    const tSiblingProgram& t = kSiblingTools[static_cast<int>(tool)];
    // One argument each, never through a shell: the folder needs no quotes.
    return {platform::ExeFolder() + QString::fromLatin1(t.program),
            {tool == TScriptSelector::tSiblingTool::Viewer ? QString::number(projectId) : scriptsFolder},
            QString::fromLatin1(t.words)};
}

void TScriptSelector::RunSiblingTool(tSiblingTool tool)
{
    const tSiblingToolCall call = SiblingToolCall(tool, scriptsFolder_, ProjectID());
    hide();
    Trail(call.Words + QStringLiteral(" Loaded"));
    // What follows counts on RunTool returning only when the program has ended: the trail says
    // "Exited" and the folder may be read again.
    RunTool(call.Program, call.Arguments);
    Trail(call.Words + QStringLiteral(" Exited"));
    // After the merger the folder and the groups file are read again, in the same order of steps
    // as in Open; the other tools leave the lists as they are.
    if (tool == tSiblingTool::Merger) {
        LoadScriptList();
        RebuildDescriptionLists();
        groups_->SyncGroupTree(names_);
        DecorateNodes();
    }
    show();
}

void TScriptSelector::UnlockAllScripts()
{
    if (MessageBox(this, QStringLiteral("Unlock all locked scripts? Are you sure?"), QStringLiteral("Unlock"),
                   platform::MB_OKCANCEL | platform::MB_ICONQUESTION)
        != platform::IDOK)
        return;
    int count = 0;
    const QDir folder(scriptsFolder_);
    // Hidden files are left out of a listing unless asked for, and the lock files looked for here
    // are hidden ones.
    const QFileInfoList locks = folder.entryInfoList({QStringLiteral("*.lock")},
                                                     QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : locks) {
        // Only the editor's own lock files, which it marks hidden.
        if (file.suffix().compare(QLatin1String("lock"), Qt::CaseInsensitive) != 0 || file.isSymLink()
            || !platform::IsFileHidden(file.filePath()))
            continue;
        // Counts the locks that could be removed, so with three found and one refused the message
        // says 2.
        if (QFile::remove(file.filePath()))
            ++count;
    }
    Trail(QString::number(count) + QStringLiteral(" scripts(s) unlocked!"));
    MessageBox(this, QString::number(count) + QStringLiteral(" scripts(s) unlocked successfully."), QStringLiteral("Unlock"),
               platform::MB_OK | platform::MB_ICONQUESTION);
}

void TScriptSelector::DropOnGroupTree(TVSTreeAdv* source, const QPoint& point)
{
    QTreeWidgetItem* target = group_->itemAt(point);
    if (source == script_) {
        // The target becomes the one selected node of the group tree. For a drag within that tree
        // this must not happen, because its selection is what is being moved.
        group_->clearSelection();
        if (target)
            target->setSelected(true);
        QStringList fileNames;
        for (QTreeWidgetItem* node : SelectedInOrder(script_))
            fileNames << NodeName(script_, node);
        // Scripts from the list are passed as names and gain entries in the group; nodes of the
        // group tree are passed as they are and moved. The target is null when the drop hits blank
        // space.
        groups_->DropScripts(target, fileNames, names_);
    } else if (source == group_) {
        groups_->MoveNodes(target, SelectedInOrder(group_), names_);
    }
    DecorateNodes();
}

// Also runs each time the window comes back after being hidden for an editor, a preview or a tool.
void TScriptSelector::showEvent(QShowEvent* event)
{
    TVorlaneForm::showEvent(event);
    shown_ = true;
    UpdateButtons();
    // What went wrong while the project opened is told over the window, once it is there.
    if (!untold_.isEmpty())
        QTimer::singleShot(0, this, [this] {
            // The texts are taken out before the first message opens. A message box runs events of
            // its own, and another showing of the window during it must not tell them again.
            const QStringList texts = std::exchange(untold_, {});
            for (const QString& text : texts)
                MessageBox(this, text, kError, platform::MB_OK | platform::MB_ICONWARNING);
        });
}

// Before the first showing the text is put aside for showEvent, which tells the texts in the order
// they came.
void TScriptSelector::TellOnceShown(const QString& text)
{
    if (shown_)
        MessageBox(this, text, kError, platform::MB_OK | platform::MB_ICONWARNING);
    else
        untold_ << text;
}

void TScriptSelector::done(int result)
{
    // The groups file is written whenever the window closes, by button, key or title bar.
    SaveGroups();
    TVorlaneForm::done(result);
}

bool TScriptSelector::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == group_ || watched == script_) && event->type() == QEvent::FocusIn) {
        SetActiveTree(static_cast<TVSTreeAdv*>(watched));
    } else if (watched == edit_ && event->type() == QEvent::MouseButtonPress) {
        // The hidden unlock gesture; the click that follows still edits.
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
        // Masked so that other modifiers, such as the keypad's, make no difference; all three of
        // these keys must be down. The press is not swallowed here.
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & all) == all)
            UnlockAllScripts();
    } else if (watched == group_->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Only drags that began in one of this window's two trees are taken. A drag from
            // another program has no source widget and is turned away.
            if (drag->source() == group_ || drag->source() == script_) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            // Stops the tree's own handling, which would judge the drag by rules of its own.
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            auto* source = qobject_cast<TVSTreeAdv*>(drop->source());
            if (source == group_ || source == script_) {
                // Copy, so that the dragging tree does not take the rows out itself.
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                // The position is in viewport coordinates, because the event was sent to the
                // viewport, and that is what itemAt expects.
                DropOnGroupTree(source, drop->position().toPoint());
            } else {
                drop->ignore();
            }
            // The drop has been dealt with in full; letting the tree handle it as well would
            // insert rows a second time.
            return true;
        }
    }
    return TVorlaneForm::eventFilter(watched, event);
}
