#pragma once
#include <QRegion>
#include <gtest/gtest.h>

namespace testsupport {

// Regions built row by row and regions built from rectangles cover the same pixels in different
// bands, so they are compared by the pixels they cover.
inline ::testing::AssertionResult SameArea(const QRegion& a, const QRegion& b)
{
    const QRegion diff = a ^ b;
    if (diff.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "regions differ in " << diff.rectCount() << " rectangles, first at "
                                         << diff.begin()->x() << "," << diff.begin()->y();
}

}  // namespace testsupport
