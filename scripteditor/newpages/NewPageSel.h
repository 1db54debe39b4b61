#pragma once
// The new-page dialog of the script editor: asks for a new page's name, page time, transition and
// targets. Made for several pages at once it asks for no name.
#include "core/controls/forms/classVorlaneForm.h"
#include "core/model/records/VorlaneProduct.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TNewPageSel : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TNewPageSel(QWidget* owner = nullptr);
    ~TNewPageSel() override;

    // Shows the dialog modally. On OK: true, with the page time (-1 infinite, 0 until the media
    // finish, else seconds), the transition number and the targeting block written back, and the
    // name too unless several pages are made. On Cancel: false, nothing changed. The transition
    // passed in is not shown: the list starts at its first entry.
    bool Execute(const QString& projectGuid, QString& name, int& pageTime, int& transition, tTargetingMasks& masks,
                 bool severalPages);

    // OK only with a name (blanks do not count), or when several pages are made.
    void UpdateOk();

    QLabel* lblPrompt = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* PName = nullptr;
    QComboBox* cboTime = nullptr;
    QSpinBox* PTime = nullptr;
    QComboBox* TName = nullptr;
    QPushButton* btnTargets = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    QString projectGuid_;
    tTargetingMasks masks_{};
    bool severalPages_ = false;
};
