#pragma once
#include "player/DebugWindow.h"
#include "player/debug/DebugVariables.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TGradientPanel;
class QToolButton;
class tAppSettings;

// The debug window of a running player: the recent log lines, every variable with its value, and
// a few live counters, with a button that skips the page on screen.
class TDebugForm : public QWidget, public tDebugWindow {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* parent = nullptr);
    ~TDebugForm() override;

    // One log line, already stamped by the log.
    void AddLogLine(const QString& line) override;
    QStringList LogLines() const;
    void SetPageID(const QString& pageID) override;
    // Seconds elapsed "/" display time of the page on screen.
    void SetTimeout(const QString& text) override;
    // Where "Skip" goes: the window showing the pages (none until a page sets it).
    void SetSkipTarget(std::function<void()> skip) override;
    // The banner that says page events are being cancelled.
    void ShowCancelEvents(bool show) override;
    // Lights an indicator for a moment (data received, data sent).
    void LightRX() override;
    void LightTX() override;
    void ShowWindow() override;

    // Takes the variable list (name=value lines) and brings the variable rows up to date.
    void RefreshVariables();
    // One timer tick (the 100 ms timer calls it).
    void Timer1Timer();

    // Where the variables come from: the player's variable language unless replaced (tests).
    std::function<QStringList()> ListVariables;
    // Answers whether a variable changed since the last call (and forgets it).
    std::function<bool()> TakeVariablesChanged;
    // Milliseconds of a steady clock (a monotonic clock unless replaced).
    std::function<qint64()> Clock;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QPlainTextEdit* Logz = nullptr;
    QWidget* TabSheet2 = nullptr;
    QTreeWidget* VarList = nullptr;
    TGradientPanel* GradientPanel2 = nullptr;
    TGradientPanel* CancelEvents = nullptr;
    QLabel* Label11 = nullptr;
    TGradientPanel* GradientPanel3 = nullptr;
    QLabel* VidSlip = nullptr;
    QLabel* SlipTime = nullptr;
    QLabel* PageID = nullptr;
    QLabel* RX = nullptr;
    QLabel* TX = nullptr;
    QLabel* CL = nullptr;
    QLabel* pto = nullptr;
    QToolButton* btnSkip = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Indicator {
        QLabel* light;
        qint64 litAt = -1;  // -1: off
    };
    void Light(Indicator& indicator);
    static void ShowLight(QLabel* light, bool on);
    void btnSkipClick();

    QList<tVarRow> m_rows;
    qint64 m_lastRefresh = 0;
    int m_ticks = 0;
    Indicator m_rx{nullptr};
    Indicator m_tx{nullptr};
    std::function<void()> m_skip;
};

// Shows the settings' debug window, opening one when none is open (a window a person closed is
// shown again, with the lines it gathered meanwhile).
void OpenDebugWindow(tAppSettings& settings);
