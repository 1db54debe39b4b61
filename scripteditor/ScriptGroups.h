#pragma once
#include <QByteArray>
#include <QList>
#include <Qt>
#include <QString>
#include <QStringList>

#include <functional>

class QTreeWidgetItem;
class TVSTreeAdv;

// Nodes of the script trees keep the file name or group name in text 0, the group's icon number
// in value 0, and whether the node is a script (1) or a group (0) in value 1.
bool IsScriptNode(TVSTreeAdv* tree, QTreeWidgetItem* node);
QString NodeName(TVSTreeAdv* tree, QTreeWidgetItem* node);

// The script groups of a project's scripts folder, shown in a tree: groups (with icons 0 to 7)
// holding sub-groups and script entries, one top-level group "Ungrouped" holding every script
// that no other group holds. Kept in "scripts.sfs" beside the scripts.
class TScriptGroups {
public:
    static constexpr const char* FileName = "scripts.sfs";
    static constexpr const char* UngroupedName = "Ungrouped";
    // Groups read from the file nest at most this deep; deeper ones start again at the top.
    static constexpr int MaxGroupDepth = 64;

    explicit TScriptGroups(TVSTreeAdv* tree);

    TVSTreeAdv* Tree() const { return tree_; }
    QTreeWidgetItem* Ungrouped() const { return ungrouped_; }
    QString LastError() const { return lastError_; }

    // The file's text for the tree as it stands.
    QByteArray GroupsFileText() const;
    // Replaces the groups file of the folder (atomically: a failed write leaves the old file).
    // When another editor changed the file since this one read or wrote it, its changes are
    // merged into the tree first: groups and entries it added (with the groups that hold them)
    // are added, icons it changed are taken where this tree kept the old one, and nodes it removed
    // go unless this tree put something in them. A file that exists but cannot be read is not
    // written over (false, with the reason in LastError()).
    bool SaveScriptGroups(const QString& scriptsFolder);
    // Rebuilds the tree from the groups file of the folder; false when it cannot be read (the
    // tree is then left empty but for the Ungrouped group).
    bool LoadScriptGroups(const QString& scriptsFolder);
    // The folder has no groups file (the default groups are shown): a file found there at the
    // next save was written by another editor, and is merged whole.
    void ForgetGroupsFile();
    // Rebuilds the tree from the file's text.
    void LoadFromText(const QByteArray& text);

    // Every script under a new Ungrouped group.
    void BuildDefaultGroups(const QStringList& scripts);
    // Adds the scripts no entry names under Ungrouped, drops entries of scripts that are gone,
    // and drops Ungrouped's entries of scripts that stand in another group.
    void SyncGroupTree(const QStringList& scripts);
    // Each level by name, ignoring case, in the given direction; Ungrouped first either way. The
    // tree's header shows the direction.
    void SortGroupTree(Qt::SortOrder order = Qt::AscendingOrder);
    Qt::SortOrder SortOrder() const { return sortOrder_; }

    // A script entry as the last child of parent (the top level when null).
    QTreeWidgetItem* AddScriptEntry(QTreeWidgetItem* parent, const QString& fileName);
    QTreeWidgetItem* AddGroupNode(QTreeWidgetItem* parent, const QString& name, int icon);
    // The first node in tree order named exactly name; null (the root) when none is.
    QTreeWidgetItem* FindGroupByName(const QString& name) const;
    // The child of parent (the top level when null) named exactly name, or null.
    QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const QString& name, bool groupsOnly) const;

    // Asks for a group's name and icon (the group editor dialog unless a test answers); true on OK.
    using GroupEditor = std::function<bool(const QString& caption, QString& name, int& icon)>;
    void SetGroupEditor(GroupEditor editor) { groupEditor_ = std::move(editor); }

    // "Add Group" (a sibling of the clicked group) and "Add Sub Group" (a child of it) at the
    // clicked node (null: the top level). Not inside Ungrouped, and no second group of one name
    // under one parent.
    void AddGroup(QTreeWidgetItem* clicked, bool subGroup);
    // Changes a group's name and icon; Ungrouped and script entries are not edited.
    void EditGroup(QTreeWidgetItem* node);

    // Scripts dropped from the script list onto target (the top level when null). Stops at the
    // first script that target already holds; sorts when all were added.
    void DropScripts(QTreeWidgetItem* target, const QStringList& fileNames, const QStringList& scripts);
    // Nodes of the group tree dropped onto target (the top level when null), each moved with its
    // sub-tree to be target's first child; a node that target already holds by name, Ungrouped,
    // and a group dropped into its own sub-tree stay where they are.
    void MoveNodes(QTreeWidgetItem* target, const QList<QTreeWidgetItem*>& nodes, const QStringList& scripts);

private:
    static QString GroupsFilePath(const QString& scriptsFolder);
    // The node at path (group names from the top, then its own name) of the given kind, or null.
    QTreeWidgetItem* FindNode(const QStringList& path, bool script) const;
    // Applies to the tree what changed in the groups file from before to now.
    void MergeFileChanges(const QByteArray& before, const QByteArray& now);
    // Levels from the top down to node (1 for a top-level node).
    static int Depth(QTreeWidgetItem* node);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& name, int icon, bool script);
    QTreeWidgetItem* EnsureUngrouped();
    void SortChildren(QTreeWidgetItem* parent, Qt::SortOrder order);

    bool RunGroupEditor(const QString& caption, QString& name, int& icon);

    TVSTreeAdv* tree_;                       // not owned
    GroupEditor groupEditor_;
    QTreeWidgetItem* ungrouped_ = nullptr;   // owned by the tree
    QString lastError_;
    QByteArray fileAsRead_;  // the groups file as last read or written; empty: none
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
