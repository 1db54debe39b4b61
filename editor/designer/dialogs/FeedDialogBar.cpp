#include "editor/designer/dialogs/FeedDialogBar.h"

#include "core/controls/dialogs/DialogButtons.h"
#include "core/controls/forms/GradientPanel.h"
#include "core/controls/forms/classVorlaneForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

QComboBox* MakeFeedSourceList(QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QStringLiteral("cboSource"));
    list->addItem(QStringLiteral("RSS 2.0 Feed"));
    list->setCurrentIndex(0);
    return list;
}

tFeedDialogBar MakeFeedDialogBar(TVorlaneForm* form, std::function<void()> onOk, std::function<void()> onConfig)
{
    tFeedDialogBar made;
    auto* bar = new TGradientPanel(form->Body());
    bar->setFixedHeight(38);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 4, 8, 4);
    made.bar = bar;
    made.config = new QPushButton(QStringLiteral("&RSS Feed Configuration..."), bar);
    made.config->setObjectName(QStringLiteral("btnConfig"));
    made.config->setAutoDefault(false);
    QObject::connect(made.config, &QPushButton::clicked, form, [onConfig = std::move(onConfig)] { onConfig(); });
    layout->addWidget(made.config);
    layout->addStretch(1);
    const tOkCancelButtons okCancel = AddOkCancelButtons(layout, bar, form, std::move(onOk), mrCancel);
    made.ok = okCancel.ok;
    made.ok->setObjectName(QStringLiteral("btnOK"));
    made.cancel = okCancel.cancel;
    made.cancel->setObjectName(QStringLiteral("btnCancel"));
    return made;
}
