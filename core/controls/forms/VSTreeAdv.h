#pragma once
#include <QObject>
#include <QString>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// Four texts and four numbers that every node of the tree carries (callers keep image indexes
// in the numbers).
class TNodeData {
public:
    // Index 0 to 3; a higher index reads as empty text and is ignored on writing.
    QString GetText(int index) const;
    void SetText(int index, const QString& text);
    qint32 GetValue(int index) const;
    void SetValue(int index, qint32 value);

private:
    std::array<QString, 4> texts_;
    std::array<qint32, 4> values_{};
};

// Objects that callers keep with the tree to save and restore which nodes are expanded.
using TExpandList = std::vector<std::unique_ptr<QObject>>;

// A tree whose nodes each own a TNodeData; with node texts on, column c shows the node's
// text c + 1 (a tree without columns shows text 0).
class TVSTreeAdv : public QTreeWidget {
    Q_OBJECT
public:
    // The tree's usual text handling, run after the node texts: it may change the text.
    using GetTextHandler = std::function<void(QTreeWidgetItem* node, int column, QString& text)>;

    explicit TVSTreeAdv(QWidget* owner = nullptr);
    ~TVSTreeAdv() override;

    // A new node with its own TNodeData, under parent (the root when null).
    QTreeWidgetItem* AddChild(QTreeWidgetItem* parent = nullptr);
    // The node's data, or null for a node the tree did not make.
    TNodeData* GetNodeData(QTreeWidgetItem* node) const;

    bool NodeTexts() const { return nodeTexts_; }
    void SetNodeTexts(bool on);
    void SetOnGetText(GetTextHandler handler) { onGetText_ = std::move(handler); }
    TExpandList& ExpandList() { return expandList_; }

    // The text a column of a node shows; a tree with one column and no header has no columns
    // and asks with column -1.
    QString GetText(QTreeWidgetItem* node, int column) const;

private:
    bool nodeTexts_ = false;
    GetTextHandler onGetText_;
    TExpandList expandList_;
};
