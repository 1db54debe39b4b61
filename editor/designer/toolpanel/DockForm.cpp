#include "editor/designer/toolpanel/DockForm.h"

#include "editor/designer/dialogs/DragDockVistaFix.h"
#include "editor/designer/toolpanel/ContentPanel.h"
#include "platform/gui/KeptPlace.h"
#include "platform/gui/WindowButtons.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMoveEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

tMyCustomDocForm::tMyCustomDocForm(QWidget* owner)
    // Above the designer, as the Toolbox is: a maximised designer would cover it otherwise.
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      place_(&platform::tKeptPlace::Of(this))
{
    // A window let go partly off the work area (below the screen, under a task bar) comes back
    // whole at once, not only at the next change of its size.
    place_->SetFitWhenLetGo(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(250);
    connect(settle_, &QTimer::timeout, this, [this] { MoveSettled(QCursor::pos()); });
}

tMyCustomDocForm::~tMyCustomDocForm() = default;

void tMyCustomDocForm::Adopt(tContentPanel* content)
{
    content_ = content;
    content->setParent(this);
    layout()->addWidget(content);
    content->show();
    setWindowTitle(content->Caption);
}

void tMyCustomDocForm::Release()
{
    if (content_)
        layout()->removeWidget(content_);
    content_ = nullptr;
    outline_.reset();
    hide();
    // The next panel to float here starts as a plain window, whatever this one was left as.
    setWindowState(Qt::WindowNoState);
}

void tMyCustomDocForm::PlaceClient(const QRect& rect)
{
    PlaceClient(rect, rect.topLeft());
}

void tMyCustomDocForm::PlaceClient(const QRect& rect, QPoint chosen)
{
    setFixedSize(std::max(rect.width(), 60), std::max(rect.height(), 20));
    // The client area at the corner, whether or not a window manager has framed the window yet.
    place_->Restore(QRect(rect.topLeft(), size()), chosen);
}

void tMyCustomDocForm::SetClientHeight(int height)
{
    const QSize size(width(), std::max(height, 20));
    if (size == this->size())
        return;
    setFixedSize(size);
}

void tMyCustomDocForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A close box and nothing more, whatever a window manager offers tool windows by default.
    platform::KeepOffMinimiseAndMaximise(this, true, false);
}

void tMyCustomDocForm::closeEvent(QCloseEvent* event)
{
    // Only hidden: the dock monitor brings the panel home.
    event->accept();
    outline_.reset();
}

void tMyCustomDocForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Only the user's moves (the window system's) can end in a dock, never the panel's own
    // placing of the window.
    const bool users = place_->LastMoveWasUsers();
    if (!users || !event->spontaneous() || !isVisible() || !DockTarget)
        return;
    const QRect target = DockTarget();
    if (target.contains(QCursor::pos())) {
        if (!outline_)
            outline_ = std::make_unique<TDragDockObjectEx_AlphaBlend>();
        outline_->DrawDragDockImage(target);
    } else {
        outline_.reset();
    }
    settle_->start();
}

void tMyCustomDocForm::MoveSettled(QPoint pointer)
{
    settle_->stop();
    outline_.reset();
    if (!content_ || !DockTarget || !OnDropOnTabs)
        return;
    if (DockTarget().contains(pointer))
        OnDropOnTabs(this);
}
