/*
 * Runs the start-up as a numbered state machine: each Tick handles one state through tSplashSteps,
 * sets the next and answers whether another tick is wanted. A visible start goes 0, 1, 3 to 8, 9,
 * 10; a silent one leaves out the fades, 1 and 9, and started helpers put a wait from 70 to 100
 * between 6 and 7. Once m_result leaves Running it is final, and later ticks do nothing. Both
 * fades measure from m_fadeStart with the clock handed in, so late ticks make them coarser, not
 * longer.
 */
#include "player/app/startup/SplashMachine.h"

#include "player/PlayerLog.h"

tSplashMachine::tSplashMachine(tSplashSteps& steps, std::function<qint64()> ticks, bool silent, bool safeMode)
    : m_steps(steps), m_ticks(std::move(ticks)), m_silent(silent), m_safeMode(safeMode)
{
}

int tSplashMachine::FadeOutAlpha(qint64 elapsed)
{
    // Halving spreads the 255 alpha steps over 510 ms: 200 ms gives 155 and 509 ms gives 1. From
    // 510 ms on it stays at 1, so the result does not reach 0.
    return elapsed < kFadeMs ? 255 - static_cast<int>(elapsed / 2) : 1;
}

void tSplashMachine::Fail()
{
    m_state = kFailed;
    m_result = Result::Cancel;
}

bool tSplashMachine::Tick()
{
    if (m_result != Result::Running)
        return false;
    switch (m_state) {
    case 0:
        if (!m_silent)
            m_steps.StartSoundAndBusy();
        // Read after the sound step, so time spent there is not taken off the fade-in.
        m_fadeStart = m_ticks();
        m_state = m_silent ? 3 : 1;
        break;
    case 1: {
        const qint64 elapsed = m_ticks() - m_fadeStart;
        if (elapsed < kFadeMs) {
            m_steps.SetAlpha(static_cast<int>(elapsed / 2));
        } else {
            // Set outright because a late tick overshoots: 520 / 2 would already be 260.
            m_steps.SetAlpha(255);
            m_state = 3;
        }
        break;
    }
    case 3:
        m_steps.CreateSettingsAndLog();
        m_state = 4;
        break;
    case 4:
        if (m_steps.ApplyTriggerMode()) {
            m_steps.LogInfo(902, QStringLiteral("External trigger sucessfully connected/prepared."));
            m_state = 5;
            break;
        }
        m_steps.Log(902, QStringLiteral("Error connecting to external trigger..."));
        m_steps.SetStartupError(QStringLiteral("Error connecting to external trigger"));
        // Safe mode offers the engineer screen in place of the pause. Saved settings do not retry
        // the trigger: this run ends in Cancel either way.
        if (!m_safeMode)
            m_steps.Sleep(2000);
        else if (m_steps.ShowEngineerScreen())
            m_steps.SaveSettings();
        Fail();
        return false;
    case 5:
        if (m_steps.HasDatabaseSession()) {
            m_steps.LogInfo(902, QStringLiteral("Database sucessfully connected."));
            m_state = 6;
            break;
        }
        if (!m_safeMode) {
            m_steps.Log(30, DatabaseLine(QStringLiteral("Error connecting to database, sending service restart signal and quitting."),
                                         m_steps.DatabaseServer()));
            m_steps.RestartDatabaseService();
        }
        m_steps.Log(30, DatabaseLine(QStringLiteral("Error connecting to database."), m_steps.DatabaseServer()));
        m_steps.SetStartupError(QStringLiteral("Error connecting to database"));
        if (m_safeMode && m_steps.ShowEngineerScreen())
            m_steps.SaveSettings();
        Fail();
        return false;
    case 6: {
        if (m_steps.LocalSyncEnabled())
            m_steps.Log(999, m_steps.LocalSyncMaster() ? QStringLiteral("Enabled as local master")
                                                       : QStringLiteral("Enabled as local slave"));
        m_steps.LogInfo(902, QStringLiteral("Initializing helpers..."));
        const int started = m_steps.StartHelpers();
        m_steps.Log(902, QString::number(started) + QStringLiteral(" helper(s) sucessfully initialized."));
        // Started helpers get about 31 ticks to come up before the instance check.
        m_state = started > 0 ? 70 : 7;
        break;
    }
    case 7:
        m_steps.StartRssCache();
        if (!m_steps.ClaimInstance()) {
            m_steps.Log(902, QStringLiteral("Too many instances of Vorlane loaded, exiting."));
            m_steps.SetPreviewMode();
            m_result = Result::Terminate;
            return false;
        }
        m_state = 8;
        break;
    case 8:
        m_fadeStart = m_ticks();
        m_state = m_silent || m_fadeOutLater ? 10 : 9;
        break;
    case 9: {
        const qint64 elapsed = m_ticks() - m_fadeStart;
        // Set before the end is checked, so the last tick still brings alpha down to 1.
        m_steps.SetAlpha(FadeOutAlpha(elapsed));
        if (elapsed >= kFadeMs)
            m_state = 10;
        break;
    }
    case 10:
        m_steps.StopBusy();
        m_result = Result::Ok;
        return false;
    // Going from 70 to 100 takes 30 ticks; this one is the 31st.
    case 100:
        m_state = 7;
        break;
    default:
        if (m_state >= 70 && m_state < 100) {
            ++m_state;
            break;
        }
        Fail();
        return false;
    }
    return true;
}
