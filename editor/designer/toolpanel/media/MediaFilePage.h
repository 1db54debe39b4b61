#pragma once
// The "Media File" page of the Media panel: the media file or external source of a media item, the
// plug-in's description for plug-in items, the loop count, the cut-out mask and its transparent
// colour, and the media options, plug-in settings and plug-in chooser.
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TColourButton;
class TCtrlPanel;
class TMediaPanel;
class tDisplayItem;

class TMediaFilePage : public QWidget {
public:
    TMediaFilePage(TCtrlPanel& panel, TMediaPanel& media);

    // Filling: the page for a media item; the file and mask part (media items and shapes); the
    // loop counts and the source switch (every item).
    void Fill(tDisplayItem& item);
    void FillFileAndMask(tDisplayItem& item);
    void FillLoopAndSource(tDisplayItem& item);

    // A file name field changed (this page's and the text page's): under the change pattern,
    // StoreFileName.
    void FNameChange(const QString& text);
    // Stores a new media or text file name: resets the plug-in settings when a plug-in comes or
    // goes, picks the media type page, names a placeholder-named item, rebuilds the item.
    void StoreFileName(tDisplayItem& item, const QString& text);

    void btnGetFileClick();
    void Button4Click();
    void ConfClick();
    void SpeedButton6Click();
    void PicClick();
    void MediaSourcePickClick();

    QRadioButton* mediaFile;
    QLineEdit* FName2;
    QToolButton* btnGetFile;
    QRadioButton* mediaSource;
    QToolButton* btnMediaRSS;
    QWidget* pnlVLN;
    QLabel* imgVLN;
    QLabel* lblVLNName;
    QLabel* lblVLNVersion;
    QLabel* lblVLNDescription;
    QLabel* lnkManual;
    QPushButton* Button4;
    QStackedWidget* MediaType;
    QWidget* NormalMedia;
    QWidget* VorlaneMedia;
    QWidget* QuicktimeOptions;
    QLineEdit* CropFilename;
    QToolButton* SpeedButton6;
    TColourButton* transColor;
    QPushButton* Pic;
    QLabel* AutoTrans;
    QWidget* LoopBot;
    QSpinBox* LoopAVI;
    QPushButton* Button3;
    QPushButton* Conf;
    QSpinBox* LoopMOV;
    QPushButton* btnEditOpt;
    // The manual address of the shown plug-in.
    QString ManualUrl;

    // The mask check: "Pick..." and the colour only for a mask that is not a PNG, else "Automatic";
    // then, unless the panel is busy, the mask becomes the focused item's.
    void CropFilenameChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mediaSourceClick();
    void ShowMediaTypeFor(const QString& fileName);
    void transColorChange();
    void LoopChange(QSpinBox* from);
    void SetSourceEnabling(bool external);
    void ShowPlugin(const QString& file);

    TCtrlPanel& panel_;
    TMediaPanel& media_;
};
