/*
 * Builds a borderless question box from fixed-size child widgets and turns the pressed button into
 * a number from 1 to 4. ShowQuestionDialog creates the box, fills it through Setup and blocks in
 * exec until a button, Enter or another rejection ends it. A button stores its Tag before closing;
 * otherwise the answer stays -1. The outcome is then reported to WitnessMessageBox, and two thin
 * wrappers cover the one-button and two-button cases.
 */
#include "core/controls/dialogs/frmMenuDialog.h"

#include "core/controls/dialogs/DialogTopBar.h"
#include "core/controls/forms/VorlaneButton.h"
#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QWindow>

using namespace platform;

TfrmQuestionDialog::TfrmQuestionDialog(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    // The black dialog shows as a 3-pixel frame around the white inner widget: 3 + 530 + 3 = 536
    // wide and 3 + 232 + 3 = 238 high.
    setFixedSize(536, 238);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    auto* inner = new QWidget(this);
    inner->setGeometry(3, 3, 530, 232);
    QPalette white = inner->palette();
    white.setColor(QPalette::Window, Qt::white);
    inner->setPalette(white);
    inner->setAutoFillBackground(true);

    const tDialogTopBar topBar = MakeDialogTopBar(inner, 530, QString());
    top_ = topBar.picture;
    caption_ = topBar.title;

    message_ = new QLabel(inner);
    QFont body(QStringLiteral("Times New Roman"));
    body.setPixelSize(15);
    body.setBold(true);
    message_->setFont(body);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setGeometry(10, 61, 510, 116);

    auto* bar = new QWidget(inner);
    bar->setGeometry(0, 232 - 55, 530, 55);
    QPalette grey = bar->palette();
    grey.setColor(QPalette::Window, ToQColor(RGB(36, 34, 34)));
    bar->setPalette(grey);
    bar->setAutoFillBackground(true);

    // Each button is 128 wide with a 4-pixel gap to the next: 266 + 128 = 394, and the next starts
    // at 398.
    const int xs[4] = {398, 266, 134, 2};  // dlgBtn1 rightmost
    for (int i = 0; i < 4; ++i) {
        auto* b = new TVorlaneButton(bar);
        b->setObjectName(QStringLiteral("dlgBtn%1").arg(i + 1));
        b->setGeometry(xs[i], 4, 128, 48);
        b->SetBitmapResourceName(QStringLiteral("BTN_BLANK"));
        b->SetTag(i + 1);
        // The Tag is kept apart from the dialog's result, because done gets Accepted whichever
        // button was pressed.
        connect(b, &TVorlaneButton::clicked, this, [this, b] {
            answer_ = b->Tag();
            done(QDialog::Accepted);
        });
        buttons_[i] = b;
    }
    // These children cover most of the dialog and get the mouse press first, so dragging has to be
    // caught on them.
    for (QWidget* w : {inner, static_cast<QWidget*>(top_), static_cast<QWidget*>(caption_), static_cast<QWidget*>(message_)})
        w->installEventFilter(this);
}

void TfrmQuestionDialog::Setup(const QString& caption, const QString& message, const QString& button4,
                               const QString& button3, const QString& button2, const QString& button1)
{
    setWindowTitle(caption);
    caption_->setText(caption);
    caption_->adjustSize();
    message_->setText(message);
    // The parameters run from left to right, 4 to 1, while index i belongs to the button with Tag
    // i + 1.
    const QString texts[4] = {button1, button2, button3, button4};
    for (int i = 0; i < 4; ++i) {
        buttons_[i]->SetCaption(texts[i]);
        buttons_[i]->setVisible(!texts[i].isEmpty());
    }
}

TVorlaneButton* TfrmQuestionDialog::Button(int tag) const
{
    return tag >= 1 && tag <= 4 ? buttons_[tag - 1] : nullptr;
}

void TfrmQuestionDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter is taken by the form before any button sees it and answers nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Tells Enter apart from Escape, which QDialog also turns into a rejection with the answer
        // still -1.
        closedByEnter_ = true;
        done(QDialog::Rejected);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmQuestionDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        MoveWindowOnPress(this, static_cast<QMouseEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void MoveWindowOnPress(QWidget* window, QMouseEvent* event)
{
    // Without a title bar the dialog moves by dragging its body, through the window manager.
    if (event->button() == Qt::LeftButton && window->windowHandle())
        window->windowHandle()->startSystemMove();
}

int ShowQuestionDialog(const QString& caption, const QString& message, const QString& button4,
                       const QString& button3, const QString& button2, const QString& button1)
{
    TfrmQuestionDialog dialog(QApplication::activeWindow());
    dialog.Setup(caption, message, button4, button3, button2, button1);
    dialog.exec();
    const QString buttons[] = {button1, button2, button3, button4};
    const int answer = dialog.Answer();
    // Tag 2 gives buttons[1], the caption of button 2; -1 gives an empty string.
    QString answered = answer >= 1 && answer <= 4 ? buttons[answer - 1] : QString();
    // Enter closes the box without an answer for the caller; a box of one button, though, has
    // been answered by it, which the log says.
    if (answered.isEmpty() && dialog.ClosedByEnter()) {
        QStringList shown;
        for (const QString& b : buttons)
            if (!b.isEmpty())
                shown << b;
        if (shown.size() == 1)
            answered = shown.front();
    }
    platform::WitnessMessageBox(message, caption, answered);
    // The caller still gets -1 after Enter on a one-button box; only the reported text names the
    // button.
    return answer;
}

void ShowMessageDialog(const QString& caption, const QString& message, const QString& buttonCaption)
{
    ShowQuestionDialog(caption, message, QString(), QString(), QString(), buttonCaption);
}

int AskQuestion(const QString& caption, const QString& message, const QString& firstAnswer, const QString& secondAnswer)
{
    // The first answer becomes button 2, so it stands left of the second and returns 2.
    return ShowQuestionDialog(caption, message, QString(), QString(), firstAnswer, secondAnswer);
}
