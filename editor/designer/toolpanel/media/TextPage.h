#pragma once
// The "Text" page of the Media panel: where a text item's text comes from (typed, a text file or an
// external source), its font, style, alignment and reading order, stroke, shadow and background
// effects, and its crawl.
#include "core/model/items/TextEffects.h"

#include <QFont>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;
class TAngleEdit;
class TColourButton;
class TCtrlPanel;
class TMediaPanel;
class tDisplayItem;

// A text item's whole format, as the item reads and writes it in one piece.
struct tTextFormat {
    QFont font;
    quint32 colour = 0;
    int hAlign = 0;  // 0 left, 1 right, 2 centre
    bool rightToLeft = false;
    tTextEffects effects;
    int vAlign = 0;  // 0 top, 1 middle, 2 bottom
};
tTextFormat ReadTextFormat(const tDisplayItem& item);
void WriteTextFormat(tDisplayItem& item, const tTextFormat& format);

class TTextPage : public QWidget {
public:
    TTextPage(TCtrlPanel& panel, TMediaPanel& media);

    // Filling: the source part by the item's kind, then (after the shared media part) the format.
    void FillSource(tDisplayItem& item);
    void FillFormat(tDisplayItem& item);

    // Handlers the other pages and the designer's edit command reach.
    void btnUsebigClick();
    void TextFileClick();
    void SourcePickClick();

    QRadioButton* IsText;
    QRadioButton* IsFile;
    QRadioButton* IsSource;
    QLineEdit* FName;
    QToolButton* TextFile;
    QToolButton* btnSourcePick;
    QPlainTextEdit* TheText;
    QToolButton* btnUsebig;
    QFontComboBox* FontSelector;
    QSpinBox* spnFontSize;
    TColourButton* Fontcolor;
    QToolButton* spBold;
    QToolButton* spItalic;
    QToolButton* spUnder;
    QToolButton* spStrike;
    QToolButton* spR2L;
    QToolButton* H0;
    QToolButton* H1;
    QToolButton* H2;
    QToolButton* V0;
    QToolButton* V1;
    QToolButton* V2;
    QCheckBox* cboStroke;
    TColourButton* btnStroke;
    QSlider* tbStroke;
    QCheckBox* cboShadow;
    TColourButton* btnShadow;
    QSlider* tbShadow;
    TAngleEdit* ShadowAngle;
    QCheckBox* cboTextBG;
    TColourButton* btnBGText;
    QLineEdit* txtBgImageText;
    QToolButton* SpeedButton2;
    QCheckBox* cboCrawl;
    QSlider* trackCrawlSpeed;
    QComboBox* cboCrawlDirection;
    QCheckBox* cboWrap;
    // The memo's limit: the item's free text room.
    int MemoMaxLength() const { return memoMax_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void IsTextClick(QRadioButton* which);
    void TheTextChange();
    void FormatChange(int what);
    void cboCrawlClick(bool rebuild);
    void SetSourceEnabling(bool text, bool file, bool source);

    TCtrlPanel& panel_;
    TMediaPanel& media_;
    int memoMax_ = 32760;
};
