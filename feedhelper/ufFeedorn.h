#pragma once
// The feed helper's main window: the message endpoint of the feed protocol and, when shown, the
// list of feeds with New, Edit, Delete, OK and Cancel.
#include "feedhelper/FeedUpdater.h"
#include "platform/win/WinTypes.h"

#include <QWidget>

#include <memory>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFeedornProtocol;
class TGradientPanel;
class TRSSFeed;
class TRSSFeedList;
class TframeVorlane;
class TfrmEditItem;
class tHelperUsers;

namespace win {
class MessageWindow;
}

class TfrmFeedorn : public QWidget {
    Q_OBJECT
public:
    // configStart: the program was started with "/CONFIG" (shown at once, and closing the window
    // ends it).
    explicit TfrmFeedorn(bool configStart, const TFeedUpdateLimits& limits = TFeedUpdateLimits());
    ~TfrmFeedorn() override;

    win::HWND Handle() const;
    TRSSFeedList& FeedList() { return *m_feeds; }
    bool Changes() const { return m_changes; }
    win::HWND NotifyWindow() const { return m_notifyWindow; }
    // The updater of the moment (replaced whenever the shown window closes).
    TFeedUpdater* Updater() const { return m_updater.get(); }

    // The log callback of the updater: the player's log, else the helper's own.
    static void LogLine(quint16 code, const QString& text);

    void btnNewClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnSaveClick();
    void btnCancelClick();
    // What closing the window does: hides it (or ends the program), restarts the updater, and
    // tells the window that asked to show it.
    void FormClose();

    // The dialog New and Edit open; tests answer it through the modal-dialog driver.
    TfrmEditItem* EditDialog() const { return m_editDialog; }

    QTreeWidget* ListView = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // The program ends (the hidden window was closed, or the "/CONFIG" window).
    void Finished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
    void FillList();
    void FillFeedRow(QTreeWidgetItem* row, TRSSFeed& feed);
    QTreeWidgetItem* RowOfFeed(int id) const;
    TRSSFeed* FeedOfRow(QTreeWidgetItem* row) const;
    void UpdateButtons();
    void RestartUpdater();

    bool m_configStart;
    TFeedUpdateLimits m_limits;
    bool m_changes = false;
    bool m_reloadPending = false;
    bool m_closing = false;
    win::HWND m_notifyWindow = 0;
    win::UINT m_quitMessage = 0;
    win::UINT m_useMessage = 0;
    // The programs that said they use the helper and are not done with it.
    std::unique_ptr<tHelperUsers> m_users;
    win::UINT m_showMessage = 0;
    win::UINT m_hidedMessage = 0;
    std::unique_ptr<TRSSFeedList> m_feeds;
    std::unique_ptr<win::MessageWindow> m_window;
    std::unique_ptr<TFeedornProtocol> m_protocol;
    std::unique_ptr<TFeedUpdater> m_updater;
    TframeVorlane* m_header = nullptr;
    TGradientPanel* m_footer = nullptr;
    TfrmEditItem* m_editDialog = nullptr;
};
