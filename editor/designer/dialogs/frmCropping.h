#pragma once
// "Media Crop Editor": the four crop margins of a picture, video or Flash item, set on a picture of
// the media. The picture shows zoomable and scrollable with what is cropped away lightened; the
// user drags the edges, the corners or the whole crop rectangle, or types the margins.
#include "core/controls/forms/classVorlaneForm.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>

class QPainter;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTimer;
class tCallbackPaintPanel;
struct tCrop;

class TfrmCropping : public TVorlaneForm {
    Q_OBJECT
public:
    // The smallest zoom "Zoom out" goes to.
    static constexpr double kMinZoom = 1.0 / 256;
    static constexpr int kGripNone = -1;
    static constexpr int kGripWhole = 8;

    explicit TfrmCropping(QWidget* owner = nullptr);
    ~TfrmCropping() override;

    // Shows the picture file with the crop's margins; true on OK with left, top, right and bottom
    // written back (the mask flag is left alone). False, without showing anything, when the
    // picture does not load, and on Cancel.
    bool Execute(const QString& pictureFile, tCrop& crop);

    // The steps of Execute before the modal run, callable by tests: loads the picture (the first
    // frame of a GIF, without transparency) and sets the margins and the first zoom, which fits
    // the whole picture into the view.
    bool LoadPicture(const QString& pictureFile);
    void Prepare(const tCrop& crop);

    // Geometry in view coordinates (before scrolling) from the zoom and the margins.
    void UpdateGeometry();
    // The work copy: the picture with everything outside the margins lightened.
    void RenderShadedPicture();
    void ZoomIn();
    void ZoomOut();
    void Zoom100();

    // The mouse on the view, in the view's coordinates.
    void ViewMouseDown(QPoint at);
    void ViewMouseMove(QPoint at);
    void ViewMouseUp(QPoint at);
    // The grip under a point of the view (0 to 8), or kGripNone.
    int GripAt(QPoint at) const;

    double Zoom() const { return zoom_; }
    QRect PictureRect() const { return pictureRect_; }
    // The crop rectangle: from (left, top) to (right, bottom) exclusive, as QRect(l, t, r - l, b - t).
    QRect CropRect() const { return cropRect_; }
    const QImage& Picture() const { return picture_; }
    const QImage& WorkCopy() const { return work_; }
    int DragGrip() const { return grip_; }

    tCallbackPaintPanel* View() const { return view_; }
    QScrollBar* HBar() const { return hBar_; }
    QScrollBar* VBar() const { return vBar_; }
    QSpinBox* spLeft() const { return spLeft_; }
    QSpinBox* spTop() const { return spTop_; }
    QSpinBox* spRight() const { return spRight_; }
    QSpinBox* spBottom() const { return spBottom_; }
    QTimer* timUpdate() const { return timUpdate_; }
    QPushButton* btnZoomIn() const { return zoomIn_; }
    QPushButton* btnZoomOut() const { return zoomOut_; }
    QPushButton* btnZoom100() const { return zoom100_; }
    QPushButton* btnOk() const { return ok_; }
    QPushButton* btnCancel() const { return cancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PaintView(QPainter& canvas, int width, int height);
    void ViewResized();
    void SetMargins(int left, int top, int right, int bottom);
    QPoint ScrollOffset() const;
    QPoint GripAnchor(int grip) const;
    void ShowGripCursor(int grip);

    QImage picture_;
    QImage work_;
    QImage backBuffer_;
    tCallbackPaintPanel* view_;
    QScrollBar* hBar_;
    QScrollBar* vBar_;
    QSpinBox* spLeft_;
    QSpinBox* spTop_;
    QSpinBox* spRight_;
    QSpinBox* spBottom_;
    QTimer* timUpdate_;
    QPushButton* zoomIn_;
    QPushButton* zoomOut_;
    QPushButton* zoom100_;
    QPushButton* ok_;
    QPushButton* cancel_;
    double zoom_ = 1.0;
    QRect pictureRect_;
    QRect cropRect_;
    // The drag: its grip, the pointer and the margins at the press.
    int grip_ = kGripNone;
    QPoint pressedAt_;
    int pressed_[4] = {0, 0, 0, 0};
    bool moving_ = false;
    // While the form sets the margins itself, typing handlers do nothing.
    bool muted_ = false;
};
