#pragma once
// Chooses which feed, story and field of the feed helper's stories a display item shows: the
// item's external source record goes in and, on OK, comes back with the choice.
#include "core/controls/forms/classVorlaneForm.h"

#include <QtGlobal>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class tRSSInterface;
struct tExternalSource;

// The field list's index of a record's field code (the media file, code 3, is not offered and
// reads as the media description; an unknown code as the story title), and back.
int FeedFieldListIndex(int fieldCode);
int FeedFieldCode(int listIndex);

class TfrmRSSSetup : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TfrmRSSSetup(QWidget* owner = nullptr);
    ~TfrmRSSSetup() override;

    // Shows the dialog modally on source; true when it closed with OK, source then holding the
    // choice. lockField keeps the field as it is; lockStory keeps the story and the field. The
    // client's change notification is this dialog's while it runs.
    bool Execute(tRSSInterface& feedClient, tExternalSource& source, bool lockField, bool lockStory);

    // The helper announced new data: reloads the feeds, keeping the selected one.
    void FeedsChanged();
    void btnRefreshClick();

    QComboBox* cboSource() const { return source_; }
    QComboBox* cboFeeds() const { return feeds_; }
    QSpinBox* spinStory() const { return story_; }
    QComboBox* cboField() const { return field_; }
    QLabel* lblStory() const { return storyLabel_; }
    QLabel* lblField() const { return fieldLabel_; }
    QPushButton* btnRefresh() const { return refresh_; }
    QPushButton* btnConfig() const { return config_; }
    QPushButton* btnOK() const { return ok_; }
    QPushButton* btnCancel() const { return cancel_; }

private:
    void FillFeedCombo();
    void ReloadFeeds();
    void btnOKClick();

    tRSSInterface* client_ = nullptr;
    quint16 selectedFeedId_ = 0;
    QComboBox* source_;
    QComboBox* feeds_;
    QSpinBox* story_;
    QComboBox* field_;
    QLabel* storyLabel_;
    QLabel* fieldLabel_;
    QPushButton* refresh_;
    QPushButton* config_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
