#pragma once
// An edit for a duration or position in milliseconds, shown as "hh:mm:ss.zzz" with two small spin
// buttons at its right edge. The buttons, the up and down keys and the mouse wheel count the digit
// right of the caret (the tenths of a second without focus), carrying into and borrowing from the
// digits on its left.
#include <QWidget>

#include <cstdint>
#include <functional>

class QLineEdit;
class QToolButton;

class TTimeSpinEdit : public QWidget {
    Q_OBJECT
public:
    // The highest digit of each position of the text while counting.
    static constexpr const char* kDigitLimits = "99:59:59.999";

    explicit TTimeSpinEdit(QWidget* parent = nullptr);

    // The value in milliseconds; writing it clamps to the limits and re-formats the text.
    int32_t Time() const;
    void SetTime(int32_t value);
    int32_t Value() const { return Time(); }
    void SetValue(int32_t value) { SetTime(value); }
    // The edited text; any character other than a digit, ":" or "." reads as "0". A written text
    // must have the edit's shape ("hh:mm:ss.zzz").
    QString TimeString() const;
    void SetTimeString(const QString& text);
    // Values below MinValue are raised to it; a negative MaxValue means no maximum.
    int32_t MinValue = 0;
    int32_t MaxValue = -1;

    // Called with the control whenever the text changes, typed, counted or set by the program.
    std::function<void(QObject* sender)> OnChange;

    // Counts the digit as the buttons do: tag +1 up, -1 down.
    void Step(int tag);

    // The text "hh:mm:ss.zzz" of a value; each field cut to its first two (three) digits.
    static QString FormatTime(int32_t value);
    // The value of a text of that shape; fields are not limited (75 minutes count as 75). The
    // fields must be numbers.
    static int64_t TextValue(const QString& text);
    // The text after counting position (0-based index) by tag, with carry and borrow; a carry or
    // borrow out of the first digit is dropped.
    static QString StepText(QString text, int index, int tag);

    QLineEdit* Edit() const { return edit_; }
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutParts();
    bool Wheel(QWheelEvent* event);

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
};
