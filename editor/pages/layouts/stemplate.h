#pragma once
// The save-layout dialog: asks for the name under which the current page is kept as a layout.
#include "core/controls/forms/classVorlaneForm.h"

class QLineEdit;
class QPushButton;

class Tstemplate : public TVorlaneForm {
    Q_OBJECT
public:
    explicit Tstemplate(QWidget* owner = nullptr);

    // OK: accepts a name of two characters or more (blanks count), else says it is too short.
    void OKClick();

    QLineEdit* Edit1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
