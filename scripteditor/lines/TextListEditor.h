#pragma once
#include <QDialog>
#include <QStringList>

#include <functional>

class QPlainTextEdit;
class QPushButton;

// A plain text editor for the value list of a script line: one value a line, loaded from and
// saved to text files, with page IDs added from the project's pages.
class TfrmListEditor : public QDialog {
    Q_OBJECT
public:
    explicit TfrmListEditor(QWidget* owner = nullptr);

    // Shows the list; on OK the list takes the editor's lines and the result is true. mediaFolder
    // (the project's, a path of this file system) is where the file choosers open first.
    static bool Execute(QStringList& list, int projectId, QWidget* owner = nullptr,
                        const QString& mediaFolder = QString());

    void SetLines(const QStringList& lines);
    QStringList Lines() const;
    // The editor's lines from a file, and to one; false (the editor unchanged) on failure.
    bool LoadFromFile(const QString& path);
    bool SaveToFile(const QString& path) const;

    int ProjectID = 0;
    // Where the file choosers open until a file was loaded or saved (then beside that file);
    // empty or missing: the program folder.
    QString MediaFolder;
    // The file chosen to load and to save to (the file dialogs unless a test answers); empty: none.
    std::function<QString()> AskLoadFile;
    std::function<QString()> AskSaveFile;
    // The page IDs chosen from the project's pages (the page picker unless a test answers).
    std::function<QStringList(int projectId)> PickPageIds;

    QPlainTextEdit* Memo() const { return memo_; }
    QPushButton* btnLoad() const { return load_; }
    QPushButton* btnSave() const { return save_; }
    QPushButton* btnAddPages() const { return addPages_; }
    QPushButton* btnOK() const { return ok_; }
    QPushButton* btnCancel() const { return cancel_; }

private:
    void LoadClick();
    void SaveClick();
    void AddPagesClick();
    // Where a file chooser opens: beside the file last loaded or saved, else the media folder.
    QString ChooserStart() const;

    QPlainTextEdit* memo_;
    QPushButton* load_;
    QPushButton* save_;
    QPushButton* addPages_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QString lastFile_;
};
