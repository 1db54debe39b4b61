#pragma once
#include "scripts/VorlaneScriptEngine.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Configures an automatic line of a script: how the player picks its page (none, a random page of
// the project, a random or the next page of another script, or the page a variable names), and
// the variable a line may set from a list of values before its page shows. The variable names
// typed here are remembered per project.
class TfrmAutoLine : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAutoLine(QWidget* owner = nullptr);
    ~TfrmAutoLine() override;

    // On OK the three are written back and the result is true; on Cancel nothing changes.
    static bool Execute(tAutoLineVariables& variables, QStringList& valueList, tAutoLineSettings& settings,
                        int projectId, QWidget* owner = nullptr);

    // Everything Execute does before showing: reads the project and its known variable names and
    // fills the controls.
    void Prepare(const tAutoLineVariables& variables, const QStringList& valueList, const tAutoLineSettings& settings,
                 int projectId);
    // What OK stores: the settings, the variables and the list as the controls say; the known names
    // file gets the names typed that it did not hold.
    void Store(tAutoLineVariables& variables, QStringList& valueList, tAutoLineSettings& settings);

    // The known variable names file of the project; empty when the project could not be loaded
    // (its names are then neither read nor written).
    QString KnownNamesFile() const { return namesFile_; }
    QStringList KnownNames() const { return names_; }

    // A script of the project's scripts folder (the page and script picker unless a test answers).
    std::function<bool(const QString& scriptsFolder, QString& fileName)> PickScript;
    // Edits the value list (the list editor unless a test answers).
    std::function<bool(QStringList& list, int projectId)> EditList;

    QRadioButton* Mode(int kind) const { return modes_[kind]; }
    QLineEdit* txtscript() const { return script_; }
    QPushButton* btnScript() const { return pickScript_; }
    QComboBox* cboVariable() const { return pageVariable_; }
    QLineEdit* txtScriptNormal() const { return sequence_; }
    QPushButton* btnScriptNormal() const { return pickSequence_; }
    QCheckBox* cboTargets() const { return targets_; }
    QPushButton* btnTargets() const { return pickTargets_; }
    QCheckBox* cboVarMode() const { return setVariable_; }
    QComboBox* cboVar() const { return variable_; }
    QRadioButton* L1() const { return random_; }
    QRadioButton* L2() const { return previous_; }
    QRadioButton* L3() const { return next_; }
    QCheckBox* cboMaintain() const { return maintain_; }
    QPushButton* btnEditList() const { return editList_; }
    QPushButton* btnOK() const { return ok_; }
    QPushButton* btnCancel() const { return cancel_; }
    QStringList ValueList() const { return list_; }

private:
    void UpdateModeControls();
    void UpdateVariableControls();
    void PickInto(QLineEdit* field);
    void RememberName(const QString& name);

    QRadioButton* modes_[5];
    QLineEdit* script_;
    QPushButton* pickScript_;
    QComboBox* pageVariable_;
    QLineEdit* sequence_;
    QPushButton* pickSequence_;
    QCheckBox* targets_;
    QPushButton* pickTargets_;
    QCheckBox* setVariable_;
    QComboBox* variable_;
    QWidget* listLabel_;
    QRadioButton* random_;
    QRadioButton* previous_;
    QRadioButton* next_;
    QCheckBox* maintain_;
    QPushButton* editList_;
    QPushButton* ok_;
    QPushButton* cancel_;

    int projectId_ = 0;
    QString scriptsFolder_;
    QString mediaFolder_;  // where the list editor's file choosers open
    QString namesFile_;
    QStringList names_;
    QStringList list_;
    tAutoLineSettings settings_;
};
