#pragma once
// The dialog that edits one feed's settings, or the schedule, media and filter settings that
// several feeds share.
#include <QDialog>

#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class TGradientPanel;
class TRSSFeed;
class TframeVorlane;

struct TFeedPreset {
    const char* group;
    const char* caption;
    const char* url;
};

class TfrmEditItem : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditItem(QWidget* owner);

    // Modal; true on OK, with the values written into the feed(s) under their locks.
    bool EditFeed(TRSSFeed& feed);
    bool EditFeeds(const std::vector<TRSSFeed*>& feeds);

    static const std::vector<TFeedPreset>& Presets();
    // Fills the fields from preset row (as choosing it in the presets menu does).
    void ApplyPreset(int row);

    QLineEdit* edtName = nullptr;
    QLineEdit* edtURL = nullptr;
    QSpinBox* seFrequency = nullptr;
    QCheckBox* cbxDownload = nullptr;
    QCheckBox* cbCacheMedia = nullptr;
    QCheckBox* cbClearOutOfDateFeedsAfter = nullptr;
    QSpinBox* seClearAfterHours = nullptr;
    QLineEdit* edtFilterWith = nullptr;
    QLineEdit* edtFilterWithout = nullptr;
    QPushButton* btnPresets = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QGroupBox* gbInformation = nullptr;
    QGroupBox* gbManagement = nullptr;
    QGroupBox* gbFilter = nullptr;
    QMenu* PopupMenu = nullptr;

private:
    void FillFrom(const TRSSFeed& feed);
    void btnOKClick();
    void btnPresetsClick();
    void edtNameChange();
    void LayoutGroups(bool withInformation);

    TframeVorlane* m_header = nullptr;
    TGradientPanel* m_footer = nullptr;
};
