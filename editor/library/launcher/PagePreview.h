#pragma once
#include "core/controls/forms/classVorlaneForm.h"
#include "platform/win/WinTypes.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class QLabel;
class TWindowsWaitingGradient;
namespace win {
class MessageWindow;
}

// The player tells the waiting window with this message that its preview is on screen.
inline constexpr win::UINT WM_PREVIEWUP = 0x0400 + 20;  // 1044
// The player's exit code when another player held the program folder's place and the preview
// could not start.
inline constexpr int kPlayerExitNoPlace = 3;

// The waiting window of a preview: starts the player with a preview command line that ends with
// this window's handle, and stays up (refusing to close) until the player has ended.
class TPrevPage : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TPrevPage(QWidget* owner = nullptr);
    ~TPrevPage() override;

    int PageNumber = 0;
    bool RestoreApplication = true;  // minimise the calling program while the preview shows
    QString MediaFolder;
    bool UsePreview2 = false;
    bool ScriptPreview = false;
    QString ScriptFileName;
    int ProjectID = 0;
    bool ProjectPreview = false;
    bool ConfigPreview = false;
    int Tag = 0;                     // 1 once the preview has ended

    // The player in the first of its three places: the program folder, the folder above it,
    // and "vorlane" beside that; empty when none holds it.
    static QString FindPlayer(const QString& programFolder);
    // The player's arguments for the chosen mode, the window's handle last.
    QStringList PreviewArguments(win::HWND handle) const;

    win::HWND Handle() const;
    QLabel* Label1() const { return label_; }
    // Sets the label, widening the window when the text needs it.
    void SetLabelText(const QString& text);
    TWindowsWaitingGradient* busyBar() const { return bar_; }
    QTimer* StartPreview() { return &startTimer_; }

    // What the timer does: find and run the player, wait for it, then close.
    void StartPreviewTimer();
    // The player's signal that its preview is up.
    void OnHideEditor();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FitLabel();
    void MinimiseApplication();
    void MoveOutOfTheWay();
    void RestoreApplicationWindows();
    void Finish();

    QLabel* label_;
    TWindowsWaitingGradient* bar_;
    QTimer startTimer_;
    std::unique_ptr<win::MessageWindow> window_;
    QList<QPointer<QWidget>> minimised_;
    bool started_ = false;
};

// Each shows a waiting window for its preview modally until the player has ended.
void ShowPagePreview(int pageNumber, const QString& mediaFolder, bool usePreview2, bool restoreApplication);
void ShowScriptPreview(const QString& scriptFileName, int projectId);
void ShowProjectPreview(int projectId);
void ShowPlayerConfiguration();

// Starts the page editor for one page and waits until it ends. The password reaches it through
// its environment, never its command line. False when the editor is not beside this program (no
// message) or cannot start (a message). exitCode (may be null) takes the editor's exit code
// (PageEditorExit.h).
bool LaunchPageEditor(int projectId, int pageNumber, const QString& userName, const QString& password,
                      int* exitCode = nullptr);
