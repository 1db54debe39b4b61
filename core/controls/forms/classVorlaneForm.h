#pragma once
#include "core/controls/forms/ControlTypes.h"

#include <QDialog>
#include <QPointer>
#include <QRect>

class QAbstractButton;
class TframeVorlane;
class QVBoxLayout;

// The base of the programs' dialogs: the branded header across the top, the content below it
// (put into Body()), minimising takes the whole program down, and a dialog designed maximised
// and centred comes back, when restored, centred at its designed size.
class TVorlaneForm : public QDialog {
    Q_OBJECT
public:
    explicit TVorlaneForm(QWidget* owner = nullptr);
    ~TVorlaneForm() override;

    void SetHeaderStyle(int style);
    int HeaderStyle() const { return headerStyle_; }
    void SetHeaderCaption(const QString& text);
    QString HeaderCaption() const { return headerCaption_; }
    TframeVorlane* Header() const { return header_; }

    // The area under the header where a dialog places its controls.
    QWidget* Body() const { return body_; }

    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }

    // Runs the form modally; the result is the modal result it was closed with.
    TModalResult ShowModal() { return exec(); }

    // The form's Cancel button: Escape clicks it while it is visible and enabled, whatever kind of
    // button it is. Skinned buttons marked Cancel are found without it. Null: Escape does nothing.
    void SetCancelButton(QAbstractButton* button);
    QAbstractButton* CancelButton() const;

    void setVisible(bool visible) override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TframeVorlane* header_;  // owned by the form
    QWidget* body_;          // owned by the form
    int headerStyle_ = 0;
    QString headerCaption_;
    TPosition position_ = poDesigned;
    bool shownOnce_ = false;
    QRect restoreBounds_;  // where a form designed maximised goes when first restored
    QPointer<QAbstractButton> cancelButton_;
};
