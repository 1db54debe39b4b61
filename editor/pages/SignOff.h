#pragma once
// The sign-off dialog: a reviewer's decision on a page (not signed off, declined with an
// explanation, approved), and the run that writes it into the page and the audit trail.
#include "core/controls/forms/classVorlaneForm.h"
#include "core/controls/forms/MiniIcons.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class tUserSettings;
class tVorlaneProduct;

// The texts of the sign-off states 0, 1 and 2.
QString SignOffStateText(int state);

class TSignme : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TSignme(QWidget* owner = nullptr);

    // Enables the name box for Declined and Approved, the notes box for Declined only.
    void ModeChange();
    // OK: refuses a missing explanation or name, else closes with OK.
    void OKClick();

    QComboBox* Mode = nullptr;
    QLineEdit* NameBox = nullptr;
    QPlainTextEdit* NotesBox = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    TImageList SmallIcon;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the dialog for the page; on OK writes the choice into the page (not saved: the caller
// saves) and, with a user, a trail line. True when OK was pressed and the state, the name or the
// notes differ from the page's. projectName goes into the trail line.
bool RunSignOffDialog(tVorlaneProduct& page, tUserSettings* user, const QString& projectName, QWidget* owner = nullptr);
