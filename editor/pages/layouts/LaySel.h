#pragma once
// The layout selector: lists the stored layouts of the current project or of all projects, lets
// the user pick or delete one and, when asked, choose a custom page size for the new page.
#include "core/controls/forms/classVorlaneForm.h"

#include <QString>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class tTemplateList;
class tVorlaneSession;

class TLaySel : public TVorlaneForm {
    Q_OBJECT
public:
    // What Execute reports.
    enum Result { ResultChosen = 0, ResultCancelButton = 1, ResultClosed = 2 };
    // The modal result of the Cancel button (whatever caption a caller gives it).
    static constexpr int kCancelButtonResult = 5;

    explicit TLaySel(QWidget* owner = nullptr);
    ~TLaySel() override;

    // Lists the session's layouts and shows the dialog modally: 0 when a layout was chosen (its
    // name and id are then in LayoutName and LayoutId), 1 for the Cancel button, 2 when the
    // window was closed otherwise. Set PageWidth and PageHeight before; read them after.
    int Execute(tVorlaneSession* session, int projectId, bool showSizePanel);

    // The buttons' actions, for the buttons and for tests.
    void OKClick();
    void btnDelClick();
    void btnCustomSizeClick();
    // Fills the active tab's list when it is empty.
    void FillActiveTab();

    int PageWidth = 0;
    int PageHeight = 0;
    QString LayoutName;
    int LayoutId = 0;

    QLabel* Prompt = nullptr;
    QTabWidget* Pages = nullptr;
    QListWidget* Layouts = nullptr;
    QListWidget* AllLayouts = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnCustomSize = nullptr;
    QWidget* pnlSize = nullptr;
    QLabel* lblCap = nullptr;
    QLabel* cSize = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* ActiveList() const;
    void ShowSize();

    tVorlaneSession* session_ = nullptr;  // not owned
    int projectId_ = 0;
    std::unique_ptr<tTemplateList> templates_;
};
