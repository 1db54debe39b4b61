#pragma once
#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// A message box in the task-dialog form: the caption is the window's title and again its main
// instruction, the text its content; below them a strip of the box's buttons.
class TTaskDialog : public QDialog {
    Q_OBJECT
public:
    // Buttons and icon by the style word of a message box (see TaskDialogMessageBox).
    TTaskDialog(QWidget* owner, const QString& text, const QString& caption, unsigned type);

    // The button pressed (IDOK, IDCANCEL, IDRETRY, IDYES, IDNO or IDCLOSE); the cancelling
    // button's when the box was closed otherwise, 0 before.
    int Answer() const { return answer_; }

    QLabel* Icon = nullptr;
    QLabel* MainInstruction = nullptr;
    QLabel* Content = nullptr;
    QList<QPushButton*> Buttons;  // in the order shown

protected:
    void reject() override;

private:
    int answer_ = 0;
    int cancelAnswer_ = 0;  // what Escape and the window's close give (0: they do nothing)
};

// The editors' message boxes in the task-dialog form. Buttons by the style word's button set:
// OK alone shows Close; OK-Cancel shows OK and Cancel; Abort-Retry-Ignore shows OK, Retry and
// Cancel (Cancel answering IDIGNORE); Yes-No-Cancel, Yes-No and Retry-Cancel keep their buttons;
// the sets 6 and 7 show Close and answer 0. The stop (hand) icon shows the error icon, the
// exclamation icon the warning icon, the question icon the question icon, every other style the
// information icon.
int TaskDialogMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type);

// Start-up of the message-box and Alt-key adaptations of the editors: every message box of the
// process is shown in the task-dialog form from now on (boxes answered by a test or written to
// VORLANE_MESSAGEBOX_FILE stay so). Qt repaints a form's controls itself when the keyboard cues
// toggle, so the Alt-key repaint needs nothing here.
void InstallVistaAltFix();
