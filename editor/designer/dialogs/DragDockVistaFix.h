#pragma once
// The outline shown while a content panel of the tool panel is dragged for docking: a translucent
// blue-grey rectangle over the place the panel would dock to, which lets the mouse through (it is
// never drawn by inverting the screen's pixels).
#include <QRect>

#include <memory>

class QWidget;

class TDragDockObjectEx_AlphaBlend {
public:
    static constexpr int kAlpha = 140;
    static constexpr unsigned kColour = 11240288;  // red 96, green 131, blue 171

    TDragDockObjectEx_AlphaBlend();
    ~TDragDockObjectEx_AlphaBlend();
    TDragDockObjectEx_AlphaBlend(const TDragDockObjectEx_AlphaBlend&) = delete;
    TDragDockObjectEx_AlphaBlend& operator=(const TDragDockObjectEx_AlphaBlend&) = delete;

    // The outline takes the dock rectangle (screen pixels) and shows when hidden.
    void DrawDragDockImage(const QRect& dockRect);
    // Nothing: the outline stays until the drag ends and the object is freed.
    void EraseDragDockImage() {}

    QWidget* Outline() const { return outline_.get(); }

private:
    std::unique_ptr<QWidget> outline_;  // a window of its own, owned by nothing else
};
