/*
 * Checks the id lookup first with no registry key, then with one key whose value is rewritten or
 * deleted for each case in a table.
 */
#include "player/util/PlayerUtils.h"

#include "platform/settings/Registry.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

TEST(MachineId, ReadsTheRegisteredKioskId)
{
    // This must run before the loop, which opens the key for writing and leaves it behind.
    EXPECT_EQ(MachineID(), 0);  // no key at all

    struct Case {
        std::optional<QString> stored;  // nullopt: the key without the value
        qint64 id;
    };
    const Case cases[] = {
        {std::nullopt, 0},
        {"12345", 12345},
        {"-9", -9},
        {" 42 ", 42},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"99999999999999999999", 0},  // out of range
        {"12ab", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        platform::Registry registry(platform::RootKey::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey("Software\\Quenlow\\Pellomar", true));
        // The key is shared by the cases, so a case without a value deletes it to stay independent
        // of its place in the table.
        if (c.stored)
            registry.WriteString("kioskid", *c.stored);
        else
            registry.DeleteValue("kioskid");
        EXPECT_EQ(MachineID(), c.id) << c.stored.value_or("(none)").toStdString();
    }
}

}  // namespace
