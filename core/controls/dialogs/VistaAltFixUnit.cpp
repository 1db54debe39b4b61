#include "core/controls/dialogs/VistaAltFixUnit.h"

#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

struct TaskButton {
    int id;
    const char* text;
};

// The common buttons of a button set, in the order a task dialog places them.
QList<TaskButton> ButtonsOf(unsigned buttons)
{
    using namespace platform;
    switch (buttons) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDOK, "OK"}, {IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDCLOSE, "Close"}};  // OK alone, and the sets 6 and 7
    }
}

// The box's icon by the style word.
QStyle::StandardPixmap IconOf(unsigned type)
{
    using namespace platform;
    switch (type & 0x70) {
    case MB_ICONHAND: return QStyle::SP_MessageBoxCritical;
    // A warning is not an error: the red icon would tell the person that something failed.
    case MB_ICONWARNING: return QStyle::SP_MessageBoxWarning;
    // A box that asks something shows that it asks: the information icon would read as a notice
    // that needs no thought before "OK".
    case MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

}  // namespace

TTaskDialog::TTaskDialog(QWidget* owner, const QString& text, const QString& caption, unsigned type)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    using namespace platform;
    setObjectName(QStringLiteral("TaskDialog"));
    setWindowTitle(caption);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The white upper part: the icon, the main instruction and the content.
    auto* upper = new QWidget(this);
    upper->setObjectName(QStringLiteral("TaskDialogUpper"));
    upper->setAutoFillBackground(true);
    QPalette white = upper->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    upper->setPalette(white);
    auto* upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(12, 12, 16, 16);
    upperLayout->setSpacing(10);
    Icon = new QLabel(upper);
    Icon->setObjectName(QStringLiteral("Icon"));
    Icon->setPixmap(style()->standardIcon(IconOf(type)).pixmap(32, 32));
    Icon->setFixedSize(32, 32);
    upperLayout->addWidget(Icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    MainInstruction = new QLabel(caption, upper);
    MainInstruction->setObjectName(QStringLiteral("MainInstruction"));
    QFont large = font();
    large.setPointSizeF(font().pointSizeF() * 4.0 / 3.0);
    MainInstruction->setFont(large);
    QPalette blue = MainInstruction->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 51, 153));
    MainInstruction->setPalette(blue);
    MainInstruction->setWordWrap(true);
    MainInstruction->setTextFormat(Qt::PlainText);
    texts->addWidget(MainInstruction);
    Content = new QLabel(text, upper);
    Content->setObjectName(QStringLiteral("Content"));
    Content->setWordWrap(true);
    Content->setTextFormat(Qt::PlainText);
    Content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(Content);
    texts->addStretch(1);
    upperLayout->addLayout(texts, 1);
    layout->addWidget(upper, 1);

    // The grey strip of buttons, right-aligned.
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("TaskDialogButtons"));
    strip->setAutoFillBackground(true);
    QPalette grey = strip->palette();
    grey.setColor(QPalette::Window, QColor(240, 240, 240));
    strip->setPalette(grey);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(12, 10, 12, 10);
    stripLayout->setSpacing(8);
    stripLayout->addStretch(1);
    for (const TaskButton& b : ButtonsOf(type & 7)) {
        auto* button = new QPushButton(QApplication::translate("TaskDialog", b.text), strip);
        button->setObjectName(QStringLiteral("Button") + QString::number(b.id));
        button->setMinimumWidth(75);
        const int id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] {
            answer_ = id;
            done(id);
        });
        stripLayout->addWidget(button);
        Buttons << button;
        if (b.id == IDCANCEL || (b.id == IDCLOSE && cancelAnswer_ == 0))
            cancelAnswer_ = b.id;
    }
    if (!Buttons.isEmpty()) {
        Buttons.first()->setDefault(true);
        Buttons.first()->setFocus();
    }
    layout->addWidget(strip);
    // As wide as a task dialog's content; the text wraps inside it.
    setMinimumWidth(360);
    Content->setMaximumWidth(520);
    MainInstruction->setMaximumWidth(520);
}

void TTaskDialog::reject()
{
    // Escape and the window's close are the Cancel (or Close) button; a Yes-No question must be
    // answered.
    if (cancelAnswer_ == 0)
        return;
    answer_ = cancelAnswer_;
    done(cancelAnswer_);
}

int TaskDialogMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    using namespace platform;
    const unsigned buttons = type & 7;
    TTaskDialog dialog(owner, text, caption, type);
    dialog.exec();
    const int answer = dialog.Answer();
    if (buttons == MB_ABORTRETRYIGNORE)
        return answer == IDCANCEL ? IDIGNORE : answer;
    if (buttons >= 6)
        return 0;
    return answer;
}

void InstallVistaAltFix()
{
    platform::SetMessageBoxPresenter(&TaskDialogMessageBox);
}
