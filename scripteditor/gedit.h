#pragma once
#include <QByteArray>
#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// The small dialog in which the user names a script group and picks one of eight icons. The
// fuller form also offers a default script and two buttons kept for other uses; the group tree
// shows neither.
class TGroupED : public QDialog {
    Q_OBJECT
public:
    explicit TGroupED(QWidget* owner = nullptr);

    // The group tree's use: name and icon only. On OK the name as typed and the chosen icon are
    // handed back and the result is true; on Cancel nothing changes.
    static bool Execute(const QString& caption, QString& name, int& icon, QWidget* owner = nullptr);

    struct FullValues {
        QString name;
        QString text;            // kept for the caller, handed back unchanged
        int icon = 0;
        QByteArray block;        // 256 bytes kept for the caller, handed back unchanged
        QString defaultScript;
    };
    // The general form: which of the default script, "Variables..." and "Targets..." show, and
    // the scripts folder that "..." picks the default script from.
    static bool ExecuteFull(const QString& caption, bool showTargets, bool showVariables, bool showDefaultScript,
                            FullValues& values, const QString& scriptsFolder, QWidget* owner = nullptr);

    // Fills the dialog for one run; Values() reads it back.
    void Prepare(const QString& caption, bool showTargets, bool showVariables, bool showDefaultScript,
                 const FullValues& values, const QString& scriptsFolder);
    FullValues Values() const;

    QLineEdit* txtGName() const { return name_; }
    QComboBox* lGIcon() const { return icon_; }
    QWidget* pnlDefaultScript() const { return scriptPanel_; }
    QLineEdit* txtScript() const { return script_; }
    QPushButton* btVariables() const { return variables_; }
    QPushButton* btTargets() const { return targets_; }
    QPushButton* btOK() const { return ok_; }
    QPushButton* btCancel() const { return cancel_; }

private:
    void PickScript();

    QLineEdit* name_;
    QComboBox* icon_;
    QWidget* scriptPanel_;
    QLineEdit* script_;
    QPushButton* variables_;
    QPushButton* targets_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QString text_;
    QByteArray block_;
    QString scriptsFolder_;
};
