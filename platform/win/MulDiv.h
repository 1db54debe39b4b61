#pragma once

#include <cstdint>
#include <cstdlib>

namespace win {

// number * numerator / denominator in 64 bits, rounded to the nearest, halves away from zero;
// -1 when the denominator is 0 or the result does not fit in 32 bits (the system's multiply-divide).
inline int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const int64_t product = int64_t(number) * numerator;
    const int64_t half = std::llabs(denominator) / 2;
    // Round the magnitude, then give the sign back.
    const bool negative = (product < 0) != (denominator < 0);
    const int64_t q = (std::llabs(product) + half) / std::llabs(denominator);
    const int64_t r = negative ? -q : q;
    return (r > INT32_MAX || r < INT32_MIN) ? -1 : int(r);
}

}  // namespace win
