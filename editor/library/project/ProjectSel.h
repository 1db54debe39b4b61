#pragma once
#include "core/controls/forms/classVorlaneForm.h"

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class tVorlaneProject;
class tVorlaneProjectList;
class tVorlaneSession;

// Lets the user pick one project of the database from a plain list and hands it back loaded.
class TProjectSelector : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TProjectSelector(QWidget* owner = nullptr);
    ~TProjectSelector() override;

    // Shows the dialog modally; on OK the chosen project, loaded afresh (the caller owns it).
    // Nothing on Cancel, or when the project can no longer be loaded.
    std::unique_ptr<tVorlaneProject> Execute(tVorlaneSession* session);

    QListWidget* lstProjects() const { return list_; }
    QPushButton* btnOk() const { return ok_; }
    QPushButton* btnClose() const { return close_; }
    int ChosenProjectId() const { return chosenId_; }

    void setVisible(bool visible) override;

private:
    void FillAndSize();
    void Choose();

    tVorlaneSession* session_ = nullptr;         // not owned
    std::unique_ptr<tVorlaneProjectList> projects_;  // while the dialog is shown
    int chosenId_ = 0;
    QLabel* prompt_;
    QListWidget* list_;
    QPushButton* ok_;
    QPushButton* close_;
};
