/*
 * Checks that a fresh hash accepts its own password and refuses near misses, and that malformed
 * stored texts and passwords holding a NUL are turned down.
 */
#include "platform/settings/PasswordHash.h"

#include <gtest/gtest.h>

namespace {

TEST(PasswordHash, SaltedAndCheckedOnlyAgainstWellFormedHashes)
{
    const QString hash = platform::HashPassword("tulip");
    ASSERT_TRUE(platform::IsPasswordHash(hash)) << hash.toStdString();
    EXPECT_NE(platform::HashPassword("tulip"), hash) << "a new salt every time";

    struct Case { QString stored; QString given; bool ok; };
    // The hash cut by one character still passes IsPasswordHash, as it keeps its prefix and more
    // than 20 characters, so that row tests the steps after it.
    const Case cases[] = {
        {hash, "tulip", true},
        {hash, "Tulip", false},            // case is the caller's business
        {hash, "tulip ", false},
        {hash, QString("tul") + QChar(0) + "ip", false},
        {hash.left(hash.size() - 1), "tulip", false},  // a damaged hash matches nothing
        {"tulip", "tulip", false},          // plain text is not a hash
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::CheckPasswordHash(c.stored, c.given), c.ok) << c.stored.toStdString() << " / " << c.given.toStdString();
    EXPECT_TRUE(platform::HashPassword(QString("a") + QChar(0)).isEmpty()) << "a NUL would cut the password short";
}

}  // namespace
