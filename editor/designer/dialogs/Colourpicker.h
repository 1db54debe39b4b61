#pragma once
// Picks a colour out of a picture: the picture fills the window, a small sample follows the
// pointer showing the colour under it, and a click takes that colour (the tool panel uses it for
// the transparent colour of a cut-out mask).
#include "platform/imaging/ColorRef.h"

#include <QCursor>
#include <QDialog>
#include <QImage>
#include <QSize>

class QFrame;

// The eyedropper pointer of the picker (its tip is the hot spot).
QCursor DropperCursor();

// The window's first client size and its size limits for a picture on a screen: the client is
// the picture's size, halved (both sides) while wider than the screen less 100, then while higher
// than the screen less 100, and at least 100 x 50; the limits run from a quarter of that client
// (at least 100 x 80) to the picture's own size.
struct tPickerGeometry {
    QSize client;
    QSize minimum;
    QSize maximum;
};
tPickerGeometry PickerGeometry(QSize picture, QSize screen);

class TTransColorPicker : public QDialog {
    Q_OBJECT
public:
    explicit TTransColorPicker(QWidget* owner = nullptr);

    // Shows the picture file under caption; on a click into it colour becomes the colour under the
    // pointer and the answer is true. False, without showing anything, when the file does not load.
    bool Execute(const QString& caption, const QString& pictureFile, platform::COLORREF& colour);

    // The pointer moved to (x, y) of the picture's area: samples the pixel there.
    void PictureMouseMove(int x, int y);
    platform::COLORREF ChosenColour() const { return chosen_; }
    const QImage& Bitmap() const { return bitmap_; }
    QWidget* Img() const { return img_; }
    QFrame* ColOver() const { return colOver_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* img_;
    QFrame* colOver_;
    QImage bitmap_;
    platform::COLORREF chosen_ = 0;
};
