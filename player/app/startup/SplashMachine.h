#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

// The start-up sequence that the splash walks through on its 40 ms timer: sound and fade-in,
// settings and log, external trigger, database, helper programs, instance limit, fade-out. The
// machine decides the order and the outcome; everything it touches goes through tSplashSteps, so
// the sequence can be driven with a clock and a world of the caller's choosing.

class tSplashSteps {
public:
    virtual ~tSplashSteps() = default;
    virtual void StartSoundAndBusy() = 0;          // writes and plays the start-up sound, starts the busy box
    virtual void SetAlpha(int alpha) = 0;
    virtual void CreateSettingsAndLog() = 0;       // status line, settings with the splash as listener, hook
    virtual bool ApplyTriggerMode() = 0;
    virtual bool HasDatabaseSession() = 0;
    virtual QString DatabaseServer() = 0;          // "host:port: what it answered", for the lines of a failure
    virtual void RestartDatabaseService() = 0;
    virtual bool ShowEngineerScreen() = 0;         // true when the engineer confirmed
    virtual void SaveSettings() = 0;
    virtual void SetStartupError(const QString& text) = 0;
    virtual void Sleep(int ms) = 0;
    virtual void Log(int code, const QString& text) = 0;
    virtual void LogInfo(int code, const QString& text) = 0;
    virtual bool LocalSyncEnabled() = 0;
    virtual bool LocalSyncMaster() = 0;
    virtual int StartHelpers() = 0;                // the number of helper programs started
    virtual void StartRssCache() = 0;
    // A place among the players this desktop may run at once; false when all are taken.
    virtual bool ClaimInstance() = 0;
    virtual void SetPreviewMode() = 0;             // the shell is left alone when the process ends
    virtual void StopBusy() = 0;
};

class tSplashMachine {
public:
    enum class Result { Running, Ok, Cancel, Terminate };

    static constexpr int kFadeMs = 510;
    static constexpr int kFailed = 1000;

    tSplashMachine(tSplashSteps& steps, std::function<qint64()> ticks, bool silent, bool safeMode);

    // One timer tick: handles the current state and moves on. Answers whether the timer runs again.
    bool Tick();

    // The splash's alpha value elapsed ms into its fade-out.
    static int FadeOutAlpha(qint64 elapsed);
    // The fade-out is left to the caller, who shows it over the first page: the sequence goes
    // from the instance check straight to its end.
    void SetFadeOutLater(bool later) { m_fadeOutLater = later; }

    int State() const { return m_state; }
    Result GetResult() const { return m_result; }

private:
    void Fail();

    tSplashSteps& m_steps;
    std::function<qint64()> m_ticks;
    bool m_silent;
    bool m_safeMode;
    bool m_fadeOutLater = false;
    int m_state = 0;
    qint64 m_fadeStart = 0;
    Result m_result = Result::Running;
};
