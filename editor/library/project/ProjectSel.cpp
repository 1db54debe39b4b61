/*
 * Lets the user pick a project in a modal dialog and hands the caller a newly loaded object.
 * Execute clears the previous state and opens the dialog; the list is filled and the window sized
 * on the way to becoming visible; accepting a row stores its id, which Execute loads after the
 * dialog closes. The fetched project list also serves as the sign that filling is done, so it has
 * to be dropped between runs.
 */
#include "editor/library/project/ProjectSel.h"

#include "core/model/records/VorlaneProject.h"
#include "platform/gui/KeptPlace.h"
#include "platform/gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// In pixels. The work area limit is applied after this minimum, so on a very low screen the window
// can end up smaller than 300.
constexpr int kSmallestClientHeight = 300;
constexpr int kWorkAreaMargin = 60;

}  // namespace

TProjectSelector::TProjectSelector(QWidget* owner)
    : TVorlaneForm(owner),
      prompt_(new QLabel(QStringLiteral("Please select the project you wish to work on:"), Body())),
      list_(new QListWidget(Body())),
      ok_(new QPushButton(QStringLiteral("&Ok"), Body())),
      close_(new QPushButton(QStringLiteral("&Close"), Body()))
{
    setWindowTitle(QStringLiteral("Project Selector"));
    SetPosition(poScreenCenter);
    setMinimumSize(580, 220);
    list_->setObjectName(QStringLiteral("lstProjects"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    ok_->setObjectName(QStringLiteral("btnOk"));
    ok_->setDefault(true);
    close_->setObjectName(QStringLiteral("btnClose"));

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(prompt_);
    layout->addWidget(list_, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(ok_);
    bar->addWidget(close_);
    layout->addLayout(bar);

    // The button and a double click share Choose, and with it the test for a selected row.
    connect(ok_, &QPushButton::clicked, this, &TProjectSelector::Choose);
    connect(list_, &QListWidget::itemDoubleClicked, this, &TProjectSelector::Choose);
    connect(close_, &QPushButton::clicked, this, [this] { done(mrCancel); });
    SetCancelButton(close_);
    resize(580, 220);
}

TProjectSelector::~TProjectSelector() = default;

// Returns null when the dialog is cancelled, when there is no session or when the chosen project
// fails to load.
std::unique_ptr<tVorlaneProject> TProjectSelector::Execute(tVorlaneSession* session)
{
    SetHeaderCaption(QStringLiteral("Project Selector"));
    session_ = session;
    // A list left over here would keep setVisible from filling the dialog again.
    projects_.reset();
    chosenId_ = 0;
    std::unique_ptr<tVorlaneProject> project;
    if (ShowModal() == mrOk && session_) {
        // Loaded afresh: another program may have changed or deleted it meanwhile.
        project = session_->TakeOver(new tVorlaneProject(session_));
        if (!project->Load(chosenId_))
            project.reset();
    }
    projects_.reset();
    list_->clear();
    return project;
}

void TProjectSelector::setVisible(bool visible)
{
    // Filled and sized as it is shown (once per Execute), before the window appears, so that it
    // comes up at its final size.
    if (visible && !isVisible() && !projects_)
        FillAndSize();
    TVorlaneForm::setVisible(visible);
}

void TProjectSelector::FillAndSize()
{
    list_->clear();
    if (session_) {
        if (tVorlaneProjectList* list = session_->GetProjectList())
            projects_ = session_->TakeOver(list);
    }
    // With no session or no list from it, an empty one stands in, so the code below needs no null
    // test and setVisible sees the filling as done.
    if (!projects_)
        projects_ = std::make_unique<tVorlaneProjectList>(nullptr);
    for (int i = 0; i < projects_->Count(); ++i) {
        const tVorlaneProject* p = projects_->GetItem(i);
        auto* item = new QListWidgetItem(p->name, list_);  // owned by the list
        item->setData(Qt::UserRole, p->id);
    }

    // Room for every project and one more, within the screen's work area.
    const int itemHeight = list_->count() > 0 ? list_->sizeHintForRow(0) : list_->fontMetrics().height();
    // Height minus viewport is what surrounds the rows. With a height of 220, a viewport of 120
    // and 20 projects of 18 pixels, this gives 220 + 21 * 18 - 120 = 478.
    int clientHeight = height() + (projects_->Count() + 1) * itemHeight - list_->viewport()->height();
    clientHeight = std::max(clientHeight, kSmallestClientHeight);
    // The window's own frame counts in its height; the window is made now to learn it where it can.
    create();
    const QMargins margins = platform::ExpectedFrame(this);
    const int frame = margins.top() + margins.bottom();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // With a work area 768 high and a frame of 30, a client height of 700 is cut to 768 - 60 - 30
    // = 678.
    if (clientHeight + frame >= work.height() - kWorkAreaMargin)
        clientHeight = work.height() - kWorkAreaMargin - frame;
    resize(width(), clientHeight);
    // Centred after the resize, since the position depends on the final height.
    platform::CentreWhole(this, work);
}

void TProjectSelector::Choose()
{
    // A row can be current without being selected; then nothing happens and the dialog stays open.
    QListWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected())
        return;
    // Stored before done, because Execute reads it once the modal loop has ended.
    chosenId_ = item->data(Qt::UserRole).toInt();
    done(mrOk);
}
