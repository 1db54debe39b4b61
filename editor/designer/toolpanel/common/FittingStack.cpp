#include "editor/designer/toolpanel/common/FittingStack.h"

#include <QEvent>
#include <QMargins>
#include <QResizeEvent>
#include <QSizePolicy>

#include <algorithm>

tFittingStack::tFittingStack(QWidget* parent) : QStackedWidget(parent)
{
    connect(this, &QStackedWidget::currentChanged, this, [this] { FitToCurrent(); });
    connect(this, &QStackedWidget::widgetRemoved, this, [this] { FitToCurrent(); });
}

void tFittingStack::FitToCurrent()
{
    // The minimum size of a stacked layout counts every page whose height is not ignored.
    for (int i = 0; i < count(); ++i) {
        QWidget* page = widget(i);
        QSizePolicy policy = page->sizePolicy();
        policy.setVerticalPolicy(page == currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        page->setSizePolicy(policy);
    }
    updateGeometry();
}

QSize tFittingStack::sizeHint() const
{
    const QWidget* page = currentWidget();
    if (!page)
        return QStackedWidget::sizeHint();
    const QMargins m = contentsMargins();
    QSize hint = page->sizeHint();
    // A page whose height follows its width (wrapped labels) asks for the height at the width it
    // has, once it has one.
    if (page->hasHeightForWidth() && width() > 0)
        hint.setHeight(std::max(page->heightForWidth(width() - m.left() - m.right()), page->minimumSizeHint().height()));
    return hint + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize tFittingStack::minimumSizeHint() const
{
    const QWidget* page = currentWidget();
    if (!page)
        return QStackedWidget::minimumSizeHint();
    const QMargins m = contentsMargins();
    return page->minimumSizeHint().expandedTo(QSize(0, 0)) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

bool tFittingStack::hasHeightForWidth() const
{
    // Never: a layout holding a widget that has one asks the widget's own layout, and the stacked
    // layout answers with its tallest page, shown or not. sizeHint() follows the width instead.
    return false;
}

int tFittingStack::heightForWidth(int) const
{
    return -1;
}

bool tFittingStack::event(QEvent* event)
{
    const int before = width();
    const bool done = QStackedWidget::event(event);
    // The hint follows the width: a new width is a new hint.
    if (event->type() == QEvent::Resize && static_cast<QResizeEvent*>(event)->oldSize().width() != before)
        updateGeometry();
    return done;
}
