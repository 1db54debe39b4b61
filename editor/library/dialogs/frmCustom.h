#pragma once
#include "core/controls/forms/classVorlaneForm.h"

#include <QComboBox>

class QLabel;
class QPushButton;
class QSpinBox;

// One named display size.
struct TDisplayProfile {
    const char* name;
    int width;
    int height;
};
// The 23 display profiles, in the order the list offers them.
extern const TDisplayProfile DisplayProfiles[23];

// The reduced aspect ratio "16:9" of a size; "n/a" when either side is 0 or less.
QString AspectRatioText(int width, int height);
// The list entry that a size matches: 1..23 a profile in landscape, 24..46 one in portrait
// (the last match wins), 0 "Custom Size".
int MatchDisplayProfile(int width, int height);

// The profile list: each entry drawn as its name with the two numbers in right-hand columns.
class TSizeComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TSizeComboBox(QWidget* parent = nullptr);
    // Draws one entry ("Landscape: XGA|1024|768", or a plain text) into rect.
    static void DrawEntry(QPainter& painter, const QRect& rect, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Lets the user set a page size: from a named display profile in either orientation or typed,
// with the aspect ratio shown as it changes. The caller sets PageWidth and PageHeight, shows it,
// and reads them back after OK.
class TfrmCustom : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TfrmCustom(QWidget* owner = nullptr);

    int PageWidthValue = 0;
    int PageHeightValue = 0;

    TSizeComboBox* cboSizes() const { return sizes_; }
    QSpinBox* PageWidth() const { return width_; }
    QSpinBox* PageHeight() const { return height_; }
    QLabel* ratio() const { return ratio_; }
    QPushButton* btnToggle() const { return toggle_; }
    QPushButton* btnOK() const { return ok_; }
    QPushButton* btnCancel() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SizeChanged();
    void ProfileChosen(int index);
    void btnToggleClick();
    void MatchProfile();
    void UpdateRatio();

    int tag_ = 0;  // 1 while the dialog sets its own controls
    TSizeComboBox* sizes_;
    QSpinBox* width_;
    QSpinBox* height_;
    QLabel* ratio_;
    QPushButton* toggle_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
