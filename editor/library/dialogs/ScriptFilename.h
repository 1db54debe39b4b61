#pragma once
#include "core/controls/forms/classVorlaneForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for one name: of a new script file (refusing the two names the player keeps for its
// automatic schedules) or, in folder mode, of a new folder. The caller reads edName() after OK,
// adds any extension and checks for existing files itself.
class TScrNameEdit : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TScrNameEdit(QWidget* owner = nullptr);

    bool FolderMode = false;  // set before showing

    QLineEdit* edName() const { return edit_; }
    QPushButton* btnOK() const { return ok_; }
    QPushButton* btnCancel() const { return cancel_; }
    QLabel* lblPrompt() const { return prompt_; }
    QLabel* lblName() const { return nameLabel_; }

    // Whether a typed character gets into the name: no control characters but backspace,
    // nothing above "z" (122), none of * / : < > ? and backslash.
    static bool AcceptsCharacter(QChar c);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnOKClick();
    void UpdateOK();

    QLabel* prompt_;
    QLabel* nameLabel_;
    QLineEdit* edit_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
