/*
 * Fills a modal dialog from an external source record and writes the user's choice back only when
 * it closes with OK. Execute lends the feed client to the dialog through client_ until the dialog
 * closes; ReloadFeeds and FillFeedCombo read the feeds from it, and both the Refresh button and
 * the client's notification lead back to them. selectedFeedId_ carries the wanted feed across a
 * rebuild of the list, so it has to be set before ReloadFeeds runs. Two free functions translate
 * between the record's field codes and list positions, which differ from code 3 up.
 */
#include "editor/designer/dialogs/frmRSSConfig.h"

#include "core/model/items/DisplayItem.h"
#include "editor/designer/dialogs/FeedDialogBar.h"
#include "platform/gui/MessageBox.h"
#include "player/feeds/VorlaneRSSInterface.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order is part of the mapping: an entry's position is the index that FeedFieldListIndex and
// FeedFieldCode calculate with, so moving one changes the code stored for it.
const char* const kFieldCaptions[] = {"Story Title",    "Story Content",  "Media Description",      "Full Story URL",
                                      "Published Date", "Published Time", "Published Date and Time"};
constexpr int kFieldCount = int(std::size(kFieldCaptions));

}  // namespace

int FeedFieldListIndex(int fieldCode)
{
    // Codes after 2 sit one place lower: 3 lands on 2, 7 on 6. Code 8 gives 7, past the last
    // index, and falls back to 0.
    const int index = fieldCode > 2 ? fieldCode - 1 : fieldCode;
    return index >= 0 && index < kFieldCount ? index : 0;
}

int FeedFieldCode(int listIndex)
{
    // QComboBox reports -1 when nothing is selected, which ends here as code 0.
    if (listIndex < 0 || listIndex >= kFieldCount)
        return 0;
    return listIndex < 3 ? listIndex : listIndex + 1;
}

TfrmRSSSetup::TfrmRSSSetup(QWidget* owner)
    : TVorlaneForm(owner),
      source_(MakeFeedSourceList(Body())),
      feeds_(new QComboBox(Body())),
      story_(new QSpinBox(Body())),
      field_(new QComboBox(Body())),
      storyLabel_(new QLabel(QStringLiteral("Story:"), Body())),
      fieldLabel_(new QLabel(QStringLiteral("Field:"), Body())),
      refresh_(new QPushButton(QStringLiteral("Refresh"), Body()))
{
    setObjectName(QStringLiteral("frmRSSSetup"));
    setWindowTitle(QStringLiteral("External Source Configuration"));
    SetHeaderCaption(QStringLiteral("External Source"));
    SetPosition(poMainFormCenter);

    feeds_->setObjectName(QStringLiteral("cboFeeds"));
    refresh_->setObjectName(QStringLiteral("btnRefresh"));
    story_->setObjectName(QStringLiteral("spinStory"));
    story_->setRange(1, 65535);
    story_->setValue(1);
    field_->setObjectName(QStringLiteral("cboField"));
    for (const char* caption : kFieldCaptions)
        field_->addItem(QString::fromLatin1(caption));
    storyLabel_->setBuddy(story_);
    fieldLabel_->setBuddy(field_);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(14, 10, 14, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(new QLabel(QStringLiteral("Source:"), Body()), 0, 0);
    grid->addWidget(source_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Feed:"), Body()), 1, 0);
    grid->addWidget(feeds_, 1, 1);
    grid->addWidget(refresh_, 1, 2);
    grid->addWidget(storyLabel_, 2, 0);
    grid->addWidget(story_, 2, 1, Qt::AlignLeft);
    grid->addWidget(fieldLabel_, 3, 0);
    grid->addWidget(field_, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    story_->setMinimumWidth(90);

    const tFeedDialogBar bar = MakeFeedDialogBar(this, [this] { btnOKClick(); }, [this] {
        if (client_)
            client_->ShowHelperConfig();
    });
    config_ = bar.config;
    ok_ = bar.ok;
    cancel_ = bar.cancel;
    // Qt can let Enter press an auto-default button in a dialog; turning that off keeps Refresh
    // out of that role.
    refresh_->setAutoDefault(false);

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(bar.bar);

    connect(refresh_, &QPushButton::clicked, this, [this] { btnRefreshClick(); });

    setFixedSize(489, 241);
}

TfrmRSSSetup::~TfrmRSSSetup()
{
    // client_ is set only while Execute runs. The callback registered there captures this, so it
    // must not outlive the dialog.
    if (client_)
        client_->SetHidedNotification({});
}

bool TfrmRSSSetup::Execute(tRSSInterface& feedClient, tExternalSource& source, bool lockField, bool lockStory)
{
    client_ = &feedClient;
    source_->setCurrentIndex(source.sourceKind < source_->count() ? source.sourceKind : 0);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Must precede ReloadFeeds, which looks for this id while it fills the list.
    selectedFeedId_ = source.feedId;
    ReloadFeeds();
    // The record counts stories from 0, the spin box from 1: selector 4 shows as 5. The sum is
    // taken in 64 bits, then held within the spin box's range.
    story_->setValue(int(std::clamp<qint64>(qint64(source.storySelector) + 1, 1, 65535)));
    field_->setCurrentIndex(FeedFieldListIndex(source.option));
    QGuiApplication::restoreOverrideCursor();

    feedClient.SetHidedNotification([this] { FeedsChanged(); });
    story_->setEnabled(!lockStory);
    storyLabel_->setEnabled(!lockStory);
    field_->setEnabled(!lockField && !lockStory);
    fieldLabel_->setEnabled(!lockField && !lockStory);

    const bool ok = ShowModal() == mrOk;
    feedClient.SetHidedNotification({});
    if (ok) {
        // Locked controls still hold what the record held, so writing them back keeps it.
        source.storySelector = story_->value() - 1;
        source.option = quint8(FeedFieldCode(field_->currentIndex()));
        source.feedId = quint16(feeds_->currentData().toInt());
        // No selection is -1, which the unsigned cast alone would turn into 255.
        source.sourceKind = quint8(std::max(0, source_->currentIndex()));
    }
    client_ = nullptr;
    return ok;
}

void TfrmRSSSetup::ReloadFeeds()
{
    if (client_)
        client_->LoadFeeds(false);
    FillFeedCombo();
}

void TfrmRSSSetup::FillFeedCombo()
{
    feeds_->clear();
    if (!client_)
        return;
    int selected = -1;
    for (int i = 0; i < client_->FeedCount(); ++i) {
        const int id = client_->GetFeedID(i);
        feeds_->addItem(QString::number(id) + QStringLiteral(" - ") + client_->GetFeedName(id) + QStringLiteral("  (") +
                            QString::number(client_->GetStoryCount(id)) + QStringLiteral(" stories)"),
                        id);
        // The first match wins. If the id is not in the list, selected stays -1 and the first feed
        // is chosen below.
        if (selected < 0 && quint16(id) == selectedFeedId_)
            selected = feeds_->count() - 1;
    }
    feeds_->setCurrentIndex(selected >= 0 ? selected : (feeds_->count() > 0 ? 0 : -1));
}

void TfrmRSSSetup::FeedsChanged()
{
    // With an empty list the old id is kept, so that feed is selected again once the feeds return.
    if (feeds_->currentIndex() >= 0)
        selectedFeedId_ = quint16(feeds_->currentData().toInt());
    ReloadFeeds();
}

void TfrmRSSSetup::btnRefreshClick()
{
    // Unlike FeedsChanged, this forgets the earlier id when nothing is selected.
    selectedFeedId_ = feeds_->currentIndex() >= 0 ? quint16(feeds_->currentData().toInt()) : 0;
    ReloadFeeds();
}

void TfrmRSSSetup::btnOKClick()
{
    if (feeds_->currentIndex() < 0) {
        platform::MessageBox(this, QStringLiteral("You must choose a feed before pressing OK."), QStringLiteral("Error"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    done(mrOk);
}
