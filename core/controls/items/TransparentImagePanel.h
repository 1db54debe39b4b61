#pragma once
#include "core/controls/items/ImageHelpers.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;

// Shows a picture without flicker: stretched over the whole panel (less the crop margins) or
// centred at its own size with the margins black and crossed by silver diagonals.
class tTransparentImagePanel : public QWidget {
public:
    // The picture, when given, is handed over to the panel.
    tTransparentImagePanel(QWidget* owner, std::unique_ptr<QImage> picture, bool paintOnErase, bool buffered);
    ~tTransparentImagePanel() override;

    void SetGraphic(const QImage& graphic);
    void SetGraphicCentred(const QImage& graphic);
    // A file that does not load leaves an empty picture: the panel shows black.
    void LoadFromFile(const QString& fileName);
    void SetCropping(const tCropRecord& crop);

    const QImage& Picture() const { return *picture_; }
    bool Stretch() const { return stretch_; }
    bool PaintOnErase() const { return paintOnErase_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintPicture(QPainter& painter, const QSize& client) const;

    std::unique_ptr<QImage> picture_;
    std::unique_ptr<QImage> backBuffer_;
    bool paintOnErase_ = false;
    tCropRecord crop_;
    bool stretch_ = true;
};

// A panel whose owner paints it: the erase callback, then the paint callback, each given the
// panel's painter, width and height.
class tCallbackPaintPanel : public QWidget {
public:
    using tPaintCallback = std::function<void(QPainter& canvas, int width, int height)>;

    explicit tCallbackPaintPanel(QWidget* owner = nullptr);

    void SetEraseCallback(tPaintCallback callback) { erase_ = std::move(callback); }
    void SetPaintCallback(tPaintCallback callback) { paint_ = std::move(callback); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    tPaintCallback erase_;
    tPaintCallback paint_;
};
