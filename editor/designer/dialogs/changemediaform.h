#pragma once
// "Change Media": after a page was made from a layout, the user names it, sets its duration,
// transition and page ID, and replaces the layout's media, texts and plug-in settings item by
// item, with a preview in the player. OK saves the page; Cancel puts every replaced value back.
// Both editors open it (the page list editor and the script editor).
#include "core/controls/forms/classVorlaneForm.h"
#include "core/model/records/VorlaneProduct.h"
#include "editor/library/dialogs/PageTimeChoice.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class tVorlaneSession;

class TfrmChangeMedia : public TVorlaneForm {
    Q_OBJECT
public:
    // Entries of the duration list.
    enum {
        kInfinite = PageTimeChoice::kInfinite,
        kUntilMediaFinishes = PageTimeChoice::kUntilMediaFinishes,
        kTimeInSeconds = PageTimeChoice::kTimeInSeconds
    };

    explicit TfrmChangeMedia(QWidget* owner = nullptr);
    ~TfrmChangeMedia() override;

    // Shows a page in the player and waits until the preview ends: the page's row id and the media
    // folder. Set by the caller from its preview launcher; without one "&Preview" does nothing.
    std::function<void(int pageId, const QString& mediaFolder)> Previewer;
    // The page's targeting masks: the caller copies them in before Execute and back after OK.
    tTargetingMasks Masks{};

    // True after OK (the page is saved then); false at once without a page.
    bool Execute(tVorlaneProduct* page, tVorlaneSession* session, bool showTargets, const QString& mediaFolder);

    // The handlers, callable by tests. row counts from 0 (the first item).
    void ValueListEditor1EditButtonClick(int row);
    void btnOKClick();
    void btnPreviewClick();
    void cboTimeChange();
    // Shown when the caller asks for it; what it should do is not decided yet.
    void btnTargetsClick() {}

    // The choose-media callback handed to plug-ins configured from the dialog: the media selector
    // in the media folder of plug-in requests, preset to the buffer's name; true on OK with at most
    // capacity - 1 characters of the chosen name (and a terminating zero) in the buffer.
    static std::int32_t ChooseMediaCallback(const char16_t* caption, char16_t* buffer, const char16_t* extensions,
                                            std::int32_t capacity);

    // The media file extensions a media row offers: every kind but plug-ins.
    static QString MediaRowExtensions();
    // The statement of the duplicate page ID test.
    static QString DuplicatePageIdStatement(const QString& pageId, const tVorlaneProduct& page);

    // A row's value as the dialog holds it.
    QString RowValue(int row) const;
    void SetRowValue(int row, const QString& value);

    QLineEdit* edName() const { return name_; }
    QComboBox* cboTime() const { return time_; }
    QSpinBox* seDuration() const { return duration_; }
    QComboBox* cbTransitions() const { return transitions_; }
    QLineEdit* edBarcode() const { return barcode_; }
    QTableWidget* ValueListEditor1() const { return values_; }
    QPushButton* btnPreview() const { return preview_; }
    QPushButton* btnTargets() const { return targets_; }
    QPushButton* btnOK() const { return ok_; }
    QPushButton* btnCancel() const { return cancel_; }
    QWidget* pnlHidden() const { return hidden_; }

private:
    // The replaced value of each item, to put back on Cancel.
    struct tRestoreCopy {
        tDisplayItem* item = nullptr;
        QString value;
    };
    void FillRows();
    void AddRow(const QString& key, const QString& value);
    int ChosenTime() const;
    void ApplyDetailsTo(tVorlaneProduct& page) const;
    void ApplyRows();
    void RestoreItems();
    void ConfigurePlugin(tDisplayItem& item);
    void ChooseFileForRow(int row, const QString& caption, const QString& extensions);

    tVorlaneProduct* page_ = nullptr;
    tVorlaneSession* session_ = nullptr;
    QString mediaFolder_;
    std::vector<tRestoreCopy> restore_;
    QLineEdit* name_;
    QComboBox* time_;
    QSpinBox* duration_;
    QComboBox* transitions_;
    QLineEdit* barcode_;
    QTableWidget* values_;
    QPushButton* preview_;
    QPushButton* targets_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* hidden_;
};
