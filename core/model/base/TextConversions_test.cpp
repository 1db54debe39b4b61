/*
 * Checks the duration and 64-bit number conversions against tables of inputs and expected results,
 * mostly at the edges where a field carries or a value wraps.
 */
#include "core/model/base/TextConversions.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Pairs such as 59 and 60 or 3599 and 3600 catch a carry that comes one second off.
TEST(TextConversions, DurationTexts)
{
    const std::pair<qint64, const char*> cases[] = {
        {-5, "Unknown"}, {0, "Unknown"}, {1, "00:00:01"}, {59, "00:00:59"}, {60, "00:01:00"},
        {3599, "00:59:59"}, {3600, "01:00:00"}, {3725, "01:02:05"}, {35999, "09:59:59"},
        {36000, "10:00:00"}, {360000, "100:00:00"}, {360000 + 3599, "100:59:59"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatDurationText(seconds), QLatin1String(text)) << seconds;
}

// The same size limit acts differently by sign: 9223372036854775808 wraps to the minimum, while
// -9223372036854775809 is refused with -1.
TEST(TextConversions, Int64Texts)
{
    const std::pair<const char*, qint64> cases[] = {
        {"42", 42},
        {" 42 ", 42},
        {"\t42\r\n", 42},
        {"0", 0},
        {"007", 7},
        {"-7", -7},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        // unsigned masks wrap into the signed 64 bits the masks are kept in
        {"18446744073709551615", -1},
        {"9223372036854775808", std::numeric_limits<qint64>::min()},
        {"18446744073709551616", 0},  // one past 64 bits wraps to 0
        // not a number: -1
        {"", -1}, {"   ", -1}, {"+7", -1}, {"4x", -1}, {"4 2", -1}, {"-", -1}, {"--7", -1},
        {"-7x", -1}, {"- 7", -1}, {"-9223372036854775809", -1}, {"0x1F", -1}, {"\xd9\xa3", -1},
    };
    // Decoded as UTF-8 so that a case can hold a character beyond ASCII.
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseInt64Text(QString::fromUtf8(text)), value) << text;
}

}  // namespace
