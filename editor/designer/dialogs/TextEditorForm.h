#pragma once
// Edits one text of any script: a plain editor with both scroll bars, OK and Cancel.
#include "core/controls/forms/classVorlaneForm.h"

class QPlainTextEdit;
class QPushButton;

class TfrmTextEditor : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TfrmTextEditor(QWidget* owner = nullptr);

    // Shows text for editing; on OK text becomes what was entered and the answer is true.
    bool Execute(QString& text);

    QPlainTextEdit* TheText() const { return text_; }
    QPushButton* btnOK() const { return ok_; }
    QPushButton* btnCancel() const { return cancel_; }

private:
    QPlainTextEdit* text_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
