#pragma once
// Asks for the page ID of a page that has none yet, refusing IDs that another page of the project
// already uses.
#include "core/controls/forms/classVorlaneForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class tVorlaneSession;

class TfrmGetPageID : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TfrmGetPageID(QWidget* owner = nullptr);

    // OK is enabled only for an ID longer than one character.
    void edPageIDChange();
    // OK: closes with OK when no page of the project has the ID; otherwise says so and stays.
    void btnOkClick();

    tVorlaneSession* Session = nullptr;  // not owned
    int ProjectId = 0;

    QLabel* Explanation = nullptr;
    QLineEdit* edPageID = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
