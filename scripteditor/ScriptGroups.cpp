#include "scripteditor/ScriptGroups.h"

#include "core/controls/forms/VSTreeAdv.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SaveFile.h"
#include "platform/process/NamedMutex.h"
#include "scripteditor/gedit.h"
#include "scripts/ScriptGroupFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QHeaderView>
#include <QSet>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// How long a save waits for another editor's save of the same file to end.
constexpr int kGroupsLockWaitMs = 5000;

bool GroupInSubtree(QTreeWidgetItem* node, QTreeWidgetItem* root)
{
    for (QTreeWidgetItem* n = node; n; n = n->parent()) {
        if (n == root)
            return true;
    }
    return false;
}

}  // namespace

bool IsScriptNode(TVSTreeAdv* tree, QTreeWidgetItem* node)
{
    TNodeData* data = tree->GetNodeData(node);
    return data && data->GetValue(1) != 0;
}

QString NodeName(TVSTreeAdv* tree, QTreeWidgetItem* node)
{
    TNodeData* data = tree->GetNodeData(node);
    return data ? data->GetText(0) : QString();
}

TScriptGroups::TScriptGroups(TVSTreeAdv* tree) : tree_(tree) {}

QTreeWidgetItem* TScriptGroups::AddNode(QTreeWidgetItem* parent, const QString& name, int icon, bool script)
{
    QTreeWidgetItem* node = tree_->AddChild(parent);
    TNodeData* data = tree_->GetNodeData(node);
    data->SetText(0, name);
    data->SetValue(0, icon);
    data->SetValue(1, script ? 1 : 0);
    return node;
}

QTreeWidgetItem* TScriptGroups::AddScriptEntry(QTreeWidgetItem* parent, const QString& fileName)
{
    return AddNode(parent, fileName, 0, true);
}

QTreeWidgetItem* TScriptGroups::AddGroupNode(QTreeWidgetItem* parent, const QString& name, int icon)
{
    return AddNode(parent, name, icon, false);
}

QTreeWidgetItem* TScriptGroups::EnsureUngrouped()
{
    if (!ungrouped_) {
        ungrouped_ = AddGroupNode(nullptr, QString::fromLatin1(UngroupedName), 7);
        tree_->insertTopLevelItem(0, tree_->takeTopLevelItem(tree_->indexOfTopLevelItem(ungrouped_)));
    }
    return ungrouped_;
}

QByteArray TScriptGroups::GroupsFileText() const
{
    QByteArray text = "<xml>\r\n";
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        TScriptGroupLine line;
        line.parent = (*it)->parent() ? NodeName(tree_, (*it)->parent()) : QString();
        line.icon = tree_->GetNodeData(*it)->GetValue(0);
        line.isScript = IsScriptNode(tree_, *it);
        line.name = NodeName(tree_, *it);
        text += ScriptGroupFileLine(line) + "\r\n";
    }
    text += "</xml>\r\n";
    return text;
}

bool TScriptGroups::SaveScriptGroups(const QString& scriptsFolder)
{
    const QString path = GroupsFilePath(scriptsFolder);
    // Another script editor on the same project may have written the file since this one read it:
    // what it added or changed there is merged in rather than written over. The read, the merge
    // and the write are one step among the editors of this desktop.
    const QByteArray key = QCryptographicHash::hash(QFileInfo(path).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1);
    platform::NamedMutex lock(QStringLiteral("vorlane-script-groups-") + QString::fromLatin1(key.toHex()));
    QElapsedTimer waited;
    waited.start();
    while (!lock.IsOwner() && !lock.TryTake() && waited.elapsed() < kGroupsLockWaitMs)
        QThread::msleep(20);
    // A file that is gone tells nothing of what another editor meant: the tree is written as it is.
    QByteArray onDisk = fileAsRead_;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        QString why;
        if (!platform::ReadRegularFile(path, platform::kMaxTextFileBytes, onDisk, &why)) {
            // What the file holds now is unknown: writing over it could lose another editor's groups.
            lastError_ = QStringLiteral("The script groups were not saved: %1 cannot be read (%2), and saving over it "
                                        "could lose the groups it holds.")
                             .arg(path, why);
            return false;
        }
    }
    if (onDisk != fileAsRead_)
        MergeFileChanges(fileAsRead_, onDisk);
    const QByteArray text = GroupsFileText();
    // Written whole or not at all: a groups file cut short would put every group after the cut
    // back under "Ungrouped", and the next save would write that loss back.
    if (!platform::SaveFile(path, text, &lastError_))
        return false;
    fileAsRead_ = text;
    return true;
}

bool TScriptGroups::LoadScriptGroups(const QString& scriptsFolder)
{
    const QString path = GroupsFilePath(scriptsFolder);
    QByteArray text;
    QString why;
    // A regular file only: a pipe put in its place must not hold the editor.
    if (!platform::ReadRegularFile(path, platform::kMaxTextFileBytes, text, &why)) {
        lastError_ = QStringLiteral("The script groups cannot be read from %1 (%2). The scripts are shown under "
                                    "\"Ungrouped\", and the file is not written over while it cannot be read.")
                         .arg(path, why);
        fileAsRead_.clear();
        LoadFromText({});
        return false;
    }
    fileAsRead_ = text;
    LoadFromText(text);
    return true;
}

void TScriptGroups::ForgetGroupsFile()
{
    fileAsRead_.clear();
}

QString TScriptGroups::GroupsFilePath(const QString& scriptsFolder)
{
    return QDir(platform::NativePath(scriptsFolder)).filePath(QString::fromLatin1(FileName));
}

namespace {

// A node of a groups tree named by where it stands: the names of the groups above it, its own
// name, and whether it is a script entry.
struct tGroupNodeKey {
    QStringList path;
    bool script = false;
    bool operator<(const tGroupNodeKey& other) const
    {
        return path != other.path ? path < other.path : script < other.script;
    }
    bool operator==(const tGroupNodeKey& other) const { return path == other.path && script == other.script; }
};

struct tGroupNode {
    tGroupNodeKey key;
    int icon = 0;
};

// The nodes of a tree in tree order (each group before what it holds).
std::vector<tGroupNode> GroupNodesOf(TVSTreeAdv* tree)
{
    std::vector<tGroupNode> nodes;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        tGroupNode node;
        for (QTreeWidgetItem* n = *it; n; n = n->parent())
            node.key.path.prepend(NodeName(tree, n));
        node.key.script = IsScriptNode(tree, *it);
        node.icon = tree->GetNodeData(*it)->GetValue(0);
        nodes.push_back(node);
    }
    return nodes;
}

// The nodes a groups file's text gives, read as the editor reads the file.
std::vector<tGroupNode> GroupNodesOf(const QByteArray& text)
{
    TVSTreeAdv scratch;
    TScriptGroups groups(&scratch);
    groups.LoadFromText(text);
    return GroupNodesOf(&scratch);
}

}  // namespace

QTreeWidgetItem* TScriptGroups::FindNode(const QStringList& path, bool script) const
{
    QTreeWidgetItem* parent = nullptr;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const bool last = i + 1 == path.size();
        const int count = parent ? parent->childCount() : tree_->topLevelItemCount();
        QTreeWidgetItem* found = nullptr;
        for (int k = 0; k < count && !found; ++k) {
            QTreeWidgetItem* child = parent ? parent->child(k) : tree_->topLevelItem(k);
            if (NodeName(tree_, child) == path[i] && IsScriptNode(tree_, child) == (last && script))
                found = child;
        }
        if (!found)
            return nullptr;
        parent = found;
    }
    return parent;
}

void TScriptGroups::MergeFileChanges(const QByteArray& before, const QByteArray& now)
{
    const std::vector<tGroupNode> was = GroupNodesOf(before);
    const std::vector<tGroupNode> is = GroupNodesOf(now);
    std::map<tGroupNodeKey, int> wasIcon, isIcon;
    for (const tGroupNode& n : was)
        wasIcon[n.key] = n.icon;
    for (const tGroupNode& n : is)
        isIcon[n.key] = n.icon;

    // What the other editor added, each with the groups that hold it; and the icons it changed
    // where this editor left them as they were.
    for (const tGroupNode& n : is) {
        const auto old = wasIcon.find(n.key);
        if (old == wasIcon.end()) {
            QTreeWidgetItem* parent = nullptr;
            for (qsizetype depth = 1; depth < n.key.path.size(); ++depth) {
                const QStringList groupPath = n.key.path.mid(0, depth);
                QTreeWidgetItem* group = FindNode(groupPath, false);
                if (!group) {
                    const auto icon = isIcon.find(tGroupNodeKey{groupPath, false});
                    group = AddGroupNode(parent, groupPath.last(), icon != isIcon.end() ? icon->second : 0);
                }
                parent = group;
            }
            if (!FindNode(n.key.path, n.key.script))
                AddNode(parent, n.key.path.last(), n.icon, n.key.script);
        } else if (old->second != n.icon) {
            QTreeWidgetItem* node = FindNode(n.key.path, n.key.script);
            if (node && tree_->GetNodeData(node)->GetValue(0) == old->second)
                tree_->GetNodeData(node)->SetValue(0, n.icon);
        }
    }
    // What the other editor removed (a group renamed or a script moved is one removed and one
    // added), held things first: a group goes only when nothing this editor put in it remains.
    for (auto n = was.rbegin(); n != was.rend(); ++n) {
        if (isIcon.count(n->key))
            continue;
        QTreeWidgetItem* node = FindNode(n->key.path, n->key.script);
        if (node && node != ungrouped_ && node->childCount() == 0)
            delete node;
    }
    SortGroupTree(sortOrder_);
}

void TScriptGroups::LoadFromText(const QByteArray& text)
{
    tree_->clear();
    ungrouped_ = nullptr;
    // The groups that hold the node last read, innermost last: in tree order a node's parent is
    // one of them, so a name that several groups share still finds the right one.
    QList<QTreeWidgetItem*> path;
    for (const TScriptGroupLine& line : ParseScriptGroupFile(text)) {
        QTreeWidgetItem* parent = nullptr;
        if (!line.parent.isEmpty()) {
            for (int k = int(path.size()) - 1; k >= 0 && !parent; --k) {
                if (NodeName(tree_, path[k]) == line.parent)
                    parent = path[k];
            }
            if (!parent)
                parent = FindGroupByName(line.parent);
        }
        // A file that does not make sense is mended as it is read: nothing hangs below a script
        // entry, Ungrouped holds no group, and groups nest no deeper than a person could follow
        // (so no tree walk can run out of stack).
        if (parent && IsScriptNode(tree_, parent))
            parent = nullptr;
        if (parent && parent == ungrouped_ && !line.isScript)
            parent = nullptr;
        if (parent && Depth(parent) >= MaxGroupDepth)
            parent = nullptr;
        QTreeWidgetItem* node = AddNode(parent, line.name, line.icon, line.isScript);
        path.clear();
        for (QTreeWidgetItem* n = parent; n; n = n->parent())
            path.prepend(n);
        if (!line.isScript) {
            path.append(node);
            if (!parent && !ungrouped_ && line.name == QLatin1String(UngroupedName))
                ungrouped_ = node;
        }
    }
    EnsureUngrouped();
}

void TScriptGroups::BuildDefaultGroups(const QStringList& scripts)
{
    tree_->clear();
    ungrouped_ = nullptr;
    EnsureUngrouped();
    for (const QString& script : scripts)
        AddScriptEntry(ungrouped_, script);
}

QTreeWidgetItem* TScriptGroups::FindGroupByName(const QString& name) const
{
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if (NodeName(tree_, *it) == name)
            return *it;
    }
    return nullptr;
}

int TScriptGroups::Depth(QTreeWidgetItem* node)
{
    int depth = 0;
    for (QTreeWidgetItem* n = node; n; n = n->parent())
        ++depth;
    return depth;
}

QTreeWidgetItem* TScriptGroups::FindChild(QTreeWidgetItem* parent, const QString& name, bool groupsOnly) const
{
    const int count = parent ? parent->childCount() : tree_->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = parent ? parent->child(i) : tree_->topLevelItem(i);
        if (NodeName(tree_, child) == name && !(groupsOnly && IsScriptNode(tree_, child)))
            return child;
    }
    return nullptr;
}

void TScriptGroups::SyncGroupTree(const QStringList& scripts)
{
    EnsureUngrouped();
    QSet<QString> named;
    QList<QTreeWidgetItem*> entries;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if (IsScriptNode(tree_, *it)) {
            named.insert(NodeName(tree_, *it));
            entries.append(*it);
        }
    }
    for (const QString& script : scripts) {
        if (!named.contains(script)) {
            AddScriptEntry(ungrouped_, script);
            named.insert(script);
        }
    }
    SortGroupTree();

    const QSet<QString> present(scripts.begin(), scripts.end());
    QSet<QString> elsewhere;
    for (QTreeWidgetItem* entry : entries) {
        if (!present.contains(NodeName(tree_, entry)))
            delete entry;
        else if (entry->parent() != ungrouped_)
            elsewhere.insert(NodeName(tree_, entry));
    }
    for (int i = ungrouped_->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* entry = ungrouped_->child(i);
        if (IsScriptNode(tree_, entry) && elsewhere.contains(NodeName(tree_, entry)))
            delete entry;
    }
}

void TScriptGroups::SortChildren(QTreeWidgetItem* parent, Qt::SortOrder order)
{
    QTreeWidgetItem* holder = parent ? parent : tree_->invisibleRootItem();
    QList<QTreeWidgetItem*> children = holder->takeChildren();
    std::stable_sort(children.begin(), children.end(), [this, order](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        if (a == ungrouped_ || b == ungrouped_)
            return a == ungrouped_ && b != ungrouped_;
        const int c = NodeName(tree_, a).compare(NodeName(tree_, b), Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    holder->addChildren(children);
    for (QTreeWidgetItem* child : children)
        SortChildren(child, order);
}

void TScriptGroups::SortGroupTree(Qt::SortOrder order)
{
    sortOrder_ = order;
    SortChildren(nullptr, order);
    tree_->header()->setSortIndicatorShown(true);
    tree_->header()->setSortIndicator(0, order);
}

bool TScriptGroups::RunGroupEditor(const QString& caption, QString& name, int& icon)
{
    if (groupEditor_)
        return groupEditor_(caption, name, icon);
    return TGroupED::Execute(caption, name, icon, tree_->window());
}

void TScriptGroups::AddGroup(QTreeWidgetItem* clicked, bool subGroup)
{
    QTreeWidgetItem* parent = clicked;
    if (parent && IsScriptNode(tree_, parent))
        parent = parent->parent();
    if (parent && parent == ungrouped_) {
        platform::MessageBox(tree_->window(), QStringLiteral("You cannot create Group inside Ungrouped section."),
                             QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    if (!subGroup && parent)
        parent = parent->parent();
    QString name;
    int icon = 0;
    if (RunGroupEditor(QStringLiteral("Add new tree node"), name, icon)) {
        const QString trimmed = name.trimmed();
        if (FindChild(parent, trimmed, true)) {
            platform::MessageBox(tree_->window(), QStringLiteral("Group \"%1\" already exists!").arg(name),
                                 QStringLiteral("Information"), platform::MB_OK | platform::MB_ICONINFORMATION);
        } else if (!trimmed.isEmpty()) {
            // A group without a name could not be named as its scripts' parent in the groups file.
            AddGroupNode(parent, trimmed, icon);
        }
    }
    SortGroupTree();
}

void TScriptGroups::EditGroup(QTreeWidgetItem* node)
{
    if (!node || node == ungrouped_ || IsScriptNode(tree_, node))
        return;
    TNodeData* data = tree_->GetNodeData(node);
    QString name = data->GetText(0);
    int icon = data->GetValue(0);
    if (RunGroupEditor(QStringLiteral("Edit tree node"), name, icon)) {
        if (!name.trimmed().isEmpty())
            data->SetText(0, name);
        data->SetValue(0, icon);
    }
    SortGroupTree();
}

void TScriptGroups::DropScripts(QTreeWidgetItem* target, const QStringList& fileNames, const QStringList& scripts)
{
    if (target && IsScriptNode(tree_, target))
        target = target->parent();
    bool all = true;
    for (const QString& fileName : fileNames) {
        if (FindChild(target, fileName, false)) {
            all = false;
            break;
        }
        AddScriptEntry(target, fileName);
    }
    if (all)
        SortGroupTree();
    SyncGroupTree(scripts);
}

void TScriptGroups::MoveNodes(QTreeWidgetItem* target, const QList<QTreeWidgetItem*>& nodes, const QStringList& scripts)
{
    if (target && IsScriptNode(tree_, target))
        target = target->parent();
    for (QTreeWidgetItem* node : nodes) {
        QTreeWidgetItem* to = target;
        if (to && to == ungrouped_ && !IsScriptNode(tree_, node))
            to = nullptr;
        // Ungrouped stays first at the top; a group cannot go inside itself.
        if (node == ungrouped_ || (to && GroupInSubtree(to, node)))
            continue;
        if (FindChild(to, NodeName(tree_, node), false))
            continue;
        QTreeWidgetItem* from = node->parent();
        QTreeWidgetItem* moved = from ? from->takeChild(from->indexOfChild(node))
                                      : tree_->takeTopLevelItem(tree_->indexOfTopLevelItem(node));
        if (to)
            to->insertChild(0, moved);
        else
            tree_->insertTopLevelItem(0, moved);
    }
    SortGroupTree();
    SyncGroupTree(scripts);
}
