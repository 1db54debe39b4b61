#pragma once
#include "core/controls/forms/classVorlaneForm.h"

class QLabel;
class QProgressBar;
class TGradientPanel;
class TWindowsWaitingGradient;

// A stay-on-top "Please Wait..." box with a message and either a progress bar or a moving
// waiting bar. It closes only through CloseDialog.
class TfrmPleaseWait : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TfrmPleaseWait(QWidget* owner = nullptr);

    void SetMessage(const QString& text);
    void SetProgressMax(int maximum);
    void SetProgress(int position, int maximum);
    void StepProgress(int delta);
    void CloseDialog();

    int Tag() const { return tag_; }
    QLabel* lblMSG() const { return message_; }
    QWidget* WaitingPanel() const { return waitingPanel_; }
    TWindowsWaitingGradient* JvWaitingGradient1() const { return waiting_; }
    QProgressBar* pb() const { return progress_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetBarRange(int maximum, int position);

    int tag_ = 0;
    TGradientPanel* panel_;
    QLabel* message_;
    QWidget* waitingPanel_;
    TWindowsWaitingGradient* waiting_;
    QProgressBar* progress_;
};
