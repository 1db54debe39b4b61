/*
 * Builds the new-page dialog and runs it modally for each Execute() call. The constructor creates
 * the widgets and connects the signals; Execute() fills the widgets from its arguments, waits for
 * the user, and writes the arguments back only after OK. UpdateOk() decides whether OK can be
 * pressed, from the name field and from severalPages_, which Execute() therefore sets before it
 * touches the name.
 */
#include "scripteditor/newpages/NewPageSel.h"

#include "core/controls/dialogs/DialogButtons.h"
#include "editor/library/dialogs/PageTimeChoice.h"
#include "plugins/slidane/myTransitions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TNewPageSel::TNewPageSel(QWidget* owner) : TVorlaneForm(owner)
{
    setWindowTitle(QStringLiteral("New Page..."));
    SetHeaderCaption(QStringLiteral("New Page"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetPosition(poScreenCenter);

    lblPrompt = new QLabel(QStringLiteral("Please enter a name for this new page:"), Body());
    lblName = new QLabel(QStringLiteral("Name:"), Body());
    PName = new QLineEdit(Body());
    PName->setObjectName(QStringLiteral("PName"));
    lblName->setBuddy(PName);
    auto* timeLabel = new QLabel(QStringLiteral("Page Time:"), Body());
    cboTime = new QComboBox(Body());
    cboTime->setObjectName(QStringLiteral("cboTime"));
    PTime = new QSpinBox(Body());
    PTime->setObjectName(QStringLiteral("PTime"));
    PageTimeChoice::Setup(cboTime, PTime);
    timeLabel->setBuddy(cboTime);
    auto* transitionLabel = new QLabel(QStringLiteral("Transition:"), Body());
    TName = new QComboBox(Body());
    TName->setObjectName(QStringLiteral("TName"));
    transitionLabel->setBuddy(TName);
    btnTargets = new QPushButton(QStringLiteral("&Targets..."), Body());
    btnTargets->setObjectName(QStringLiteral("btnTargets"));

    auto* grid = new QGridLayout;
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(PName, 0, 1, 1, 2);
    grid->addWidget(timeLabel, 1, 0);
    grid->addWidget(cboTime, 1, 1);
    grid->addWidget(PTime, 1, 2);
    grid->addWidget(transitionLabel, 2, 0);
    grid->addWidget(TName, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* bar = new QHBoxLayout;
    bar->addWidget(btnTargets);
    bar->addStretch(1);
    const tOkCancelButtons buttons =
        AddOkCancelButtons(bar, Body(), this, [this] { accept(); }, QDialog::Rejected);
    btnOK = buttons.ok;
    btnCancel = buttons.cancel;

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(lblPrompt);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(bar);

    // UpdateOk() uses btnOK, so it is connected only once AddOkCancelButtons() has made the
    // buttons.
    connect(PName, &QLineEdit::textChanged, this, &TNewPageSel::UpdateOk);
    connect(cboTime, &QComboBox::currentIndexChanged, this, [this] { PageTimeChoice::UpdateEnabled(cboTime, PTime); });
    // "&Targets..." has no action: the targeting block passes through the dialog unchanged.
    resize(400, 230);
}

TNewPageSel::~TNewPageSel() = default;

void TNewPageSel::UpdateOk()
{
    btnOK->setEnabled(severalPages_ || !PName->text().trimmed().isEmpty());
}

bool TNewPageSel::Execute(const QString& projectGuid, QString& name, int& pageTime, int& transition,
                          tTargetingMasks& masks, bool severalPages)
{
    projectGuid_ = projectGuid;
    severalPages_ = severalPages;
    // For several pages the field is emptied and disabled; name itself is left alone here and
    // after OK.
    PName->setText(severalPages ? QString() : name);
    PName->selectAll();
    PName->setEnabled(!severalPages);
    lblName->setEnabled(!severalPages);
    PageTimeChoice::Show(cboTime, PTime, pageTime);
    TName->clear();
    TName->addItems(slidane::TransitionNames());
    TName->setCurrentIndex(0);
    // The dialog works on a copy, so a Cancel leaves the caller's masks as they were.
    masks_ = masks;
    // textChanged is sent only when the text differs: an empty name put into the empty field of a
    // new dialog changes nothing, and without this call OK would keep the state it was built with.
    UpdateOk();
    if (exec() != QDialog::Accepted)
        return false;
    masks = masks_;
    // The list index is the transition number, so the list has to keep the order of
    // slidane::TransitionNames().
    transition = TName->currentIndex();
    pageTime = PageTimeChoice::Chosen(cboTime, PTime);
    // The name goes back untrimmed: blanks count for nothing in UpdateOk(), but " x " is returned
    // with both its blanks.
    if (!severalPages)
        name = PName->text();
    return true;
}
