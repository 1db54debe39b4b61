#pragma once
#include "core/controls/items/WindowRegion.h"
#include "core/model/items/TextEffects.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QFont;
class QPainter;
class QPainterPath;

// Exchanges the red and blue bytes: a colour value (0x00BBGGRR) to scan-line order and back.
uint32_t SwapRedBlue(uint32_t colour);
// Antialiased or plain glyph edges for the font.
void SetFontQuality(QFont& font, bool antialiased);
// The region of every pixel of the bitmap that is not the key colour (empty when none).
QRegion RegionFromBitmap(const QImage& bitmap, uint32_t keyColour);

// A text over whatever lies behind it: the text is rendered off screen and the control shows
// only the rendered pixels (or, with effects, its whole rectangle), so the page shows through.
class tTransparentOverlayLabel : public QWidget {
    // Its own meta-object: a search of a form's children for text labels must not answer the
    // form's other widgets.
    Q_OBJECT

public:
    // Receives every new region instead of the control's own shape: std::nullopt for "no region"
    // (the whole rectangle shows), else the region, empty when nothing shows.
    using tRegionCallback = std::function<void(const tWindowRegion& region)>;

    enum : uint8_t { AlignLeftText = 0, AlignRightText = 1, AlignCentreText = 2 };
    enum : uint8_t { LayoutTop = 0, LayoutCentre = 1, LayoutBottom = 2 };

    explicit tTransparentOverlayLabel(QWidget* owner = nullptr);
    ~tTransparentOverlayLabel() override;

    void SetText(const QString& text);
    const QString& Text() const { return text_; }
    void SetTextEffects(const tTextEffects& effects, const QString& pictureFolder);
    void SetAlignment(uint8_t alignment);
    void SetLayout(uint8_t layout);
    void SetRightToLeft(uint8_t rightToLeft);
    // The text colour (a colour value, red in the low byte); the font comes from the widget.
    void SetFontColour(uint32_t colour);
    void SetWordWrap(bool on) { wordWrap_ = on; renderedFor_ = QSize(); }
    void SetAntialiasing(bool on) { antialiasing_ = on; renderedFor_ = QSize(); }
    void SetCutToPixels(bool on) { cutToPixels_ = on; renderedFor_ = QSize(); }
    void SetRegionCallback(tRegionCallback callback) { regionCallback_ = std::move(callback); renderedFor_ = QSize(); }

    void Rebuild();
    // Renders the glyph outlines (their origin at the top-left of the text box, the baseline
    // already inside) in place of the text, with the label's effects and colours; null goes
    // back to the text.
    void RenderGlyphRun(std::shared_ptr<const QPainterPath> glyphs);
    // Draws the rendered label at 0,0 of the painter.
    void DrawTo(QPainter& painter) const;

    uint32_t KeyColour() const { return keyColour_; }
    const QImage& RenderBitmap() const { return render_; }
    const tWindowRegion& WindowRegion() const { return region_; }
    int RenderCount() const { return renderCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TextBox {
        int left, top, right, bottom;
    };
    void HandOverRegion(const tWindowRegion& region);
    void DrawLabelText(QPainter& painter, const TextBox& box, int dx, int dy, uint32_t colour, bool antialiased);
    int TextFlags() const;
    void LoadPicture(const QSize& size);
    void RenderShapedByRegion(QPainter& painter, const TextBox& box, int dx, int dy);
    void RenderWithEffects(QPainter& painter, const TextBox& box, int dx, int dy);
    bool HasEffects() const;

    QImage render_;
    std::unique_ptr<QImage> picture_;
    QString text_;
    std::shared_ptr<const QPainterPath> glyphs_;
    bool rightToLeft_ = false;
    QString loadedPictureName_;
    uint8_t alignment_ = AlignLeftText;
    uint8_t layout_ = LayoutTop;
    tTextEffects effects_;
    tRegionCallback regionCallback_;
    uint32_t keyColour_ = 0;
    bool wordWrap_ = true;
    bool antialiasing_ = true;
    bool cutToPixels_ = false;
    QString pictureFolder_;
    uint32_t fontColour_ = 0;
    tWindowRegion region_;
    int renderCount_ = 0;
    // The size the label was last rendered at with everything it shows as it is now; invalid
    // when something has changed since. A resize to this size (such as the one Qt delivers when
    // a label built while hidden is first shown) needs no new render.
    QSize renderedFor_;
};
