/*
 * Lays a frame over its parent widget and shows or hides it as the latest call to
 * ShowSelectionState or ShowNotSupported says. Both share one label, and an empty text hides even
 * a selection notice, so ShowNotSupported belongs after ShowSelectionState(1, ...).
 */
#include "editor/designer/toolpanel/SelectionNotice.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

tSelectionNotice::tSelectionNotice(QWidget* covered) : QFrame(covered)
{
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    layout->addWidget(label_);
    // A child gets no event when its parent resizes, hence the filter.
    covered->installEventFilter(this);
    setGeometry(covered->rect());
    ShowSelectionState(0, 0);
}

void tSelectionNotice::ShowSelectionState(int state, int count)
{
    if (state == 1) {
        hide();
        return;
    }
    label_->setText(state == 0 ? QStringLiteral("No item has been selected.")
                               : QString::number(count) + QStringLiteral(" objects are selected."));
    setGeometry(parentWidget()->rect());
    // Siblings created after the notice would otherwise lie above it.
    raise();
    show();
}

void tSelectionNotice::ShowNotSupported(const QString& text)
{
    if (text.isEmpty()) {
        hide();
        return;
    }
    label_->setText(text);
    setGeometry(parentWidget()->rect());
    raise();
    show();
}

QString tSelectionNotice::Text() const
{
    // Hidden ancestors don't matter here, only whether the notice itself is hidden.
    return isVisibleTo(parentWidget()) ? label_->text() : QString();
}

bool tSelectionNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QFrame::eventFilter(watched, event);
}
