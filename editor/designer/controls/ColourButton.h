#pragma once
// A colour button of the tool panel: its face shows the colour and opens the full colour dialog,
// its arrow drops down a window of standard colours and the user's own colours. The user's colours
// are one list shared by every colour button of a panel (the caller loads and keeps it through
// OnLoadUserColours and OnKeepUserColours).
#include "platform/imaging/ColorRef.h"

#include <QStringList>
#include <QToolButton>

#include <functional>

class TColourButton : public QToolButton {
public:
    explicit TColourButton(QWidget* parent = nullptr);

    platform::COLORREF Colour() const { return colour_; }
    // Sets the colour shown; a new colour is reported through OnColourChange.
    void SetColour(platform::COLORREF colour);

    // The user's own colours as the colour dialog keeps them: "ColorA=BBGGRR" lines (hexadecimal
    // colour values, red in the low byte), letters A to P.
    QStringList UserColours;

    // Called after the colour changed (by the user or by SetColour).
    std::function<void(TColourButton& sender)> OnColourChange;
    // Called before the drop-down window or the dialog opens, to fill UserColours from the shared list.
    std::function<void(TColourButton& sender)> OnLoadUserColours;
    // Called after a colour was picked, to copy UserColours back into the shared list.
    std::function<void(TColourButton& sender)> OnKeepUserColours;
    // Called around the modal colour dialog (true before it opens, false after it closed).
    std::function<void(bool open)> OnDialog;

    // The face's click: the colour dialog with the button's colour and the user's colours; on OK the
    // button takes the colour. True on OK.
    bool ExecuteDialog();
    // A colour picked in the drop-down window.
    void PickColour(platform::COLORREF colour);

private:
    void ShowDropDown();
    void Redraw();

    platform::COLORREF colour_ = 0;
};

// "ColorA=BBGGRR" lines to colour values (lines that do not read are skipped) and back.
QList<platform::COLORREF> ParseUserColours(const QStringList& lines);
QStringList FormatUserColours(const QList<platform::COLORREF>& colours);
