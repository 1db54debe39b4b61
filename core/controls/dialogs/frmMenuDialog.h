#pragma once
#include <QDialog>

class QLabel;
class QWidget;
class TVorlaneButton;

// The programs' own borderless message box: a heading, a message and up to four answers.
class TfrmQuestionDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQuestionDialog(QWidget* owner = nullptr);

    // Caption as the window's caption and the heading; buttons 4 to 1 from left to right, a
    // button with an empty caption hidden.
    void Setup(const QString& caption, const QString& message, const QString& button4, const QString& button3,
               const QString& button2, const QString& button1);

    // The Tag of the button pressed, -1 while none was.
    int Answer() const { return answer_; }
    // Whether Enter closed it (with no answer).
    bool ClosedByEnter() const { return closedByEnter_; }
    TVorlaneButton* Button(int tag) const;
    QLabel* lblCaptionDlg() const { return caption_; }
    QLabel* lblMessage() const { return message_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int answer_ = -1;
    bool closedByEnter_ = false;
    QLabel* top_;
    QLabel* caption_;
    QLabel* message_;
    TVorlaneButton* buttons_[4];  // dlgBtn1 to dlgBtn4; owned by the form
};

// The Tag of the button pressed (1 to 4, button 1 rightmost) or -1.
int ShowQuestionDialog(const QString& caption, const QString& message, const QString& button4,
                       const QString& button3, const QString& button2, const QString& button1);
// Only the rightmost button.
void ShowMessageDialog(const QString& caption, const QString& message, const QString& buttonCaption);
// 2 for the first answer, 1 for the second, -1 otherwise.
int AskQuestion(const QString& caption, const QString& message, const QString& firstAnswer, const QString& secondAnswer);

// Lets a borderless dialog be dragged by a left press on the given widgets.
void MoveWindowOnPress(QWidget* window, QMouseEvent* event);
