#include "core/controls/forms/VSTreeAdv.h"

#include <QHeaderView>
#include <QItemSelectionModel>

QString TNodeData::GetText(int index) const
{
    return index >= 0 && index < 4 ? texts_[index] : QString();
}

void TNodeData::SetText(int index, const QString& text)
{
    if (index >= 0 && index < 4)
        texts_[index] = text;
}

qint32 TNodeData::GetValue(int index) const
{
    return index >= 0 && index < 4 ? values_[index] : 0;
}

void TNodeData::SetValue(int index, qint32 value)
{
    if (index >= 0 && index < 4)
        values_[index] = value;
}

namespace {

// A node of the tree: owns its data and asks the tree for the texts it shows.
class TVSTreeNode : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;
    TVSTreeNode() : QTreeWidgetItem(Type) {}

    QVariant data(int column, int role) const override
    {
        if (role == Qt::DisplayRole) {
            if (auto* tree = qobject_cast<TVSTreeAdv*>(treeWidget()))
                return tree->GetText(const_cast<TVSTreeNode*>(this), column);
        }
        return QTreeWidgetItem::data(column, role);
    }

    TNodeData nodeData;
};

}  // namespace

TVSTreeAdv::TVSTreeAdv(QWidget* owner) : QTreeWidget(owner)
{
    setColumnCount(1);
    setHeaderHidden(true);
}

TVSTreeAdv::~TVSTreeAdv()
{
    // The nodes go before the expand list and the handler they may still ask. Emptying the tree
    // changes its selection; the owner's handlers of that change belong to a form already gone.
    blockSignals(true);
    if (QItemSelectionModel* selection = selectionModel())
        selection->blockSignals(true);
    clear();
}

QTreeWidgetItem* TVSTreeAdv::AddChild(QTreeWidgetItem* parent)
{
    auto node = std::make_unique<TVSTreeNode>();
    QTreeWidgetItem* raw = node.get();
    if (parent)
        parent->addChild(node.release());
    else
        addTopLevelItem(node.release());
    return raw;
}

TNodeData* TVSTreeAdv::GetNodeData(QTreeWidgetItem* node) const
{
    if (!node || node->type() != TVSTreeNode::Type)
        return nullptr;
    return &static_cast<TVSTreeNode*>(node)->nodeData;
}

void TVSTreeAdv::SetNodeTexts(bool on)
{
    nodeTexts_ = on;
    viewport()->update();
}

QString TVSTreeAdv::GetText(QTreeWidgetItem* node, int column) const
{
    QString text;
    const int asked = (columnCount() <= 1 && isHeaderHidden()) ? -1 : column;
    if (nodeTexts_) {
        if (TNodeData* data = GetNodeData(node))
            text = asked < 3 ? data->GetText(asked + 1) : QString();
    }
    if (onGetText_)
        onGetText_(node, asked, text);
    return text;
}
