#pragma once
// An angle in whole degrees: a round dial with a needle on the left, a spin edit for the number on
// the right and the control's caption at the top right. The user types the angle, steps it with the
// spin buttons, or presses and drags on the dial; 0 points right and the angle grows clockwise.
// Every change is reported after the event that caused it has been handled (OnChange is queued).
#include "platform/gui/SystemColors.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QSpinBox;

class TAngleEdit : public QWidget {
public:
    enum class tBevel { None, Lowered, Raised, Space };
    static constexpr int kSpinWidth = 50;

    explicit TAngleEdit(QWidget* parent = nullptr);

    // 0 to 359; other values are clamped. Setting a new value repaints and is reported like a
    // change by the user; setting the current value again does nothing.
    int Angle() const;
    void SetAngle(int angle);
    // Report changes continuously while the needle is dragged (otherwise only on release).
    bool AngleTracking = false;

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    tBevel Bevel() const { return bevel_; }
    void SetBevel(tBevel bevel);
    platform::TColor FaceColor() const { return faceColor_; }
    void SetFaceColor(platform::TColor colour);
    platform::TColor FaceOutlineColor() const { return faceOutlineColor_; }
    void SetFaceOutlineColor(platform::TColor colour);
    platform::TColor NeedleColor() const { return needleColor_; }
    void SetNeedleColor(platform::TColor colour);
    platform::TColor ActiveNeedleColor() const { return activeNeedleColor_; }
    void SetActiveNeedleColor(platform::TColor colour);

    // Called with the control, queued after every change.
    std::function<void(TAngleEdit& sender)> OnChange;

    // The dial's geometry for the current size: centre and radius of the circle the mouse acts in.
    QPoint DialCentre() const;
    int DialRadius() const;
    // The angle a press at (x, y) points at; none straight above or below the centre.
    std::optional<int> AngleAt(QPointF at) const;
    bool Dragging() const { return dragging_; }
    QSpinBox* SpinEdit() const { return spin_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ValueChange();
    void PostChange();
    void SetAngleFrom(QPointF at);
    void LayoutSpin();
    void SetColour(platform::TColor& field, platform::TColor colour);

    QSpinBox* spin_;
    QString caption_;
    tBevel bevel_ = tBevel::None;
    platform::TColor faceColor_ = platform::clWhite;
    platform::TColor faceOutlineColor_ = platform::clBlack;
    platform::TColor needleColor_ = platform::clBlack;
    platform::TColor activeNeedleColor_ = platform::clGray;
    bool dragging_ = false;
    int dragStartAngle_ = 0;
};
