#pragma once
// The modal dialog in which the user picks one or more pages of a project, or one or more
// script files of a scripts folder (grouped as "scripts.sfs" says, else all under "Ungrouped").
#include "core/controls/forms/classVorlaneForm.h"
#include "scripts/ScriptGroupFile.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TProjectDurationManager;
class TVorlanePageList;
class tVorlaneProject;
class tVorlaneSession;

// The node lines of a "scripts.sfs" group file, in file order; empty when it cannot be read.
std::vector<TScriptGroupLine> ReadScriptGroupFile(const QString& path);

class TPageScriptPick : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TPageScriptPick(QWidget* owner = nullptr);
    ~TPageScriptPick() override;

    // Prepares the dialog and shows it modally; true when closed with OK. The chosen page IDs or
    // script file names are then in Names, the first of them in Name.
    bool Execute(const QString& folder, bool scriptsMode, TProjectDurationManager* durations, bool multiSelect,
                 int projectId);
    // Everything Execute does before showing.
    void Prepare(const QString& folder, bool scriptsMode, TProjectDurationManager* durations, bool multiSelect,
                 int projectId);
    // What the search timer does when it fires.
    void SearchTimerFired();
    // OK: collects the choice and closes with OK when there is one.
    void OKClick();
    // Sets the page list's view from a menu number (1 icons, 2 list, 3 details, 4 thumbnails).
    void ChooseViewMode(int number);

    QLabel* lbTop = nullptr;
    QLineEdit* txtSearch = nullptr;
    QTreeWidget* vtLines = nullptr;
    QPushButton* ViewMode = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QMenu* ViewMenu = nullptr;
    QTimer* SearchTimer = nullptr;
    TVorlanePageList* PageList() const { return pageList_; }

    QStringList Names;
    QString Name;

private:
    void FillScripts();
    void BuildPageView();
    QString ScriptDescription(const QString& name) const;
    void SortScripts(int column, bool ascending);

    bool scriptsMode_ = false;
    QString folder_;
    int projectId_ = 0;
    TProjectDurationManager* durations_ = nullptr;  // not owned
    QTreeWidgetItem* ungrouped_ = nullptr;
    QWidget* centre_ = nullptr;
    std::unique_ptr<tVorlaneSession> session_;
    tVorlaneProject* project_ = nullptr;  // owned by session_
    TVorlanePageList* pageList_ = nullptr;
    int sortColumn_ = 0;
    bool sortAscending_ = true;
};
