/*
 * Checks the pattern formatter against fixed dates, first in the C locale with a table of
 * patterns, then with German and United States formats. Each table row is formatted for a morning
 * and an afternoon, so padding, the 12-hour clock and the reading of "mm" are tested from both
 * sides.
 */
#include "core/lang/DateTimeFormat.h"

#include <gtest/gtest.h>

using namespace lang;

TEST(DateTimeFormat, PatternsOfPageTexts)
{
    struct P {
        const char* pattern;
        const char* morning;    // 2026-03-05 09:04:07.008, a Thursday
        const char* afternoon;  // 2026-11-22 21:40:00.123, a Sunday
    };
    // Single-digit fields make padding visible: "h" must give "9" and "hh" must give "09", and 8
    // milliseconds must give "008".
    const QDateTime morning(QDate(2026, 3, 5), QTime(9, 4, 7, 8));
    const QDateTime afternoon(QDate(2026, 11, 22), QTime(21, 40, 0, 123));
    const QLocale c = QLocale::c();
    for (const P& p : std::initializer_list<P>{
             {"hh", "09", "21"}, {"h", "9", "21"}, {"nn", "04", "40"}, {"n", "4", "40"}, {"ss", "07", "00"},
             {"s", "7", "0"}, {"dd", "05", "22"}, {"d", "5", "22"}, {"mm", "03", "11"}, {"m", "3", "11"},
             {"yyyy", "2026", "2026"}, {"yy", "26", "26"}, {"ddd", "Thu", "Sun"}, {"dddd", "Thursday", "Sunday"},
             {"mmm", "Mar", "Nov"}, {"mmmm", "March", "November"}, {"ampm", "AM", "PM"},
             {"hh ampm", "09 AM", "09 PM"}, {"h:mm am/pm", "9:04 am", "9:40 pm"}, {"H:MM A/P", "9:04 A", "9:40 P"},
             {"dd/mm/yyyy hh:nn:ss", "05/03/2026 09:04:07", "22/11/2026 21:40:00"},
             {"hh:mm", "09:04", "21:40"},  // "mm" right after an hour is minutes
             {"zzz", "008", "123"}, {"c", "5 Mar 2026 09:04:07", "22 Nov 2026 21:40:00"},
             {"'dd' \"mm\" dd", "dd mm 05", "dd mm 22"}, {"'at' hh", "at 09", "at 21"}, {"t", "09:04:07", "21:40:00"}, {"DD-MM", "05-03", "22-11"},
         }) {
        // The pattern is streamed into the message so that a failure inside the loop tells which
        // row broke.
        EXPECT_EQ(FormatDateTimePattern(p.pattern, morning, c), QString::fromUtf8(p.morning)) << p.pattern;
        EXPECT_EQ(FormatDateTimePattern(p.pattern, afternoon, c), QString::fromUtf8(p.afternoon)) << p.pattern;
    }
    // Half past midnight and half past noon both reduce to hour 0 modulo 12 and must read 12,
    // differing in the designator alone.
    EXPECT_EQ(FormatDateTimePattern("hh ampm", QDateTime(QDate(2026, 1, 1), QTime(0, 30)), c), "12 AM");
    EXPECT_EQ(FormatDateTimePattern("hh ampm", QDateTime(QDate(2026, 1, 1), QTime(12, 30)), c), "12 PM");
}

TEST(DateTimeFormat, LocaleNamesAndSeparators)
{
    const QDateTime when(QDate(2026, 3, 5), QTime(21, 4, 7));
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(FormatDateTimePattern("dddd d. mmmm", when, german), QString::fromUtf8("Donnerstag 5. März"));
    // The slashes turn into dots taken from the German short date, yet "yyyy" keeps four digits
    // although that short date itself shows two.
    EXPECT_EQ(FormatDateTimePattern("dd/mm/yyyy hh:nn", when, german), "05.03.2026 21:04");
    EXPECT_EQ(ShortDateText(when.date(), german), "05.03.26");
    EXPECT_EQ(LongTimeText(when.time(), german), "21:04:07");

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(FormatDateTimePattern("mm/dd/yyyy", when, us), "03/05/2026");
    EXPECT_EQ(LongTimeText(when.time(), us), "9:04:07 PM");
    // At exactly midnight the date must stand alone, with no trailing space.
    EXPECT_EQ(DateTimeText(QDateTime(when.date(), QTime(0, 0)), us), "3/5/26");
}
