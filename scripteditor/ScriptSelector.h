#pragma once
#include "core/controls/forms/classVorlaneForm.h"
#include "scripteditor/ScriptGroups.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;
class TProjectDurationManager;
class TVSTreeAdv;
class tUserSettings;
class tVorlaneProductList;
class tVorlaneProject;
class tVorlaneSession;
class tProductPageLookup;

// The script editor's main window: the scripts of one project's scripts folder, on the left in
// the user's groups (kept in the groups file beside the scripts) and on the right as a flat list
// with their descriptions. Scripts are created, copied, renamed, deleted, grouped, edited and
// previewed from here; every change goes into the audit trail under "SCRIPTED".
class TScriptSelector : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TScriptSelector(QWidget* owner = nullptr);
    ~TScriptSelector() override;

    // Closing by any way writes the groups file.
    void done(int result) override;

    enum class tOpenResult {
        Opened,
        Terminated,    // no such project, a refused log-in or an unreadable logins database: end silently
        NoScriptRight  // the user was told and the program ends
    };
    // Opens the sessions, loads the project and its pages, checks the user and lists the scripts.
    // projectId as given on the command line.
    tOpenResult Open(const QString& projectId, const QString& userName, const QString& password);
    // Why Open did not open, in a sentence for the person who started the program; empty after success.
    QString Refusal() const { return refusal_; }

    // The commands of the buttons, menus and trees.
    void LoadScriptList();
    void CreateNewScript();
    void CopySelectedScripts(TVSTreeAdv* tree);
    void EditSelectedScript(TVSTreeAdv* tree);
    void EditFocusedItem(TVSTreeAdv* tree);
    void RenameSelectedScript(TVSTreeAdv* tree);
    void DeleteSelectedScripts();
    void RemoveSelectedEntries();
    void RemoveAllGroups();
    void PreviewSelectedScript();
    void TakeScriptsSnapshot();
    enum class tSiblingTool { Merger, Viewer, Randomiser };
    void RunSiblingTool(tSiblingTool tool);
    void UnlockAllScripts();
    // Nodes dragged from source (either tree) dropped at point of the group tree's viewport.
    void DropOnGroupTree(TVSTreeAdv* source, const QPoint& point);
    // "Add Group" / "Add Sub Group" at the point where the group menu was opened.
    void AddGroupAt(const QPoint& point, bool subGroup);

    // Asks for a script's name (the script-name dialog unless a test answers); true on OK.
    using NameAsker = std::function<bool(const QString& caption, QString& name)>;
    NameAsker AskName;
    // Edits one script file; true when it was saved, with the new description. The script edit
    // form that the program's set-up installs (SetScriptEditFormOpener), unless a test answers.
    using ScriptEditor = std::function<bool(const QString& path, QString& description)>;
    ScriptEditor EditScript;
    // Shows a script in the player (the preview launcher unless a test answers).
    std::function<void(const QString& scriptFileName, int projectId)> ShowPreview;
    // Starts a sibling program and waits for it.
    std::function<bool(const QString& program, const QStringList& arguments)> RunTool;

    TVSTreeAdv* vtGroup() const { return group_; }
    TVSTreeAdv* vtScript() const { return script_; }
    TScriptGroups& Groups() { return *groups_; }
    QString ScriptsFolder() const { return scriptsFolder_; }
    int ProjectID() const;
    tUserSettings* User() const { return user_.get(); }
    // The password the user logged in with, for the page editor that checks it again.
    QString LoginPassword() const { return loginPassword_; }
    TProjectDurationManager* Durations() const { return durations_.get(); }
    tVorlaneProject* Project() const { return project_; }
    tVorlaneProductList* Pages() const { return pages_; }
    bool ActiveTreeIsGroups() const { return groupsActive_; }
    void SetActiveTree(TVSTreeAdv* tree);

    QPushButton* btnAdd() const { return add_; }
    QPushButton* btnCopy() const { return copy_; }
    QPushButton* btnEdit() const { return edit_; }
    QPushButton* btnDelete() const { return delete_; }
    QPushButton* btnPreview() const { return preview_; }
    QPushButton* btnSnapshot() const { return snapshot_; }
    QPushButton* btnAdvanced() const { return advanced_; }
    QPushButton* btnClose() const { return close_; }
    QMenu* ScriptMenu() const { return scriptMenu_; }
    QMenu* GroupMenu() const { return groupMenu_; }
    QMenu* AdvancedMenu() const { return advancedMenu_; }
    QLabel* lblAllScripts() const { return allScripts_; }
    QSplitter* Splitter() const { return splitter_; }

    // Shows the trees' icons and row colours again after their nodes changed.
    void DecorateNodes();

    // The description that the script list shows for a script file; empty when it is not listed.
    QString DescriptionOf(const QString& fileName) const;
    // The file names of the script list, in its order.
    QStringList ScriptNames() const { return names_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    // A warning box: now when the window shows, else as soon as it does.
    void TellOnceShown(const QString& text);
    void RebuildDescriptionLists();
    void RefreshDurations(const QStringList& files);
    void UpdateButtons();
    void SortScriptList(int column, Qt::SortOrder order);
    void HeaderClicked(TVSTreeAdv* tree, int column);
    QTreeWidgetItem* AddScriptListNode(const QString& fileName, const QString& description);
    // The script list's node of a selected node of either tree; null for a group or a script
    // that is not listed.
    QTreeWidgetItem* ScriptNodeOf(TVSTreeAdv* tree, QTreeWidgetItem* node) const;
    QList<QTreeWidgetItem*> SelectedInOrder(TVSTreeAdv* tree) const;
    // The full path of a typed script name in the scripts folder, ".vls" added; empty when the
    // name would name a file anywhere else.
    QString TypedScriptPath(const QString& typed) const;
    bool RunNameDialog(const QString& caption, QString& name);
    void Trail(const QString& message);
    void SaveGroups();

    TVSTreeAdv* group_;
    TVSTreeAdv* script_;
    std::unique_ptr<TScriptGroups> groups_;
    QSplitter* splitter_;
    QLabel* groupsLabel_;
    QLabel* allScripts_;
    QPushButton* add_;
    QPushButton* copy_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* preview_;
    QPushButton* snapshot_;
    QPushButton* advanced_;
    QPushButton* close_;
    QMenu* scriptMenu_;
    QMenu* groupMenu_;
    QMenu* advancedMenu_;
    QList<QAction*> singleOnly_;
    QPoint groupMenuPoint_;
    bool groupsActive_ = true;
    bool shown_ = false;
    bool opened_ = false;
    // What went wrong before the window was shown, to tell once it is (TellOnceShown).
    QStringList untold_;
    QString refusal_;
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;

    QStringList names_;
    QStringList descriptions_;
    QHash<QString, int> descriptionOf_;  // file name -> its place in names_
    QString scriptsFolder_;

    std::unique_ptr<tVorlaneSession> logins_;
    std::unique_ptr<tVorlaneSession> main_;
    std::unique_ptr<tUserSettings> user_;
    QString loginPassword_;
    tVorlaneProject* project_ = nullptr;   // owned by main_
    tVorlaneProductList* pages_ = nullptr; // owned by main_
    std::unique_ptr<tProductPageLookup> pageLookup_;
    std::unique_ptr<TProjectDurationManager> durations_;
};

// From this many scripts to read at start (no cache yet, or many changed), the reading is shown
// with its progress.
constexpr int kScriptsShownReading = 200;

// The audit trail's section of everything the script editor does.
extern const QString kScriptEditorTrail;

// How a sibling tool starts: its program in the program folder, its one argument (the scripts
// folder, or the project id for the viewer) and the words of its "Loaded"/"Exited" trail lines.
struct tSiblingToolCall {
    QString Program;
    QStringList Arguments;
    QString Words;
};
tSiblingToolCall SiblingToolCall(TScriptSelector::tSiblingTool tool, const QString& scriptsFolder, int projectId);

// Fills an "Advanced" menu with the three sibling tools, each running run with its tool. A tool
// whose program is not in the program folder runs nothing and says so in a box, as the project
// editor says it of its checker.
void AddSiblingToolActions(QMenu* menu, const std::function<void(TScriptSelector::tSiblingTool)>& run);

// The script edit form, which lives in a library above this one: the program's set-up installs it
// for every main window. It edits one script file of the form's project; true when it was saved,
// with the new description.
using ScriptEditFormOpener = std::function<bool(TScriptSelector& form, const QString& path, QString& description)>;
void SetScriptEditFormOpener(ScriptEditFormOpener opener);
