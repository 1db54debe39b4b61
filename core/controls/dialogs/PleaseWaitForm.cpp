/*
 * Shows a message during a long job, above either a gradient strip for work of unknown length or a
 * progress bar for counted work. A caller shows the form, switches between the two with
 * SetProgressMax or SetProgress, and ends with CloseDialog. Until that sets tag_ to 1, closeEvent
 * and done refuse to close the form.
 */
#include "core/controls/dialogs/PleaseWaitForm.h"

#include "core/controls/forms/GradientPanel.h"
#include "core/controls/forms/WindowsWaitingGradient.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace platform;

TfrmPleaseWait::TfrmPleaseWait(QWidget* owner)
    : TVorlaneForm(owner),
      panel_(new TGradientPanel(Body())),
      message_(new QLabel(panel_)),
      waitingPanel_(new QWidget(Body())),
      waiting_(new TWindowsWaitingGradient(waitingPanel_)),
      progress_(new QProgressBar(Body()))
{
    setWindowTitle(QStringLiteral("Please Wait..."));
    SetPosition(poMainFormCenter);
    // CustomizeWindowHint with only the title hint leaves out the close button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    resize(526, 116 + 50);

    panel_->SetColor2(clBtnShadow);
    auto* panelLayout = new QVBoxLayout(panel_);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setAttribute(Qt::WA_TranslucentBackground);
    panelLayout->addWidget(message_);

    waitingPanel_->setFixedHeight(17);
    QPalette black = waitingPanel_->palette();
    black.setColor(QPalette::Window, Qt::black);
    waitingPanel_->setPalette(black);
    waitingPanel_->setAutoFillBackground(true);
    auto* waitingLayout = new QVBoxLayout(waitingPanel_);
    waitingLayout->setContentsMargins(2, 2, 2, 2);
    waitingLayout->addWidget(waiting_);
    waiting_->SetStartColor(clBlack);
    waiting_->SetEndColor(clRed);
    waiting_->SetDirection(true);

    progress_->setFixedHeight(17);
    progress_->setTextVisible(false);

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the panel stretches, so it gains the height of whichever strip is hidden.
    layout->addWidget(panel_, 1);
    layout->addWidget(waitingPanel_);
    layout->addWidget(progress_);

    SetHeaderCaption(QStringLiteral("Working..."));
    SetHeaderStyle(0);
}

void TfrmPleaseWait::showEvent(QShowEvent* event)
{
    TVorlaneForm::showEvent(event);
    waiting_->SetActive(true);
    // Each show hides the bar again, so progress calls belong after the form is shown.
    progress_->hide();
    // A new QProgressBar stands at -1; from there a first step of 5 would give 4.
    progress_->setValue(0);
}

void TfrmPleaseWait::SetMessage(const QString& text)
{
    message_->setText(text);
}

// A position outside the bar's range is taken to the nearest end, as a progress bar's position
// always is: a count that overshoots shows a full bar, not the last position it had.
void TfrmPleaseWait::SetBarRange(int maximum, int position)
{
    progress_->setMaximum(maximum);
    progress_->setValue(std::clamp(position, progress_->minimum(), progress_->maximum()));
}

void TfrmPleaseWait::SetProgressMax(int maximum)
{
    progress_->setVisible(maximum > 0);
    // The old value is read before the maximum changes, because setMaximum resets a bar whose
    // value no longer fits: 150 of 200 with a new maximum of 100 becomes 100, a full bar.
    if (maximum > 0)
        SetBarRange(maximum, progress_->value());
    waitingPanel_->setVisible(maximum == 0);
    message_->repaint();
}

void TfrmPleaseWait::SetProgress(int position, int maximum)
{
    SetBarRange(maximum, position);
    progress_->show();
    waitingPanel_->hide();
    // Lets the bar repaint while the caller is busy; other pending events are handled here too, so
    // the caller's own handlers may run inside this call.
    QApplication::processEvents();
}

void TfrmPleaseWait::StepProgress(int delta)
{
    // At 95 of 100, a step of 10 stops at 100.
    SetBarRange(progress_->maximum(), progress_->value() + delta);
}

void TfrmPleaseWait::CloseDialog()
{
    // Set before close(), which delivers the close event before it returns.
    tag_ = 1;
    close();
}

void TfrmPleaseWait::done(int result)
{
    // Escape and the like end a dialog through here: refused as any other close request.
    if (tag_ != 1)
        return;
    TVorlaneForm::done(result);
}

void TfrmPleaseWait::closeEvent(QCloseEvent* event)
{
    if (tag_ != 1) {
        event->ignore();
        return;
    }
    TVorlaneForm::closeEvent(event);
}
