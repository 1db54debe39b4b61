#pragma once
// The colour buttons of the tool panel. Every one of them shares one list of custom colours, the
// editor settings' "customcols": the drop-down colour window (the button's arrow) offers the standard
// colours and the shared ones, and the face opens the panel's colour dialog with the shared list,
// which keeps the dialog's custom colours afterwards.
#include <QColor>
#include <QList>
#include <QToolButton>

#include <functional>

class TCtrlPanel;

// The shared custom colours (at most 16; Windows colour values, red in the low byte) and their
// settings form, "ColorA=BBGGRR" lines.
QList<quint32> SharedCustomColours();
void SetSharedCustomColours(const QList<quint32>& colours);

class TColourButton : public QToolButton {
public:
    TColourButton(TCtrlPanel& panel, QWidget* parent);

    // A Windows colour value, red in the low byte.
    quint32 ColourValue() const;
    QColor Colour() const { return colour_; }
    // Sets the colour without telling anyone.
    void SetColour(const QColor& colour);
    // Runs after a colour chosen by the user.
    std::function<void()> OnChange;

    // The colours the drop-down window offers below the standard ones: the shared list, loaded
    // when the window opens.
    const QList<quint32>& UserColours() const { return userColours_; }
    // What a pick in the drop-down window and the face's dialog do.
    void PickColour(const QColor& colour);
    void FaceClick();

private:
    void OpenDropDown();
    void Repaint();

    TCtrlPanel& panel_;
    QColor colour_ = Qt::black;
    QList<quint32> userColours_;
};
