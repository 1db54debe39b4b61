#pragma once
// The slide show's settings dialog: slides with their schedules, loop settings and whether the
// show lives in a slide list file. It edits the panel's list and option block in place; the
// caller keeps copies and puts them back unless the dialog closes with OK.
#include "core/plugins/PluginAbi.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace slidane {

class TPlayback;
class TSlide;
class TSlideList;
struct TSlidaneParams;

// Room for the page id a host answers into while the dialog is open.
constexpr int kPageIDCapacity = 255;

class TfrmSlidaneConfiguration : public QDialog {
    Q_OBJECT
public:
    // commandCallback is the host's ANSI command callback (may be null), handle the media handle
    // it is called with.
    TfrmSlidaneConfiguration(TPlayback* playback, VlnChooseMediaCallback chooser, VlnCommandCallbackA commandCallback,
                             std::int32_t handle, QWidget* owner = nullptr);
    ~TfrmSlidaneConfiguration() override;

    // The page id text a host's answer to "GetPageID" is stored in while the dialog is open; the
    // dialog's own unless the caller gives another.
    QString* PageIDBuffer() { return pageIDBuffer_; }
    void SetPageIDBuffer(QString* buffer) { pageIDBuffer_ = buffer ? buffer : &pageID_; }

    // How the colour button asks for a colour; tests put their own answer here. Returns false
    // when nothing was chosen.
    using ColourChooser = std::function<bool(QWidget* parent, std::uint32_t& colour)>;
    void SetColourChooser(ColourChooser chooser) { colourChooser_ = std::move(chooser); }

    // Every way of closing passes here: change handlers stop reacting from then on.
    void done(int result) override;

    // Handlers, public so that tests can run them as a click would.
    void FormShow();
    void lvSlidesClick();
    void lvSlidesDblClick();
    void edMediaFileChange(QObject* control);
    void edMediaFileExit();
    void btMediaBrowseClick();
    void btAddBlankSlideClick(bool browse);
    void btCopySlideClick();
    void btDeleteSlideClick();
    void btMoveUpClick() { MoveItem(-1); }
    void btMoveDownClick() { MoveItem(1); }
    void MoveItem(int delta);
    // A drop on row target (-1 below the last row) of the row being dragged.
    bool lvSlidesDragOver(bool fromList) const;
    void lvSlidesDragDrop(int targetRow);
    void spinLoopCountChange();
    void sbPageSelClick();
    void StorageModeClick();
    void txtSlidefilenameChange();
    void txtSlidefilenameExit();
    void btnPickClick();
    void btnLoadClick();
    void JvOfficeColorButtonClick();
    void btOKClick();

    // Controls, by the names the handlers use.
    QTabWidget* PageControl() const { return pageControl_; }
    QButtonGroup* StorageMode() const { return storageMode_; }
    QRadioButton* StorageModeItem(int index) const { return index == 0 ? storagePage_ : storageFile_; }
    QLineEdit* txtSlidefilename() const { return txtSlidefilename_; }
    QPushButton* btnPick() const { return btnPick_; }
    QPushButton* btnLoad() const { return btnLoad_; }
    QCheckBox* cbxSeemless() const { return cbxSeemless_; }
    QTreeWidget* lvSlides() const { return lvSlides_; }
    QPushButton* btMoveUp() const { return btMoveUp_; }
    QPushButton* btMoveDown() const { return btMoveDown_; }
    QPushButton* btAddSlide() const { return btAddSlide_; }
    QPushButton* btAddBlankSlide() const { return btAddBlankSlide_; }
    QPushButton* btCopySlide() const { return btCopySlide_; }
    QPushButton* btDeleteSlide() const { return btDeleteSlide_; }
    QWidget* pnlTools() const { return pnlTools_; }
    QLineEdit* edMediaFile() const { return edMediaFile_; }
    QPushButton* btMediaBrowse() const { return btMediaBrowse_; }
    QComboBox* cbTransition() const { return cbTransition_; }
    QSpinBox* spinTransitionTime() const { return spinTransitionTime_; }
    QSpinBox* spinDuration() const { return spinDuration_; }
    QLabel* lblDisplayTime() const { return lblDisplayTime_; }
    QCheckBox* chbxMediaWait() const { return chbxMediaWait_; }
    QLabel* lblBackground() const { return lblBackground_; }
    QCheckBox* chbxTransparent() const { return chbxTransparent_; }
    QLabel* lblColour() const { return lblColour_; }
    QToolButton* JvOfficeColorButton() const { return colourButton_; }
    std::uint32_t ButtonColour() const { return buttonColour_; }
    QRadioButton* rbDisabled() const { return rbDisabled_; }
    QRadioButton* rbEnabled() const { return rbEnabled_; }
    QRadioButton* rbEnabledBetween() const { return rbEnabledBetween_; }
    QSpinBox* spinFromH() const { return spinFromH_; }
    QSpinBox* spinFromM() const { return spinFromM_; }
    QSpinBox* spinToH() const { return spinToH_; }
    QSpinBox* spinToM() const { return spinToM_; }
    QDateEdit* dateFrom() const { return dateFrom_; }
    QDateEdit* dateTo() const { return dateTo_; }
    QLabel* lblFromDate() const { return lblFromDate_; }
    QLabel* lblToDate() const { return lblToDate_; }
    QCheckBox* chbxIgDate() const { return chbxIgDate_; }
    QSpinBox* spinLoopCount() const { return spinLoopCount_; }
    QLabel* lblLoopEnd() const { return lblLoopEnd_; }
    QRadioButton* rdOnLoopEnd(int index) const { return rdOnLoopEnd_[index]; }
    QLineEdit* edBarcode() const { return edBarcode_; }
    QPushButton* sbPageSel() const { return sbPageSel_; }
    QPushButton* btOK() const { return btOK_; }
    QPushButton* btCancel() const { return btCancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildManagementTab(QWidget* tab);
    void BuildEditorTab(QWidget* tab);
    void BuildAdvancedTab(QWidget* tab);
    void ConnectEditingControls();

    TSlideList& List() const;
    TSlidaneParams& Block() const;
    QString MediaFolder() const;
    QList<int> SelectedRows() const;
    void SelectOnly(const QList<int>& rows);
    void FillFromSlide(const TSlide& slide);
    void StandardValue();
    void DisableOrEnableUserChoice();
    void DisableOrEnable(QWidget* control, bool enabled);
    void SlideToListView(QTreeWidgetItem* item, const TSlide& slide, bool opening);
    void RebuildRows();
    void FitDateColumns();
    void SetOKButton();
    void SetButtonColour(std::uint32_t colour);
    QString ChooseFile(const QString& caption, const QString& current, const QString& filter);

    TPlayback* playback_;  // not owned: the instance's panel, whose list and block are edited
    VlnChooseMediaCallback chooser_;
    VlnCommandCallbackA commandCallback_;
    std::int32_t handle_;
    QString pageID_;
    QString* pageIDBuffer_ = &pageID_;
    bool loading_ = false;  // controls are being filled from a slide
    bool moving_ = false;   // rows are being moved or selected by a command
    bool closing_ = false;  // OK was taken or the form is closing
    bool shown_ = false;
    ColourChooser colourChooser_;
    std::uint32_t buttonColour_ = 0;

    QTabWidget* pageControl_;
    QButtonGroup* storageMode_;
    QRadioButton* storagePage_;
    QRadioButton* storageFile_;
    QLineEdit* txtSlidefilename_;
    QPushButton* btnPick_;
    QPushButton* btnLoad_;
    QCheckBox* cbxSeemless_;

    QTreeWidget* lvSlides_;
    QPushButton* btMoveUp_;
    QPushButton* btMoveDown_;
    QPushButton* btAddSlide_;
    QPushButton* btAddBlankSlide_;
    QPushButton* btCopySlide_;
    QPushButton* btDeleteSlide_;
    QWidget* pnlTools_;
    QLineEdit* edMediaFile_;
    QPushButton* btMediaBrowse_;
    QComboBox* cbTransition_;
    QSpinBox* spinTransitionTime_;
    QSpinBox* spinDuration_;
    QLabel* lblDisplayTime_;
    QCheckBox* chbxMediaWait_;
    QLabel* lblBackground_;
    QCheckBox* chbxTransparent_;
    QLabel* lblColour_;
    QToolButton* colourButton_;
    QRadioButton* rbDisabled_;
    QRadioButton* rbEnabled_;
    QRadioButton* rbEnabledBetween_;
    QSpinBox* spinFromH_;
    QSpinBox* spinFromM_;
    QSpinBox* spinToH_;
    QSpinBox* spinToM_;
    QLabel* lblColon1_;
    QLabel* lblColon2_;
    QLabel* lblAnd_;
    QLabel* lblFromDate_;
    QLabel* lblToDate_;
    QDateEdit* dateFrom_;
    QDateEdit* dateTo_;
    QCheckBox* chbxIgDate_;

    QSpinBox* spinLoopCount_;
    QLabel* lblLoopEnd_;
    QRadioButton* rdOnLoopEnd_[4];
    QLineEdit* edBarcode_;
    QPushButton* sbPageSel_;
    QPushButton* btOK_;
    QPushButton* btCancel_;
};

// Shows the dialog modally over parent and edits playback's slide list and option block in
// place; true when it closed with OK (the caller puts its copies back otherwise). chooseMedia
// and commandCallback are the host's (either may be null); handle goes with every command. While
// the dialog runs, a "GetPageID" answer of the host lands in pageIdBuffer (set by VlnSetVariable
// during the command callback), where the dialog reads it when the callback returns.
bool RunSlidaneConfiguration(TPlayback& playback, QWidget* parent, VlnChooseMediaCallback chooseMedia,
                             VlnCommandCallbackA commandCallback, std::int32_t handle, QString& pageIdBuffer);

}  // namespace slidane
