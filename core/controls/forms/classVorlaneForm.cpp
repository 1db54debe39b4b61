#include "core/controls/forms/classVorlaneForm.h"

#include "core/controls/forms/DialogPlacement.h"
#include "core/controls/forms/ProgramMinimise.h"
#include "core/controls/forms/VorlaneButton.h"
#include "core/controls/forms/frameVorlaneHeader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

TVorlaneForm::TVorlaneForm(QWidget* owner)
    : QDialog(owner), header_(new TframeVorlane(this, 0)), body_(new QWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(body_, 1);
    header_->show();
}

TVorlaneForm::~TVorlaneForm() = default;

void TVorlaneForm::SetHeaderStyle(int style)
{
    header_->setVisible(style != 2);
    if (style != 2) {
        headerStyle_ = style;
        header_->SetStyle(style);
    }
}

void TVorlaneForm::SetHeaderCaption(const QString& text)
{
    headerCaption_ = text;
    header_->SetCaption(text);
}

void TVorlaneForm::setVisible(bool visible)
{
    if (visible && !shownOnce_) {
        shownOnce_ = true;
        // Designed maximised and centred: the size it comes back to when restored is the designed
        // size, centred in the work area of its screen.
        if ((windowState() & Qt::WindowMaximized) && (position_ == poScreenCenter || position_ == poMainFormCenter)) {
            QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
            if (s) {
                const QRect work = s->availableGeometry();
                const QSize size = this->size();
                const QRect normal(work.left() + (work.width() >> 1) - (size.width() >> 1),
                                   work.top() + (work.height() >> 1) - (size.height() >> 1), size.width(), size.height());
                restoreBounds_ = normal;
            }
            position_ = poDesigned;
        }
    }
    // Every time it opens, as a form placed by its position does.
    if (visible && !isVisible())
        PlaceDialog(this, position_);
    QDialog::setVisible(visible);
}

void TVorlaneForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    if ((old & Qt::WindowMaximized) && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
        && restoreBounds_.isValid()) {
        setGeometry(restoreBounds_);
        restoreBounds_ = QRect();
    }
    // A dialog is never minimised alone: the whole program goes down with it, and comes back
    // with it.
    if ((windowState() & Qt::WindowMinimized) && !(old & Qt::WindowMinimized))
        MinimiseProgram(this, old);
}

void TVorlaneForm::SetCancelButton(QAbstractButton* button)
{
    cancelButton_ = button;
}

QAbstractButton* TVorlaneForm::CancelButton() const
{
    return cancelButton_;
}

void TVorlaneForm::keyPressEvent(QKeyEvent* event)
{
    if (TVorlaneButton::DialogKey(this, event))
        return;
    // Escape closes a form only through its Cancel button, as the forms were designed: the
    // button's own handler decides the result, and a form without one stays open.
    if (event->key() == Qt::Key_Escape) {
        const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        if (plain && cancelButton_ && cancelButton_->isVisible() && cancelButton_->isEnabled())
            cancelButton_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
