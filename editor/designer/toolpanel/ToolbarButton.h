#pragma once
// A button of the tool panel's tool bar: a skinned button showing its pictogram (and, for OK and
// Cancel, a caption beside it) on faces that fade in and out as the pointer comes and goes, driven
// by the tool bar's one animation manager. A tool stays down until another tool of its group goes
// down; a view toggle goes down and up with each click. Its height is fixed; it shares the width
// of its row with the others.
#include "core/controls/forms/VorlaneButton.h"

class TToolbarButton : public TVorlaneButton {
public:
    enum Kind { Command, Tool, Toggle };
    // resourceName names the pictogram ("TOOLBAR_CURSOR"); hint is the tool tip.
    TToolbarButton(QWidget* parent, const QString& resourceName, const QString& hint, Kind kind,
                   const QString& caption = QString());

    Kind ButtonKind() const { return kind_; }
    // Whether the button is down, as the designer reads a tool or a view toggle; setting it does not
    // click (no message to the designer).
    bool isChecked() const { return Down(); }
    void setChecked(bool down) { SetDown(down); }
    // As a click of the mouse does.
    void click() { Click(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Kind kind_;
};
