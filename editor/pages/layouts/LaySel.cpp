#include "editor/pages/layouts/LaySel.h"

#include "core/model/records/VorlaneTemplate.h"
#include "core/model/base/vorlanedb.h"
#include "editor/library/dialogs/frmCustom.h"
#include "platform/gui/MessageBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kLayoutIdRole = Qt::UserRole;

void SayNothingSelected(QWidget* parent)
{
    platform::MessageBox(parent, QStringLiteral("You must select a layout first..."), QStringLiteral("Error"),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

}  // namespace

TLaySel::TLaySel(QWidget* owner) : TVorlaneForm(owner)
{
    setWindowTitle(QStringLiteral("Layout Selector"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    SetPosition(poScreenCenter);
    setSizeGripEnabled(true);

    Prompt = new QLabel(QStringLiteral("Please select a layout/template to apply:"), Body());
    Pages = new QTabWidget(Body());
    Pages->setObjectName(QStringLiteral("Pages"));
    Layouts = new QListWidget;
    Layouts->setObjectName(QStringLiteral("Layouts"));
    AllLayouts = new QListWidget;
    AllLayouts->setObjectName(QStringLiteral("AllLayouts"));
    Pages->addTab(Layouts, QStringLiteral("Current Project Templates"));
    Pages->addTab(AllLayouts, QStringLiteral("All Templates"));

    btnDel = new QPushButton(QStringLiteral("&Delete Selected..."), Body());
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnCustomSize = new QPushButton(QStringLiteral("Custom Size..."), Body());
    btnCustomSize->setObjectName(QStringLiteral("btnCustomSize"));
    btnCustomSize->hide();
    pnlSize = new QWidget(Body());
    pnlSize->setObjectName(QStringLiteral("pnlSize"));
    lblCap = new QLabel(QStringLiteral("Page Size"), pnlSize);
    lblCap->setObjectName(QStringLiteral("lblCap"));
    QFont bold = lblCap->font();
    bold.setBold(true);
    lblCap->setFont(bold);
    cSize = new QLabel(pnlSize);
    cSize->setObjectName(QStringLiteral("cSize"));
    auto* sizeRow = new QVBoxLayout(pnlSize);
    sizeRow->setContentsMargins(8, 0, 8, 0);
    sizeRow->setSpacing(0);
    sizeRow->addWidget(lblCap, 0, Qt::AlignHCenter);
    sizeRow->addWidget(cSize, 0, Qt::AlignHCenter);
    pnlSize->hide();
    btnOK = new QPushButton(QStringLiteral("&OK"), Body());
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), Body());
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter presses Cancel: a layout is taken only by a deliberate choice.
    btnCancel->setDefault(true);

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(Prompt);
    layout->addWidget(Pages, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(btnDel);
    bar->addWidget(btnCustomSize);
    bar->addStretch(1);
    bar->addWidget(pnlSize);
    bar->addWidget(btnOK);
    bar->addWidget(btnCancel);
    layout->addLayout(bar);

    connect(btnOK, &QPushButton::clicked, this, &TLaySel::OKClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(kCancelButtonResult); });
    SetCancelButton(btnCancel);
    connect(btnDel, &QPushButton::clicked, this, &TLaySel::btnDelClick);
    connect(btnCustomSize, &QPushButton::clicked, this, &TLaySel::btnCustomSizeClick);
    connect(Layouts, &QListWidget::itemDoubleClicked, this, &TLaySel::OKClick);
    connect(AllLayouts, &QListWidget::itemDoubleClicked, this, &TLaySel::OKClick);
    connect(Pages, &QTabWidget::currentChanged, this, &TLaySel::FillActiveTab);
    resize(560, 420);
}

TLaySel::~TLaySel() = default;

int TLaySel::Execute(tVorlaneSession* session, int projectId, bool showSizePanel)
{
    session_ = session;
    projectId_ = projectId;
    pnlSize->setVisible(showSizePanel);
    btnCustomSize->setVisible(showSizePanel);
    ShowSize();
    const int result = exec();
    templates_.reset();
    if (result == QDialog::Accepted)
        return ResultChosen;
    return result == kCancelButtonResult ? ResultCancelButton : ResultClosed;
}

void TLaySel::ShowSize()
{
    cSize->setText(QString::number(PageWidth) + QStringLiteral(" x ") + QString::number(PageHeight));
}

void TLaySel::showEvent(QShowEvent* event)
{
    TVorlaneForm::showEvent(event);
    if (session_ && !templates_)
        templates_ = session_->TakeOver(session_->GetTemplateList());
    Layouts->clear();
    // A caller may have given the window its own caption; the header strip says the same.
    SetHeaderCaption(windowTitle());
    FillActiveTab();
}

QListWidget* TLaySel::ActiveList() const
{
    return Pages->currentIndex() == 0 ? Layouts : AllLayouts;
}

void TLaySel::FillActiveTab()
{
    QListWidget* list = ActiveList();
    if (list->count() > 0 || !templates_)
        return;
    templates_->projectFilter = list == Layouts;
    templates_->projectId = projectId_;
    templates_->Reload();
    list->clear();
    for (int i = 0; i < templates_->Count(); ++i) {
        auto* item = new QListWidgetItem(templates_->GetName(i), list);
        item->setData(kLayoutIdRole, templates_->GetId(i));
    }
}

void TLaySel::OKClick()
{
    QListWidgetItem* item = ActiveList()->currentItem();
    if (!item || !item->isSelected()) {
        SayNothingSelected(this);
        return;
    }
    LayoutName = item->text();
    LayoutId = item->data(kLayoutIdRole).toInt();
    accept();
}

void TLaySel::btnDelClick()
{
    QListWidget* list = ActiveList();
    QListWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected()) {
        SayNothingSelected(this);
        return;
    }
    const int id = item->data(kLayoutIdRole).toInt();
    if (platform::MessageBox(this, QStringLiteral("Delete this layout? Are you sure?"), QStringLiteral("Delete Layout?"),
                             platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK)
        return;
    if (session_) {
        auto owned = session_->TakeOver(new tVorlaneTemplate(session_));
        owned->id = id;
        if (owned->Delete()) {
            delete item;
            // The other tab still lists it: it is filled anew when it is shown.
            (list == Layouts ? AllLayouts : Layouts)->clear();
            return;
        }
    }
    platform::MessageBox(this, QStringLiteral("Error deleting template from database"), QStringLiteral("Error"),
                         platform::MB_OK | platform::MB_ICONWARNING);
}

void TLaySel::btnCustomSizeClick()
{
    TfrmCustom dialog(this);
    dialog.PageWidthValue = PageWidth;
    dialog.PageHeightValue = PageHeight;
    if (dialog.exec() != mrOk)
        return;
    PageWidth = dialog.PageWidthValue;
    PageHeight = dialog.PageHeightValue;
    lblCap->setText(QStringLiteral("Custom Size"));
    ShowSize();
}
