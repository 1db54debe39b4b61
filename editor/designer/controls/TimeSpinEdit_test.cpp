// The time spin edit: its texts, counting with carry and borrow, its limits, keys and wheel.
#include "editor/designer/controls/TimeSpinEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

TEST(TimeSpinEdit, ValuesShowAsTheirTextAndReadBack)
{
    const struct {
        int32_t value;
        const char* text;
        int32_t readBack;
    } cases[] = {
        {0, "00:00:00.000", 0},
        {1, "00:00:00.001", 1},
        {3600000, "01:00:00.000", 3600000},
        {3599999, "00:59:59.999", 3599999},
        {4500000, "01:15:00.000", 4500000},
        {359999999, "99:59:59.999", 359999999},
        // 100 hours or more show the first two digits of the hour count.
        {360000000, "10:00:00.000", 36000000},
        {596 * 3600000 + 5, "59:00:00.005", 59 * 3600000 + 5},
    };
    TTimeSpinEdit spin;
    for (const auto& c : cases) {
        spin.SetTime(c.value);
        EXPECT_EQ(spin.TimeString(), QString::fromLatin1(c.text)) << c.value;
        EXPECT_EQ(spin.Time(), c.readBack) << c.value;
        EXPECT_EQ(spin.Value(), c.readBack) << c.value;
    }
}

TEST(TimeSpinEdit, TextFieldsAreNotLimitedWhenRead)
{
    EXPECT_EQ(TTimeSpinEdit::TextValue(QStringLiteral("00:75:00.000")), 75 * 60000);
    EXPECT_EQ(TTimeSpinEdit::TextValue(QStringLiteral("00:00:99.999")), 99999);
    TTimeSpinEdit spin;
    spin.SetTimeString(QStringLiteral("00:75:00.000"));
    EXPECT_EQ(spin.TimeString(), QStringLiteral("01:15:00.000"));
}

TEST(TimeSpinEdit, CountingCarriesAndBorrowsBetweenFields)
{
    const struct {
        const char* before;
        int index;  // 0-based position of the counted digit
        int tag;
        const char* after;
    } cases[] = {
        {"00:00:59.950", 9, +1, "00:01:00.050"},  // tenths carry through seconds into minutes
        {"00:00:00.000", 9, -1, "99:59:59.900"},  // borrow through every field
        {"00:59:59.999", 11, +1, "01:00:00.000"},
        {"01:00:00.000", 11, -1, "00:59:59.999"},
        {"00:00:00.000", 4, +1, "00:01:00.000"},
        {"00:09:00.000", 4, +1, "00:10:00.000"},
        {"00:50:00.000", 3, +1, "01:00:00.000"},  // minutes tens digit runs to 5 only
        {"99:00:00.000", 1, +1, "00:00:00.000"},  // the carry out of the first digit is dropped
        {"09:00:00.000", 0, -1, "99:00:00.000"},  // and so is the borrow
        {"00:00:00.000", 2, +1, "00:00:00.000"},  // not a digit: the caller does nothing
    };
    for (const auto& c : cases) {
        const QString before = QString::fromLatin1(c.before);
        const QString stepped =
            before[c.index].isDigit() ? TTimeSpinEdit::StepText(before, c.index, c.tag) : before;
        EXPECT_EQ(stepped, QString::fromLatin1(c.after)) << c.before << " @" << c.index << " " << c.tag;
    }
}

TEST(TimeSpinEdit, ButtonsCountTheTenthsWithoutFocusAndKeepToTheLimits)
{
    const struct {
        int32_t min, max, start;
        QToolButton* (TTimeSpinEdit::*button)() const;
        int clicks;
        const char* after;
    } cases[] = {
        {0, -1, 59950, &TTimeSpinEdit::UpButton, 1, "00:01:00.050"},
        {0, -1, 0, &TTimeSpinEdit::DownButton, 1, "99:59:59.900"},
        {0, 60000, 59950, &TTimeSpinEdit::UpButton, 3, "00:01:00.000"},
        {0, 0, 0, &TTimeSpinEdit::UpButton, 1, "00:00:00.000"},
        {500, -1, 700, &TTimeSpinEdit::DownButton, 4, "00:00:00.500"},
    };
    for (const auto& c : cases) {
        TTimeSpinEdit spin;
        spin.MinValue = c.min;
        spin.MaxValue = c.max;
        spin.SetTime(c.start);
        for (int i = 0; i < c.clicks; ++i)
            (spin.*c.button)()->click();
        EXPECT_EQ(spin.TimeString(), QString::fromLatin1(c.after)) << c.start << " max " << c.max;
    }
}

TEST(TimeSpinEdit, WritingClampsToMinimumAndMaximum)
{
    TTimeSpinEdit spin;
    spin.MinValue = 1000;
    spin.MaxValue = 60000;
    spin.SetTime(10);
    EXPECT_EQ(spin.Time(), 1000);
    spin.SetTime(60001);
    EXPECT_EQ(spin.Time(), 60000);
    spin.MaxValue = -1;
    spin.SetTime(600000);
    EXPECT_EQ(spin.Time(), 600000);
}

class TimeSpinEditShown : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(200, 40);
        spin = new TTimeSpinEdit(&window);
        spin->setGeometry(10, 10, 120, 30);
        other = new QLineEdit(&window);
        other->setGeometry(10, 35, 50, 21);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The counting digit depends on where the keyboard focus is: start away from the edit.
        other->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 2000));
        spin->OnChange = [this](QObject* sender) {
            EXPECT_EQ(sender, spin);
            ++changes;
        };
    }
    void Wheel(QWidget* target, int delta)
    {
        const QPointF at(5, 5);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
    QWidget window;
    TTimeSpinEdit* spin = nullptr;
    QLineEdit* other = nullptr;
    int changes = 0;
};

TEST_F(TimeSpinEditShown, LaysOutTwoButtonsOverTheEditsRightEnd)
{
    EXPECT_EQ(spin->height(), 21);
    EXPECT_EQ(spin->Edit()->geometry(), QRect(0, 0, 120, 21));
    EXPECT_EQ(spin->UpButton()->geometry(), QRect(103, 2, 15, 9));
    EXPECT_EQ(spin->DownButton()->geometry(), QRect(103, 10, 15, 9));
}

TEST_F(TimeSpinEditShown, WheelAndArrowKeysCountTheDigitRightOfTheCaret)
{
    // Without focus a notch counts the tenths.
    spin->SetTime(0);
    Wheel(spin->Edit(), 120);
    EXPECT_EQ(spin->TimeString(), QStringLiteral("00:00:00.100"));
    Wheel(spin, -120);
    EXPECT_EQ(spin->TimeString(), QStringLiteral("00:00:00.000"));
    // Less than a notch does nothing.
    Wheel(spin->Edit(), 60);
    EXPECT_EQ(spin->TimeString(), QStringLiteral("00:00:00.000"));

    // With focus the digit right of the caret counts, and stays selected for the next step.
    spin->Edit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spin->Edit()->hasFocus(); }, 2000));
    spin->Edit()->setCursorPosition(4);
    Wheel(spin->Edit(), 120);
    EXPECT_EQ(spin->TimeString(), QStringLiteral("00:01:00.000"));
    EXPECT_EQ(spin->Edit()->selectionStart(), 4);
    EXPECT_EQ(spin->Edit()->selectedText(), QStringLiteral("1"));
    QTest::keyClick(spin->Edit(), Qt::Key_Up);
    EXPECT_EQ(spin->TimeString(), QStringLiteral("00:02:00.000"));
    QTest::keyClick(spin->Edit(), Qt::Key_Down);
    QTest::keyClick(spin->Edit(), Qt::Key_Down);
    // Below zero minutes the borrow runs through the hours.
    QTest::keyClick(spin->Edit(), Qt::Key_Down);
    EXPECT_EQ(spin->TimeString(), QStringLiteral("99:59:00.000"));
    // A caret after the last digit counts nothing.
    spin->Edit()->setCursorPosition(12);
    QTest::keyClick(spin->Edit(), Qt::Key_Up);
    EXPECT_EQ(spin->TimeString(), QStringLiteral("99:59:00.000"));
}

TEST_F(TimeSpinEditShown, TypedAndClearedDigitsAreNormalisedOnLeavingTheEdit)
{
    spin->Edit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spin->Edit()->hasFocus(); }, 2000));
    spin->Edit()->setCursorPosition(3);
    const int before = changes;
    QTest::keyClicks(spin->Edit(), QStringLiteral("75"));
    EXPECT_EQ(spin->TimeString(), QStringLiteral("00:75:00.000"));
    EXPECT_GE(changes, before + 2);  // each typed digit changes the text
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 2000));
    EXPECT_EQ(spin->TimeString(), QStringLiteral("01:15:00.000"));
    EXPECT_EQ(spin->Time(), 4500000);

    // A digit cleared (a blank in the edit) reads as 0 and shows as one after leaving.
    spin->Edit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spin->Edit()->hasFocus(); }, 2000));
    spin->Edit()->setCursorPosition(1);
    QTest::keyClick(spin->Edit(), Qt::Key_Delete);
    ASSERT_EQ(spin->Edit()->displayText().left(2), QStringLiteral("0 ")) << "the hour's second digit cleared";
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 2000));
    EXPECT_EQ(spin->Edit()->displayText(), QStringLiteral("00:15:00.000"));
    EXPECT_EQ(spin->Time(), 900000);
}

TEST_F(TimeSpinEditShown, EveryTextChangeReachesOnChange)
{
    spin->SetTime(0);
    changes = 0;
    spin->SetTime(1000);
    EXPECT_EQ(changes, 1);
    spin->SetTime(1000);  // the same text: no change
    EXPECT_EQ(changes, 1);
    spin->UpButton()->click();
    EXPECT_EQ(changes, 2);
}

}  // namespace
