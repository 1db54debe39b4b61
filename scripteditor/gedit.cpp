#include "scripteditor/gedit.h"

#include "editor/library/pagelist/ChoosePageScript.h"
#include "editor/library/pagelist/GroupIcons.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int kGroupIconCount = 8;

// An icon list entry: its picture 8 pixels in and 1 pixel down on the entry's background.
class GroupIconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        painter->drawImage(option.rect.left() + 8, option.rect.top() + 1, GroupIcon(index.row()));
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 18};
    }
};

}  // namespace

TGroupED::TGroupED(QWidget* owner)
    : QDialog(owner),
      name_(new QLineEdit(this)),
      icon_(new QComboBox(this)),
      scriptPanel_(new QWidget(this)),
      script_(new QLineEdit(scriptPanel_)),
      variables_(new QPushButton(QStringLiteral("&Variables..."), this)),
      targets_(new QPushButton(QStringLiteral("&Targets..."), this)),
      ok_(new QPushButton(QStringLiteral("&OK"), this)),
      cancel_(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setWindowTitle(QStringLiteral("Group Editor"));
    name_->setObjectName(QStringLiteral("txtGName"));
    icon_->setObjectName(QStringLiteral("lGIcon"));
    scriptPanel_->setObjectName(QStringLiteral("pnlDefaultScript"));
    script_->setObjectName(QStringLiteral("txtScript"));
    variables_->setObjectName(QStringLiteral("btVariables"));
    targets_->setObjectName(QStringLiteral("btTargets"));
    ok_->setObjectName(QStringLiteral("btOK"));
    cancel_->setObjectName(QStringLiteral("btCancel"));

    icon_->setItemDelegate(new GroupIconDelegate(icon_));  // owned by the list
    icon_->setIconSize(QSize(16, 16));
    for (int i = 0; i < kGroupIconCount; ++i)
        icon_->addItem(QIcon(QPixmap::fromImage(GroupIcon(i))), QString());

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* nameLabel = new QLabel(QStringLiteral("Group Name:"), this);
    nameLabel->setBuddy(name_);
    auto* iconLabel = new QLabel(QStringLiteral("Group Icon:"), this);
    iconLabel->setBuddy(icon_);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(iconLabel, 1, 0);
    grid->addWidget(icon_, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* scriptRow = new QHBoxLayout(scriptPanel_);
    scriptRow->setContentsMargins(0, 0, 0, 0);
    auto* scriptLabel = new QLabel(QStringLiteral("Default Script:"), scriptPanel_);
    scriptLabel->setBuddy(script_);
    auto* browse = new QPushButton(QStringLiteral("..."), scriptPanel_);
    browse->setObjectName(QStringLiteral("btScript"));
    browse->setFixedWidth(28);
    scriptRow->addWidget(scriptLabel);
    scriptRow->addWidget(script_, 1);
    scriptRow->addWidget(browse);
    layout->addWidget(scriptPanel_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(variables_);
    buttons->addWidget(targets_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &TGroupED::PickScript);
    // "Variables..." and "Targets..." have no action in these programs.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    name_->setMinimumWidth(220);
}

void TGroupED::Prepare(const QString& caption, bool showTargets, bool showVariables, bool showDefaultScript,
                       const FullValues& values, const QString& scriptsFolder)
{
    setWindowTitle(caption);
    name_->setText(values.name);
    icon_->setCurrentIndex(values.icon >= 0 && values.icon < kGroupIconCount ? values.icon : 0);
    script_->setText(values.defaultScript);
    text_ = values.text;
    block_ = values.block.left(256).leftJustified(256, '\0');
    scriptsFolder_ = scriptsFolder;
    targets_->setVisible(showTargets);
    targets_->setEnabled(showTargets);
    variables_->setVisible(showVariables);
    variables_->setEnabled(showVariables);
    // A hidden panel takes its height out of the dialog.
    scriptPanel_->setVisible(showDefaultScript);
    scriptPanel_->setEnabled(showDefaultScript);
    adjustSize();
}

TGroupED::FullValues TGroupED::Values() const
{
    return {name_->text(), text_, icon_->currentIndex(), block_, script_->text()};
}

void TGroupED::PickScript()
{
    TPageScriptPick picker(this);
    if (picker.Execute(scriptsFolder_, true, nullptr, false, 0))
        script_->setText(picker.Name);
}

bool TGroupED::ExecuteFull(const QString& caption, bool showTargets, bool showVariables, bool showDefaultScript,
                           FullValues& values, const QString& scriptsFolder, QWidget* owner)
{
    TGroupED dialog(owner);
    dialog.Prepare(caption, showTargets, showVariables, showDefaultScript, values, scriptsFolder);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    values = dialog.Values();
    return true;
}

bool TGroupED::Execute(const QString& caption, QString& name, int& icon, QWidget* owner)
{
    FullValues values;
    values.name = name;
    values.icon = icon;
    if (!ExecuteFull(caption, false, false, false, values, QString(), owner))
        return false;
    name = values.name;
    icon = values.icon;
    return true;
}
