#pragma once

// The process-wide state that a page change holds while it runs: the transition broadcast,
// the raised priority, the page watchdog and the in-progress mark. A page change can be asked
// for again while the running one handles waiting messages (during its transition wait); that
// nested request is refused, and its exit must leave the running change's state alone, so only
// the outermost scope sets and restores it.

class tPageChangeEffects {
public:
    virtual ~tPageChangeEffects() = default;
    virtual void BroadcastTransition(bool active) = 0;  // PAGE_TRANSITION_ACTIVE with 1 or 0
    virtual void SetHighPriority(bool high) = 0;
    virtual void ArmWatchdog() = 0;
    virtual void DisarmWatchdog() = 0;
};

class tPageChangeState {
public:
    explicit tPageChangeState(tPageChangeEffects& effects) : m_effects(effects) {}

    bool RoutineRunning() const { return m_depth > 0; }
    bool InProgress() const { return m_inProgress; }

    class Scope {
    public:
        explicit Scope(tPageChangeState& state);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        // A change may only begin in the outermost call and when none is in progress.
        bool MayBegin() const;
        // Whether this is the outermost call, the one whose end is the end of the change.
        bool Outer() const { return m_outer; }
        void Begin();   // sets the in-progress mark
        void Finish();  // clears it; also done by the destructor when a change began and did not finish

    private:
        tPageChangeState& m_state;
        bool m_outer;
        bool m_began = false;
    };

private:
    tPageChangeEffects& m_effects;
    int m_depth = 0;
    bool m_inProgress = false;
};
