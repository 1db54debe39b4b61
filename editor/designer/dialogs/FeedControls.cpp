/*
 * Lets the user choose, feed by feed, what happens to the story position when a page exits.
 * Execute copies the caller's entries into working_, lists the client's feeds beside them and runs
 * the dialog. Selecting a row loads its entry into the action and amount fields, and a change
 * there goes straight back into working_ and the row's text. The caller's list is rewritten after
 * OK alone. While the dialog is open, a notification from the client reloads the feeds and
 * rebuilds the rows.
 */
#include "editor/designer/dialogs/FeedControls.h"

#include "editor/designer/dialogs/FeedDialogBar.h"
#include "player/feeds/VorlaneRSSInterface.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The position in this table is the action number kept in the entries and also the index in the
// combo box, so reordering the captions would change what existing entries mean.
const char* const kActionCaptions[] = {"Do Nothing",
                                       "Reset to First Story",
                                       "Increase Story Position By:",
                                       "Decrease Story Position By:",
                                       "Increase Story Position Automatically",
                                       "Decrease Story Position Automatically",
                                       "Randomize Stories"};
constexpr int kActionCount = int(std::size(kActionCaptions));

bool UsesAmount(int action)
{
    return action == 2 || action == 3;
}

// An action outside the table, such as -1 or 7, is shown as 0. The entry itself keeps its number
// until the user edits it.
int ShownAction(int action)
{
    return action >= 0 && action < kActionCount ? action : 0;
}

}  // namespace

QString FeedActionCaption(int action)
{
    return QString::fromLatin1(kActionCaptions[ShownAction(action)]);
}

// Action 2 with amount 5 reads "Increase Story Position By: 5"; action 1 shows no number, whatever
// its amount.
QString FeedActionText(const TFeedControlItem& entry)
{
    QString text = FeedActionCaption(entry.action);
    if (UsesAmount(entry.action))
        text += u' ' + QString::number(entry.amount);
    return text;
}

TExtControl::TExtControl(QWidget* owner)
    : TVorlaneForm(owner),
      source_(MakeFeedSourceList(Body())),
      feeds_(new QTreeWidget(Body())),
      actions_(new QComboBox(Body())),
      amount_(new QSpinBox(Body()))
{
    setObjectName(QStringLiteral("ExtControl"));
    setWindowTitle(QStringLiteral("External Source Page Controls"));
    SetHeaderCaption(QStringLiteral("External Source Page Controls"));
    SetPosition(poMainFormCenter);


    feeds_->setObjectName(QStringLiteral("lvFeeds"));
    feeds_->setColumnCount(2);
    feeds_->setHeaderLabels({QStringLiteral("Feed"), QStringLiteral("When Page Exits")});
    feeds_->setRootIsDecorated(false);
    feeds_->setItemsExpandable(false);
    feeds_->setSelectionMode(QAbstractItemView::SingleSelection);
    feeds_->setSelectionBehavior(QAbstractItemView::SelectRows);
    feeds_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    feeds_->setSortingEnabled(false);
    feeds_->header()->setSectionsClickable(false);
    // The action column takes the rest of the width, so that the longest action reads whole.
    feeds_->header()->setStretchLastSection(true);
    feeds_->setColumnWidth(0, 190);

    actions_->setObjectName(QStringLiteral("cboActions"));
    for (const char* caption : kActionCaptions)
        actions_->addItem(QString::fromLatin1(caption));
    amount_->setObjectName(QStringLiteral("spinAmount"));
    // FitFeedColumn measures the captions with " 99999" after them; a longer maximum here needs a
    // wider text there.
    amount_->setRange(1, 99999);
    amount_->setValue(1);
    amount_->setMinimumWidth(80);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Source:"), Body()));
    top->addWidget(source_, 1);
    auto* exits = new QHBoxLayout;
    exits->addWidget(new QLabel(QStringLiteral("When Page Exits:"), Body()));
    exits->addWidget(actions_, 1);
    exits->addWidget(amount_);

    const tFeedDialogBar bar = MakeFeedDialogBar(this, [this] { done(mrOk); }, [this] {
        if (client_)
            client_->ShowHelperConfig();
    });
    config_ = bar.config;
    ok_ = bar.ok;
    cancel_ = bar.cancel;

    auto* content = new QVBoxLayout;
    content->setContentsMargins(14, 10, 14, 8);
    content->setSpacing(8);
    content->addLayout(top);
    content->addWidget(feeds_, 1);
    content->addLayout(exits);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(content, 1);
    layout->addWidget(bar.bar);

    // Connected after the combo box and the amount are filled, so that setting them up does not
    // run the handlers.
    connect(feeds_, &QTreeWidget::itemSelectionChanged, this, [this] { lvFeedsSelectItem(); });
    connect(actions_, &QComboBox::currentIndexChanged, this, [this] { cboActionsChange(); });
    connect(amount_, &QSpinBox::valueChanged, this, [this] { cboActionsChange(); });

    setFixedSize(489, 417);
}

TExtControl::~TExtControl()
{
    // The notification captures this dialog, so it must not stay with the client if the dialog
    // goes while Execute is still running.
    if (client_)
        client_->SetHidedNotification({});
}

bool TExtControl::Execute(tRSSInterface& feedClient, TFeedControList& controls)
{
    client_ = &feedClient;
    // The edits go into a copy made through the text form, so Cancel leaves the caller's list as
    // it was.
    FeedControlsFromText(working_, FeedControlsToText(controls));
    // A client that has read nothing yet, or only long ago, would list no feeds (or gone ones).
    if (feedClient.FeedCount() == 0 || feedClient.DataExpired())
        feedClient.LoadFeeds(false);
    feedClient.SetHidedNotification([this] { FeedsChanged(); });
    FillFeedList();
    const bool ok = ShowModal() == mrOk;
    // Taken back before client_ is cleared: the client outlives this call and must not call into a
    // closed dialog.
    feedClient.SetHidedNotification({});
    client_ = nullptr;
    if (!ok)
        return false;
    // An entry set back to doing nothing leaves the page.
    controls.Clear();
    for (int i = 0; i < working_.Count(); ++i) {
        const TFeedControlItem* entry = working_.GetItem(i);
        if (entry->action == 0)
            continue;
        // The caller's list gets entries of its own; working_ keeps those it owns.
        auto copy = std::make_unique<TFeedControlItem>(*entry);
        controls.Add(std::move(copy));
    }
    return true;
}

void TExtControl::FillFeedList()
{
    // Marks the entries that got a row through their feed; the second loop adds rows for the rest.
    std::vector<bool> listed(size_t(working_.Count()), false);
    // Clearing the rows would otherwise report a selection change in the middle of the rebuild.
    // The handler is called once at the end instead.
    const QSignalBlocker quiet(feeds_);
    feeds_->clear();
    auto addRow = [this](const QString& caption, int feedId, const QString& exits) {
        auto* row = new QTreeWidgetItem(feeds_, {caption, exits});
        // The feed id travels with the row, since the caption holds a name and a story count and
        // is no key. Both edit handlers read it back from here.
        row->setData(0, Qt::UserRole, feedId);
    };
    const int feedCount = client_ ? client_->FeedCount() : 0;
    for (int i = 0; i < feedCount; ++i) {
        const int id = client_->GetFeedID(i);
        const int index = working_.IndexOfFeed(id);
        if (index >= 0)
            listed[size_t(index)] = true;
        addRow(client_->GetFeedName(id) + QStringLiteral("  (") + QString::number(client_->GetStoryCount(id)) +
                   QStringLiteral(" stories)"),
               id, index >= 0 ? FeedActionText(*working_.GetItem(index)) : FeedActionCaption(0));
    }
    // Entries for feeds the helper does not know (any more) keep a row, so they can still be
    // seen and edited.
    for (int i = 0; i < working_.Count(); ++i) {
        if (listed[size_t(i)])
            continue;
        const TFeedControlItem* entry = working_.GetItem(i);
        addRow(QStringLiteral("Feed ") + QString::number(entry->feedId) + QStringLiteral(" not found..."),
               entry->feedId, FeedActionText(*entry));
    }
    FitFeedColumn();
    // The rebuild dropped the selection, so this disables both fields until a row is selected
    // again.
    lvFeedsSelectItem();
}

void TExtControl::showEvent(QShowEvent* event)
{
    TVorlaneForm::showEvent(event);
    // The fit done by FillFeedList before the dialog shows returns at once, so the first real one
    // happens here.
    FitFeedColumn();
}

void TExtControl::FitFeedColumn()
{
    // The feed's name reads whole beside the longest action the list can show: the dialog grows
    // wider for long names (about its middle once shown, never past the screen), and a name still
    // too long for the screen ends in "..." with the whole name in its hint.
    // The list's width is known once the dialog shows; a refill while shown fits again.
    if (!isVisible())
        return;
    const QFontMetrics metrics(feeds_->font());
    int actionWidth = 0;
    for (const char* caption : kActionCaptions)
        actionWidth = std::max(actionWidth, metrics.horizontalAdvance(QString::fromLatin1(caption) + QStringLiteral(" 99999")));
    actionWidth += 24;
    int nameWidth = feeds_->header()->sectionSizeHint(0);
    for (int i = 0; i < feeds_->topLevelItemCount(); ++i)
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(feeds_->topLevelItem(i)->text(0)) + 16);
    int viewport = feeds_->viewport()->width();
    // A negative spare is the width that is missing. With a viewport of 470, actions of 260 and
    // names of 300 it is -90, so a 489 wide dialog asks for 579 and the feed column gets its 300.
    const int spare = viewport - actionWidth - nameWidth;
    if (spare < 0) {
        const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
        const int wanted = std::min(width() - spare, work.width() - 40);
        // The dialog grows but does not shrink back when a refill brings shorter names.
        if (wanted > width()) {
            const QPoint centre = frameGeometry().center();
            // The new viewport width is worked out rather than read again, so the column width
            // below does not depend on the layout having run.
            viewport += wanted - width();
            setFixedWidth(wanted);
            // The 40 pixels held back from the screen's width keep the upper bound of this clamp
            // above the lower one, as std::clamp requires.
            if (isVisible())
                move(std::clamp(centre.x() - wanted / 2, work.left(), work.right() - wanted), y());
        }
    }
    feeds_->setColumnWidth(0, std::max(190, std::min(nameWidth, viewport - actionWidth)));
    for (int i = 0; i < feeds_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = feeds_->topLevelItem(i);
        // An empty hint replaces an earlier one once the name fits.
        row->setToolTip(0, metrics.horizontalAdvance(row->text(0)) + 16 > feeds_->columnWidth(0) ? row->text(0) : QString());
    }
}

void TExtControl::FeedsChanged()
{
    if (client_)
        client_->LoadFeeds(false);
    FillFeedList();
}

void TExtControl::lvFeedsSelectItem()
{
    QTreeWidgetItem* row = feeds_->selectedItems().isEmpty() ? nullptr : feeds_->selectedItems().first();
    actions_->setEnabled(row != nullptr);
    if (row) {
        // Setting the fields emits their change signals. Unsuppressed, cboActionsChange would
        // store the new action with the previous row's amount, and would create an entry for a
        // feed that was merely looked at.
        suppress_ = true;
        const int index = working_.IndexOfFeed(row->data(0, Qt::UserRole).toInt());
        const TFeedControlItem* entry = index >= 0 ? working_.GetItem(index) : nullptr;
        actions_->setCurrentIndex(entry ? ShownAction(entry->action) : 0);
        amount_->setValue(entry ? entry->amount : 1);
        suppress_ = false;
    }
    // Has to follow the loading above, because it reads the action now shown in the combo box.
    amount_->setEnabled(row != nullptr && UsesAmount(actions_->currentIndex()));
}

void TExtControl::cboActionsChange()
{
    if (suppress_ || feeds_->selectedItems().isEmpty())
        return;
    QTreeWidgetItem* row = feeds_->selectedItems().first();
    amount_->setEnabled(UsesAmount(actions_->currentIndex()));
    const int feedId = row->data(0, Qt::UserRole).toInt();
    int index = working_.IndexOfFeed(feedId);
    // A feed gets its entry at the first change. Setting it back to action 0 keeps the entry in
    // working_ until Execute leaves it out.
    if (index < 0) {
        auto entry = std::make_unique<TFeedControlItem>();
        entry->feedId = feedId;
        entry->action = 0;
        entry->amount = 1;
        working_.Add(std::move(entry));
        index = working_.Count() - 1;
    }
    TFeedControlItem* entry = working_.GetItem(index);
    entry->action = actions_->currentIndex();
    // The amount is stored even for actions that do not use it, so switching to action 2 or 3
    // later picks up the same number.
    entry->amount = amount_->value();
    row->setText(1, FeedActionText(*entry));
}
