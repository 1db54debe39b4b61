#include "player/app/choice/PageChangeScope.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

namespace {

struct Effects : tPageChangeEffects {
    QStringList calls;
    void BroadcastTransition(bool active) override { calls << (active ? "transition 1" : "transition 0"); }
    void SetHighPriority(bool high) override { calls << (high ? "priority high" : "priority normal"); }
    void ArmWatchdog() override { calls << "arm"; }
    void DisarmWatchdog() override { calls << "disarm"; }
};

TEST(PageChangeScope, RefusedNestedChangeLeavesTheRunningChangeAlone)
{
    Effects effects;
    tPageChangeState state(effects);
    {
        tPageChangeState::Scope outer(state);
        ASSERT_TRUE(outer.MayBegin());
        EXPECT_TRUE(outer.Outer());
        outer.Begin();
        const QStringList before = effects.calls;
        {
            // Asked again while the first change waits for its transition.
            tPageChangeState::Scope nested(state);
            EXPECT_FALSE(nested.MayBegin());
            // Its end is not the end of the change.
            EXPECT_FALSE(nested.Outer());
        }
        EXPECT_EQ(effects.calls, before) << "the refused change touched the running one";
        EXPECT_TRUE(state.InProgress());
        EXPECT_TRUE(state.RoutineRunning());
        outer.Finish();
        EXPECT_FALSE(state.InProgress());
    }
    EXPECT_FALSE(state.RoutineRunning());
    EXPECT_EQ(effects.calls, (QStringList{"transition 1", "priority high", "arm", "disarm", "priority normal",
                                          "transition 0"}));
}

TEST(PageChangeScope, ChangeThatEndsEarlyOrThrowsStillClearsItsState)
{
    struct Case { const char* name; bool begin, finish, raise; };
    const Case cases[] = {
        {"refused before it began", false, false, false},
        {"ended by the resource check", true, false, false},
        {"finished", true, true, false},
        {"exception inside the change", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effects effects;
        tPageChangeState state(effects);
        try {
            tPageChangeState::Scope scope(state);
            if (c.begin)
                scope.Begin();
            if (c.finish)
                scope.Finish();
            if (c.raise)
                throw std::runtime_error("page failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(state.InProgress());
        EXPECT_FALSE(state.RoutineRunning());
        EXPECT_EQ(effects.calls.last(), "transition 0");
        // A later change is not blocked by the earlier one.
        tPageChangeState::Scope next(state);
        EXPECT_TRUE(next.MayBegin());
    }
}

}  // namespace
