#include "player/app/choice/PageChangeScope.h"

tPageChangeState::Scope::Scope(tPageChangeState& state) : m_state(state), m_outer(state.m_depth == 0)
{
    ++m_state.m_depth;
    if (!m_outer)
        return;
    m_state.m_effects.BroadcastTransition(true);
    m_state.m_effects.SetHighPriority(true);
    m_state.m_effects.ArmWatchdog();
}

tPageChangeState::Scope::~Scope()
{
    if (m_began)
        Finish();
    --m_state.m_depth;
    if (!m_outer)
        return;
    m_state.m_effects.DisarmWatchdog();
    m_state.m_effects.SetHighPriority(false);
    m_state.m_effects.BroadcastTransition(false);
}

bool tPageChangeState::Scope::MayBegin() const
{
    return m_outer && !m_state.m_inProgress;
}

void tPageChangeState::Scope::Begin()
{
    m_state.m_inProgress = true;
    m_began = true;
}

void tPageChangeState::Scope::Finish()
{
    if (!m_began)
        return;
    m_state.m_inProgress = false;
    m_began = false;
}
