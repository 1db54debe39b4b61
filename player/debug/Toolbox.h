#pragma once
#include <QDateTime>
#include <QWidget>

#include <functional>

class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QTimeEdit;
class QTimer;

// The small tool window of a preview: it lists what the preview does, shows the play time or a
// simulated clock, and lets the user skip a page, restart the script or end the preview. The
// window that is being previewed is commanded through the callbacks.
class TTools : public QWidget {
    Q_OBJECT
public:
    explicit TTools(QWidget* parent = nullptr);
    ~TTools() override;

    // The program's Toolbox while one exists (null otherwise).
    static TTools* Current();

    // Sign-off mode (a page sign-off preview), script preview or project preview; none of them
    // for a plain page preview. Takes effect when the window is shown.
    void SetModes(bool signOff, bool scriptPreview, bool projectPreview);
    // The simulated clock: while it shows, each timer tick moves it on by one minute.
    void SetFakeClockVisible(bool visible);
    bool FakeClockVisible() const { return m_fakeClockVisible; }

    // Adds a line stamped with the simulated time (when shown) or the play time, and selects it.
    void AddLine(const QString& text);
    QStringList Lines() const;

    // The date of DD with the time of DT.
    QDateTime FakeNow() const;
    // The time the script goes by: the simulated clock while it shows, else the real clock.
    QDateTime FakeClock() const;

    // The play time counts from now (someone at the screen restarted the page's time).
    void RestartPlayTime();

    // One timer tick (the timer calls it).
    void Timer1Timer();

    // The Toolbox was closed ("Close Preview Window" or otherwise): the preview window is to
    // close. Called from the event loop once the close is over, so it may free the Toolbox.
    std::function<void()> OnClose;
    // "Skip Page": show the next page now.
    std::function<void()> OnSkip;
    // "Restart": start the script again from its beginning.
    std::function<void()> OnRestart;
    // Milliseconds of a steady clock for the play time (a monotonic clock unless replaced).
    std::function<qint64()> Clock;

    QLabel* Ticker = nullptr;
    QLabel* imgTop = nullptr;
    QListWidget* ListBox1 = nullptr;
    QWidget* pnlTop = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* SetFakeClock = nullptr;
    QDateEdit* DD = nullptr;
    QTimeEdit* DT = nullptr;
    QWidget* pnlBot = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* PageSkip = nullptr;
    QPushButton* btnRestart = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void PlaceButtons();
    void PageSkipClick();
    void btnRestartClick();
    QString PlayTimeText() const;
    static void Call(const std::function<void()>& callback);

    qint64 m_start = 0;
    bool m_shown = false;
    bool m_signOff = false;
    bool m_scriptPreview = false;
    bool m_projectPreview = false;
    bool m_fakeClockVisible = false;
};
