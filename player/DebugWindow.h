#pragma once
#include <QString>

#include <functional>

// The debug window of a running player, as the rest of the player feeds it. Its form lives in a
// library above this one; the settings own the open window.
class tDebugWindow {
public:
    virtual ~tDebugWindow();
    // One log line, already stamped by the log.
    virtual void AddLogLine(const QString& line) = 0;
    virtual void SetPageID(const QString& pageID) = 0;
    // Seconds elapsed "/" display time of the page on screen.
    virtual void SetTimeout(const QString& text) = 0;
    // The banner that says page events are being cancelled.
    virtual void ShowCancelEvents(bool show) = 0;
    // Where "Skip" goes: the window showing the pages.
    virtual void SetSkipTarget(std::function<void()> skip) = 0;
    // Lights an indicator for a moment: something reached the player from outside, or went out.
    virtual void LightRX() = 0;
    virtual void LightTX() = 0;
    // Puts the window on screen again (a person may have closed it).
    virtual void ShowWindow() = 0;
};
