/*
 * Edits a time in milliseconds as masked text with hours, minutes, seconds and thousandths. The
 * line edit's text is the only place the value is held: Time parses it, and SetTime limits a
 * value, formats it and writes it back. The buttons, the up and down keys and the wheel all end in
 * Step, which changes one digit of the text and sends the result through the same limits. Text
 * typed by hand is limited and normalised only when editing finishes or the focus leaves, while
 * OnChange follows each change of the text.
 */
#include "editor/designer/controls/TimeSpinEdit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <tuple>

namespace {

constexpr int kSpinHeight = 21;
constexpr int kSpinButtonWidth = 15;
constexpr int kSpinButtonMargin = 2;

// Pads with zeros, so 7 becomes "007" at width 3. TextValue and Step find digits by position and
// depend on these fixed widths.
QString TimeField(int64_t value, int width)
{
    return QString::number(value).left(width).rightJustified(width, u'0');
}

bool IsTimeSeparator(QChar c)
{
    return c == u':' || c == u'.';
}

}  // namespace

TTimeSpinEdit::TTimeSpinEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Every position an optional digit ("0" in a Qt mask; "9" would make each one required, and a
    // cleared digit would then keep the edit from ever finishing), the separators kept; empty
    // positions read as "0".
    edit_->setInputMask(QStringLiteral("00:00:00.000"));
    edit_->setText(FormatTime(0));
    edit_->installEventFilter(this);
    QFont font = edit_->font();
    font.setPointSize(8);
    edit_->setFont(font);
    for (auto [button, arrow, tag] : {std::tuple{up_, Qt::UpArrow, 1}, std::tuple{down_, Qt::DownArrow, -1}}) {
        button->setArrowType(arrow);
        button->setAutoRaise(true);
        // A click must not take the focus from the edit, or Step would lose the caret's digit and
        // fall back to the tenths.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(7, 4));
        connect(button, &QToolButton::clicked, this, [this, tag = tag] { Step(tag); });
    }
    // The buttons lie over the edit's right end.
    edit_->lower();
    connect(edit_, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
    connect(edit_, &QLineEdit::editingFinished, this, [this] { SetTime(Time()); });
    LayoutParts();
}

QString TTimeSpinEdit::FormatTime(int32_t value)
{
    const int64_t v = value;
    return TimeField(v / 3600000, 2) + u':' + TimeField((v / 60000) % 60, 2) + u':' + TimeField((v / 1000) % 60, 2) + u'.' +
           TimeField(v % 1000, 3);
}

// Reads fields at fixed positions and takes a missing or unreadable one as 0. Fields are not range
// checked: "00:75:00.000" gives 4500000, which FormatTime shows as "01:15:00.000".
int64_t TTimeSpinEdit::TextValue(const QString& text)
{
    const int64_t hours = text.mid(0, 2).toLongLong();
    const int64_t minutes = text.mid(3, 2).toLongLong();
    const int64_t seconds = text.mid(6, 2).toLongLong();
    const int64_t millis = text.mid(9, 3).toLongLong();
    return hours * 3600000 + minutes * 60000 + seconds * 1000 + millis;
}

// Works like a mechanical counter, with a highest digit for each position. Stepping up the last
// seconds digit of "00:00:59.000", where the limits are 5 and 9, turns the 9 and then the 5 to 0,
// skips the colon and ends at "00:01:00.000". A carry or borrow past the first digit is dropped,
// leaving the digits wrapped.
QString TTimeSpinEdit::StepText(QString text, int index, int tag)
{
    const QString limits = QString::fromLatin1(kDigitLimits);
    while (index >= 0 && index < text.size()) {
        const QChar c = text[index];
        if (IsTimeSeparator(c)) {
            --index;
            continue;
        }
        if (!c.isDigit() || index >= limits.size())
            break;
        const QChar limit = limits[index];
        const int digit = c.unicode() + tag;
        if (digit < u'0') {
            text[index] = limit;
            --index;  // borrow
        } else if (digit > limit.unicode()) {
            text[index] = u'0';
            --index;  // carry
        } else {
            text[index] = QChar(digit);
            break;
        }
    }
    return text;
}

int32_t TTimeSpinEdit::Time() const
{
    const int64_t v = TextValue(TimeString());
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void TTimeSpinEdit::SetTime(int32_t value)
{
    if (value < MinValue)
        value = MinValue;
    // A negative MaxValue means no upper limit. It is applied after MinValue, so it wins if the
    // two conflict.
    if (MaxValue >= 0 && value > MaxValue)
        value = MaxValue;
    const QString text = FormatTime(value);
    // Setting the same text again is no change; a new one reaches OnChange through the edit.
    if (edit_->displayText() != text)
        edit_->setText(text);
}

// Uses displayText because text() leaves out the mask's blanks, which would shift later digits to
// other positions.
QString TTimeSpinEdit::TimeString() const
{
    QString text = edit_->displayText();
    for (QChar& c : text)
        if (!c.isDigit() && !IsTimeSeparator(c))
            c = u'0';
    return text;
}

void TTimeSpinEdit::SetTimeString(const QString& text)
{
    SetTime(int32_t(std::clamp<int64_t>(TextValue(text), INT32_MIN, INT32_MAX)));
}

void TTimeSpinEdit::Step(int tag)
{
    const QString s = TimeString();
    // The digit right of the caret (a selected digit is the caret's place), or the tenths of a
    // second when the edit is not being typed in.
    int index = s.size() - 3;
    if (edit_->hasFocus())
        index = edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
    // A caret on a separator or behind the last digit selects nothing to step.
    if (index < 0 || index >= s.size() || !s[index].isDigit())
        return;
    SetTimeString(StepText(s, index, tag));
    // Setting new text moves the caret to the end; selecting the digit again lets repeated steps
    // act on the same place.
    edit_->setSelection(index, 1);
}

void TTimeSpinEdit::LayoutParts()
{
    const int w = width();
    // This resize can re-enter through resizeEvent; the height check ends that, because the second
    // pass finds the fixed height.
    if (height() != kSpinHeight)
        resize(w, kSpinHeight);
    const int left = w - kSpinButtonWidth - kSpinButtonMargin;
    edit_->setGeometry(0, 0, w, kSpinHeight);
    // Gives 9: the upper button covers rows 2 to 10 and the lower one rows 10 to 18, sharing one
    // row.
    const int b = kSpinHeight / 2 - 1;
    up_->setGeometry(left, kSpinButtonMargin, kSpinButtonWidth, b);
    down_->setGeometry(left, kSpinButtonMargin + b - 1, kSpinButtonWidth, b);
    up_->raise();
    down_->raise();
}

void TTimeSpinEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutParts();
}

// Makes one step per event, however large the turn. A delta between -120 and 120 is not added up
// but left to the default handling.
bool TTimeSpinEdit::Wheel(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta >= 120)
        up_->click();
    else if (delta <= -120)
        down_->click();
    else
        return false;
    return true;
}

void TTimeSpinEdit::wheelEvent(QWheelEvent* event)
{
    if (Wheel(event))
        event->accept();
    else
        QWidget::wheelEvent(event);
}

bool TTimeSpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                (key == Qt::Key_Up ? up_ : down_)->click();
                // Consumes the key, so the line edit does not handle it as well.
                return true;
            }
        } else if (event->type() == QEvent::Wheel) {
            if (Wheel(static_cast<QWheelEvent*>(event)))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the edit re-formats it, whatever was typed or cleared.
            SetTime(Time());
        }
    }
    return QWidget::eventFilter(watched, event);
}
