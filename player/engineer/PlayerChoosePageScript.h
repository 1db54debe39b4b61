#pragma once
// The small modal list from which the engineer picks a start-up script, or a page by its page id.
#include "core/controls/forms/classVorlaneForm.h"

#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;
class tSQLSession;

class TPageScriptPick : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TPageScriptPick(QWidget* owner = nullptr);
    ~TPageScriptPick() override;

    // Lists the ".vls" scripts of folder (scriptsMode) or the project's pages that have a page id,
    // and shows the list modally. True when closed with OK; the choice is then in SelectedText.
    bool Execute(tSQLSession* sqlSession, const QString& folder, bool scriptsMode, int projectID);
    // Fills the list as Execute does, without showing it.
    void Fill(tSQLSession* sqlSession, const QString& folder, bool scriptsMode, int projectID);

    void Button1Click();
    void LinesColumnClick(int column);

    QLabel* Label1 = nullptr;
    QLabel* DBErr = nullptr;
    QTreeWidget* Lines = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    int SortColumn = 0;
    bool SortDescending = false;
    QString SelectedText;

private:
    void Sort();
};
