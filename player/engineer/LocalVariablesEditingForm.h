#pragma once
// The editor of the player's own variables in "variables.ini": the static ones, which the
// engineer sets on site, and (read only) the dynamic ones, which the network service keeps.
#include "core/controls/forms/classVorlaneForm.h"

#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;
namespace platform {
class IniFile;
}

// A variable name as stored: trimmed, with "$$" in front when it lacks one.
QString NormaliseVariableName(const QString& name);
// Why a name cannot be stored as a key of "variables.ini" (a line break, "=" or "[" would end the
// key or start a section), or an empty text when it can.
QString VariableNameProblem(const QString& name);

class TfrmLocalVariablesEditor : public TVorlaneForm {
    Q_OBJECT
public:
    // Opens "variables.ini" in the given folder (the program's folder when empty).
    explicit TfrmLocalVariablesEditor(QWidget* owner = nullptr, const QString& folder = QString());
    ~TfrmLocalVariablesEditor() override;

    // Writes the static rows and closes with OK; refuses (and says why) a name the file cannot hold.
    void btnSaveClick();

    QLabel* lblExplain = nullptr;
    QTabWidget* Pages = nullptr;
    QTableWidget* Statics = nullptr;
    QTableWidget* Dynamics = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddRow(QTableWidget* grid, const QString& name, const QString& value, bool editable);
    void KeepOneBlankRow();

    std::unique_ptr<platform::IniFile> VariablesFile;
};
