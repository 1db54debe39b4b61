#pragma once
// Dated zip archives of a folder's scripts and groups, taken by the script editor's "Snapshot"
// command so a set of scripts can be restored by hand later.
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// Receives the packing progress, 0.0 to 1.0.
using tSnapshotProgress = std::function<void(double)>;

// Packs the files of folder that match the masks of kind (0 scripts and groups, 1 the database
// backup, 2 "*.syc") into folder + name + ".zip", with paths relative to folder. Only regular files
// of the folder are packed: others (a pipe, a device, a link that leads out of the folder, a file
// that cannot be read or is larger than kMaxSnapshotFileBytes) are left out, each named with the
// reason in skipped. An archive of the
// same name is replaced. False, with the reason in error, when the archive could not be written;
// then no archive and no temporary file is left.
bool ZipFolderSnapshot(const QString& folder, const QString& name, int kind, const tSnapshotProgress& progress,
                       bool recurse, QString* error = nullptr, QStringList* skipped = nullptr);
// The largest file a snapshot packs: far above any script, groups file or database backup.
inline constexpr qint64 kMaxSnapshotFileBytes = 1024LL * 1024 * 1024;
// The archive name of a snapshot taken at when: prefix, a blank and "dd-mm-yyyy hh-mm-ss".
QString SnapshotName(const QString& prefix, const QDateTime& when);

class TfmSnapshot : public QDialog
{
    Q_OBJECT
public:
    explicit TfmSnapshot(QWidget* parent = nullptr);
    void Setup(const QString& namePrefix, const QString& folder, int kind, bool closeWhenDone);
    // The archive written by the last run, empty before it.
    QString LastArchive() const { return lastArchive_; }
    // Receives a line for the program's log: what a run made, left out or failed to make.
    std::function<void(const QString&)> Log;

    QLabel* lbPack;
    QPushButton* btDone;
    QTimer* delayStart;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Run();
    void ShowMessage(const QString& text);
    // The final word: the window gives way to a message box with that icon (MB_ICON...), whose
    // answer ends the snapshot.
    void ShowResult(const QString& text, unsigned icon);

    QString namePrefix_;
    QString folder_;
    int kind_ = 0;
    bool closeWhenDone_ = false;
    QString lastArchive_;
};
