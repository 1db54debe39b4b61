/*
 * Runs the feed helper's window in two halves: a message window that other programs talk to, and a
 * list of feeds for the user to edit. Both work on one shared feed list, which the updater also
 * uses, so reads of it here take its mutex. Edits go straight into the live feeds and wake the
 * updater; OK writes them to the file, while Cancel has the file read again. OK, Cancel, the close
 * box and an accepted quit message all end in FormClose, which replaces the updater, hides the
 * window and decides whether the program ends.
 */
#include "feedhelper/ufFeedorn.h"

#include "core/controls/forms/GradientPanel.h"
#include "core/controls/forms/frameVorlaneHeader.h"
#include "feedhelper/FeedornProtocol.h"
#include "feedhelper/uFeedornMedia.h"
#include "feedhelper/ufFeedornEditItem.h"
#include "platform/gui/KeptPlace.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/WindowButtons.h"
#include "platform/files/Paths.h"
#include "platform/win/Messages.h"
#include "text/CopyDataReceivingWindow.h"
#include "text/HelperUse.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The feed's ID is kept as item data on column 0, so a row finds its feed by number and holds no
// pointer that could outlive it.
constexpr int kFeedIdRole = Qt::UserRole + 1;
const QString kClassName = QStringLiteral("TfrmFeedorn");
const QString kCaption = QStringLiteral("Feedorn");

}  // namespace

// The limits are copied into a member because every later updater is built with them too, not just
// the first. The order of the second half matters: message numbers, feeds and users must exist
// before the message window, whose procedure reads them, and the protocol and the updater need
// that window's handle.
TfrmFeedorn::TfrmFeedorn(bool configStart, const TFeedUpdateLimits& limits)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_configStart(configStart), m_limits(limits)
{
    setWindowTitle(kCaption);
    setMinimumSize(500, 240);
    resize(780, 360);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new TframeVorlane(this, 0);
    m_header->SetCaption(kCaption);
    m_header->setFixedHeight(57);
    layout->addWidget(m_header);

    ListView = new QTreeWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setRootIsDecorated(false);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("URL"),
                               QStringLiteral("Frequency"), QStringLiteral("Stories"), QStringLiteral("Status")});
    ListView->header()->setSectionsClickable(false);
    ListView->header()->setSectionsMovable(false);
    // One width for each of the six headings. They add up to 760, which fits the starting width of
    // 780. Headings, widths and the column numbers in FillFeedRow have to be changed together.
    const int widths[] = {40, 150, 240, 70, 100, 160};
    for (int i = 0; i < 6; ++i)
        ListView->setColumnWidth(i, widths[i]);
    // Columns 3 and 4 hold the numbers, Frequency and Stories; FillFeedRow aligns their cells the
    // same way.
    ListView->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    ListView->headerItem()->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(ListView, 1);

    m_footer = new TGradientPanel(this);
    m_footer->SetColor(platform::RGB(240, 240, 240));
    m_footer->SetColor2(platform::RGB(200, 200, 200));
    m_footer->SetBevelOuter(bvNone);
    m_footer->setFixedHeight(41);
    auto* buttons = new QHBoxLayout(m_footer);
    buttons->setContentsMargins(8, 8, 8, 8);
    // Buttons stand in the order of these calls, so the stretch added between Delete and OK pushes
    // the last two to the right edge.
    auto makeButton = [&](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, m_footer);
        b->setObjectName(QLatin1String(name));
        b->setMinimumWidth(80);
        buttons->addWidget(b);
        return b;
    };
    btnNew = makeButton(QStringLiteral("&New..."), "btnNew");
    btnEdit = makeButton(QStringLiteral("&Edit..."), "btnEdit");
    btnDelete = makeButton(QStringLiteral("&Delete..."), "btnDelete");
    buttons->addStretch(1);
    btnSave = makeButton(QStringLiteral("&OK"), "btnSave");
    btnSave->setDefault(true);
    btnCancel = makeButton(QStringLiteral("&Cancel"), "btnCancel");
    layout->addWidget(m_footer);

    m_editDialog = new TfrmEditItem(this);

    connect(btnNew, &QPushButton::clicked, this, &TfrmFeedorn::btnNewClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmFeedorn::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmFeedorn::btnDeleteClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmFeedorn::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmFeedorn::btnCancelClick);
    connect(ListView, &QTreeWidget::itemSelectionChanged, this, &TfrmFeedorn::UpdateButtons);
    // The clicked item is ignored: btnEditClick works from the selection, so a double click and
    // the Edit button take the same path.
    connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] { btnEditClick(); });

    // FormCreate.
    m_quitMessage = HelperQuitMessage();
    m_useMessage = HelperUseMessage();
    m_showMessage = RegisterHelperMessage(1);
    m_hidedMessage = RegisterHelperMessage(3);
    m_feeds = std::make_unique<TRSSFeedList>(platform::ExeFolder(), &TfrmFeedorn::LogLine);
    m_users = std::make_unique<tHelperUsers>();
    m_window = std::make_unique<win::MessageWindow>(
        kClassName, kCaption, true,
        [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) { return WndProc(h, m, w, l); });
    m_protocol = std::make_unique<TFeedornProtocol>(*m_feeds, m_window->Handle());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        platform::CentreWhole(this, screen->availableGeometry());
    // Nothing is selected yet, so this starts Edit and Delete off disabled.
    UpdateButtons();
    // Showing runs showEvent and so FillList, which needs the feeds loaded above.
    if (m_configStart)
        show();
    m_updater = std::make_unique<TFeedUpdater>(*m_feeds, &TfrmFeedorn::LogLine, m_window->Handle(), m_limits);
}

TfrmFeedorn::~TfrmFeedorn()
{
    // Clients stop finding the window before anything is taken down.
    m_window->SetCaption(QString());
    // The updater goes first, since it works on the feeds and holds the window's handle. The
    // window goes before the protocol its procedure calls, and the feeds go last because the
    // protocol refers to them.
    m_updater.reset();
    m_window.reset();
    m_protocol.reset();
    m_feeds.reset();
}

win::HWND TfrmFeedorn::Handle() const
{
    return m_window ? m_window->Handle() : 0;
}

// Static, so it can be handed to the feed list and to each updater as a plain callback with no
// window behind it.
void TfrmFeedorn::LogLine(quint16 code, const QString& text)
{
    SendLogToPlayer(code, QStringLiteral("RSS: ") + text);
}

// Tries the helper's own messages first, then the feed protocol, and leaves the rest to the
// default procedure. The tests for a nonzero msg keep message 0 from matching a number that is
// still 0.
win::LRESULT TfrmFeedorn::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    try {
        if (msg == m_useMessage && msg != 0) {
            const auto asker = win::HWND(wParam);
            // Only kHelperUseBegin enters the sender as a user; any other lParam just gets the
            // count back.
            if (lParam == kHelperUseBegin)
                m_users->Add(asker);
            return win::LRESULT(m_users->Programs(asker).size());
        }
        if (msg == m_quitMessage && msg != 0) {
            // One helper serves every editor and player of the desktop: a program that is done
            // with it ends it only when no other program still uses it. A quit that names no
            // program ends it whoever uses it, as the quit always did.
            if (const auto sender = win::HWND(wParam)) {
                // The sender is taken out before the count. With two programs in use, the first
                // quit is answered with 1 and the helper stays; the second finds nobody left,
                // closes and answers 0.
                m_users->Remove(sender);
                const std::vector<qint64> others = m_users->Programs();
                if (!others.empty()) {
                    LogLine(776, QStringLiteral("A program is done with the helper, which stays for the programs that "
                                                "still use it: ") +
                                     tHelperUsers::Names(others));
                    return win::LRESULT(others.size());
                }
            }
            LogLine(776, QStringLiteral("Vorlane signalled for all helpers to close [1]"));
            FormClose();
            return 0;
        }
        if (msg == m_showMessage && msg != 0) {
            // Remembers whom FormClose must tell. Clearing m_changes makes a later Cancel reload
            // the file only for edits made since this request.
            m_notifyWindow = win::HWND(wParam);
            m_changes = false;
            show();
            raise();
            return 0;
        }
        if (msg == win::WM_USER) {
            if (isVisible()) {
                // Redraws the row of the feed whose ID is in wParam. The lock is held from the
                // lookup to the last cell, so the feed stays put meanwhile; FeedOfRow takes it a
                // second time, which works because the mutex is recursive. A hidden window needs
                // no redraw, as showEvent refills the list.
                std::lock_guard<std::recursive_mutex> guard(m_feeds->Mutex());
                if (QTreeWidgetItem* row = RowOfFeed(int(wParam)))
                    if (TRSSFeed* feed = FeedOfRow(row))
                        FillFeedRow(row, *feed);
            }
            return 0;
        }
        // The protocol does not exist yet while the window is being created, hence the null test.
        win::LRESULT result = 0;
        if (m_protocol && m_protocol->Handle(msg, wParam, lParam, result))
            return result;
    } catch (const std::exception& e) {
        // An exception ends here: it is logged, and the message then gets the default handling
        // below.
        LogLine(0, QString::fromUtf8(e.what()));
    } catch (...) {
        LogLine(0, QStringLiteral("Unknown exception"));
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

void TfrmFeedorn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // No button on the title bar: the toolkit's flags for a title alone leave the window
    // manager its own, minimise and maximise among them.
    platform::KeepOffMinimiseAndMaximise(this, false, true);
    FillList();
}

void TfrmFeedorn::closeEvent(QCloseEvent* event)
{
    // The close box: the window hides or the program ends, as FormClose decides.
    event->ignore();
    // A close event that arrives while FormClose is hiding the window must not start it a second
    // time.
    if (!m_closing)
        FormClose();
}

// Rebuilds all rows from the feed list. Feeds marked deleted may still be in it until the updater
// removes them, so they are skipped.
void TfrmFeedorn::FillList()
{
    ListView->clear();
    std::lock_guard<std::recursive_mutex> guard(m_feeds->Mutex());
    for (int i = 0; i < m_feeds->Count(); ++i) {
        TRSSFeed* feed = m_feeds->GetFeed(i);
        if (feed->Deleted)
            continue;
        auto* row = new QTreeWidgetItem(ListView);
        FillFeedRow(row, *feed);
    }
    UpdateButtons();
}

// Writes every cell afresh, so it serves new and existing rows alike. It locks the feed itself;
// callers that also hold the list's lock took that one first, and this order has to be kept to
// avoid a deadlock.
void TfrmFeedorn::FillFeedRow(QTreeWidgetItem* row, TRSSFeed& feed)
{
    std::lock_guard<std::recursive_mutex> guard(feed.Mutex());
    row->setData(0, kFeedIdRole, feed.ID);
    row->setText(0, QString::number(feed.ID));
    row->setText(1, feed.Name);
    row->setText(2, feed.URL);
    row->setText(3, QString::number(feed.Frequency));
    row->setText(4, QString::number(feed.StoryCount()));
    row->setText(5, feed.StatusText());
    row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    row->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
}

QTreeWidgetItem* TfrmFeedorn::RowOfFeed(int id) const
{
    for (int i = 0; i < ListView->topLevelItemCount(); ++i)
        if (ListView->topLevelItem(i)->data(0, kFeedIdRole).toInt() == id)
            return ListView->topLevelItem(i);
    return nullptr;
}

// Gives null both for an ID no longer in the list and for a feed marked deleted, so callers have
// one case to test.
TRSSFeed* TfrmFeedorn::FeedOfRow(QTreeWidgetItem* row) const
{
    std::lock_guard<std::recursive_mutex> guard(m_feeds->Mutex());
    TRSSFeed* feed = m_feeds->GetFeed(m_feeds->IndexOfId(row->data(0, kFeedIdRole).toInt()));
    return feed && !feed->Deleted ? feed : nullptr;
}

void TfrmFeedorn::UpdateButtons()
{
    const bool selected = !ListView->selectedItems().isEmpty();
    btnEdit->setEnabled(selected);
    btnDelete->setEnabled(selected);
}

void TfrmFeedorn::keyPressEvent(QKeyEvent* event)
{
    // The window is no dialog, so the toolkit gives it neither a default button nor a cancel
    // key: Enter presses the button that holds the focus, else "&OK"; Escape presses "&Cancel".
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    QPushButton* target = nullptr;
    // Enter on the number pad carries the keypad modifier, which is masked out above so that both
    // Enter keys count as plain.
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        target = focused ? focused : btnSave;
    } else if (plain && event->key() == Qt::Key_Escape) {
        target = btnCancel;
    }
    if (!target) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (target->isVisible() && target->isEnabled())
        target->click();
}

// The feed joins the list before the dialog opens, so cancelling has to mark it deleted again.
void TfrmFeedorn::btnNewClick()
{
    TRSSFeed* feed = m_feeds->NewFeed();
    if (!m_editDialog->EditFeed(*feed)) {
        // The updater removes it at its next step.
        m_feeds->MarkDeleted(feed);
        return;
    }
    m_changes = true;
    auto* row = new QTreeWidgetItem(ListView);
    FillFeedRow(row, *feed);
    feed->ResetSchedule();
    // Filled a second time because ResetSchedule makes the feed due at once, which changes the
    // text in the Status column.
    FillFeedRow(row, *feed);
    m_feeds->WakeUpdater();
}

void TfrmFeedorn::btnEditClick()
{
    const QList<QTreeWidgetItem*> rows = ListView->selectedItems();
    if (rows.isEmpty())
        return;
    if (rows.size() == 1) {
        TRSSFeed* feed = FeedOfRow(rows.front());
        if (feed && m_editDialog->EditFeed(*feed)) {
            m_changes = true;
            feed->ResetSchedule();
            m_feeds->WakeUpdater();
            FillFeedRow(rows.front(), *feed);
        }
        return;
    }
    std::vector<TRSSFeed*> feeds;
    for (QTreeWidgetItem* row : rows)
        if (TRSSFeed* feed = FeedOfRow(row))
            feeds.push_back(feed);
    // One dialog answers for all the selected feeds. Afterwards each row looks its feed up anew,
    // so a feed that went away while the dialog was open is passed over.
    if (m_editDialog->EditFeeds(feeds)) {
        m_changes = true;
        for (QTreeWidgetItem* row : rows)
            if (TRSSFeed* feed = FeedOfRow(row)) {
                feed->ResetSchedule();
                FillFeedRow(row, *feed);
            }
    }
    m_feeds->WakeUpdater();
}

void TfrmFeedorn::btnDeleteClick()
{
    const QList<QTreeWidgetItem*> rows = ListView->selectedItems();
    if (rows.isEmpty())
        return;
    const bool one = rows.size() == 1;
    const int answer = platform::MessageBox(
        this, one ? QStringLiteral("Are you sure you want to delete this feed?") : QStringLiteral("Are you sure you want to delete these feeds?"),
        one ? QStringLiteral("Delete Feed") : QStringLiteral("Delete Feeds"), platform::MB_YESNO | platform::MB_ICONQUESTION);
    if (answer != platform::IDYES)
        return;
    for (QTreeWidgetItem* row : rows) {
        m_feeds->MarkDeleted(FeedOfRow(row));
        // Deleting an item also takes it out of the tree. The loop runs over a separate list of
        // the selection, so it is not disturbed.
        delete row;
    }
    m_feeds->WakeUpdater();
    m_changes = true;
    UpdateButtons();
}

void TfrmFeedorn::btnSaveClick()
{
    // A list that could not be saved (a full disk, a read-only folder) keeps the window open with
    // the edits, so that they can be saved again or dropped with Cancel; the file keeps the list
    // it held.
    if (!m_feeds->SaveFeedList()) {
        const QString reason = m_feeds->SaveError();
        LogLine(777, QStringLiteral("The feed list could not be saved: ") + reason);
        platform::MessageBox(this,
                             QStringLiteral("The feed list could not be saved: %1\n\nFree some space and press OK again, "
                                            "or press Cancel to drop your changes.")
                                 .arg(reason),
                             QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    // The rows can go because the next showEvent builds them again from the feeds.
    ListView->clear();
    FormClose();
}

void TfrmFeedorn::btnCancelClick()
{
    // Unsaved edits are dropped by reading the file again, once no update is running.
    if (m_changes)
        m_reloadPending = true;
    ListView->clear();
    FormClose();
}

// Leaves a new updater running on the same feed list, with the reload done in between if Cancel
// asked for one.
void TfrmFeedorn::RestartUpdater()
{
    // The updater finishes (or abandons) its step before anything it may be using changes.
    m_updater.reset();
    if (m_reloadPending) {
        m_feeds->LoadFeedList(true);
        m_reloadPending = false;
    }
    m_updater = std::make_unique<TFeedUpdater>(*m_feeds, &TfrmFeedorn::LogLine, m_window->Handle(), m_limits);
}

void TfrmFeedorn::FormClose()
{
    // Read before hide(), since the restart and the choice at the end both depend on how the
    // window stood on entry.
    const bool wasVisible = isVisible();
    // A pending reload needs the restart even when the window is already hidden, or the dropped
    // edits would stay in memory.
    if (wasVisible || m_reloadPending)
        RestartUpdater();
    m_closing = true;
    hide();
    m_closing = false;
    if (m_notifyWindow) {
        win::PostMessage(m_notifyWindow, m_hidedMessage, 0, 0);
        // Cleared so that one request to show the window gets one notice that it was hidden.
        m_notifyWindow = 0;
    }
    // Closing the shown window normally just hides it and the helper runs on; a further FormClose
    // then finds it hidden and ends the program. Started with "/CONFIG", the first close already
    // ends it.
    if (!wasVisible || m_configStart)
        emit Finished();
}
