#pragma once
// Edits what the player does with each feed when a page is left: keep, reset, move on or back by
// an amount or by the stories shown, or shuffle. Works on a copy of the page's feed controls and
// writes it back only on OK.
#include "core/controls/forms/classVorlaneForm.h"
#include "core/model/records/VorlaneProduct.h"

#include <vector>

class QComboBox;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class tRSSInterface;

// "Do Nothing" ... "Randomize Stories" for actions 0 to 6; an action outside them does nothing
// when the page is left and reads "Do Nothing".
QString FeedActionCaption(int action);
// The "When Page Exits" text of an entry: the caption, and the amount for actions 2 and 3.
QString FeedActionText(const TFeedControlItem& entry);

class TExtControl : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TExtControl(QWidget* owner = nullptr);
    ~TExtControl() override;

    // Shows the dialog modally on the page's controls; true when it closed with OK, controls then
    // holding the result without the entries that do nothing. The client's change notification is
    // this dialog's while it runs.
    bool Execute(tRSSInterface& feedClient, TFeedControList& controls);

    // The helper announced new data: reloads the feeds and refills the rows, keeping the edits.
    void FeedsChanged();
    void FillFeedList();

    QComboBox* cboSource() const { return source_; }
    QTreeWidget* lvFeeds() const { return feeds_; }
    QComboBox* cboActions() const { return actions_; }
    QSpinBox* spinAmount() const { return amount_; }
    QPushButton* btnConfig() const { return config_; }
    QPushButton* btnOK() const { return ok_; }
    QPushButton* btnCancel() const { return cancel_; }
    const TFeedControList& Working() const { return working_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitFeedColumn();
    void lvFeedsSelectItem();
    void cboActionsChange();

    tRSSInterface* client_ = nullptr;
    TFeedControList working_;
    bool suppress_ = false;
    QComboBox* source_;
    QTreeWidget* feeds_;
    QComboBox* actions_;
    QSpinBox* amount_;
    QPushButton* config_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
