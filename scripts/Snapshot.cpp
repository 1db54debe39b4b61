#include "scripts/Snapshot.h"

#include "platform/gui/MessageBox.h"

#include "platform/files/Paths.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <zip.h>

namespace {

QStringList MasksOf(int kind)
{
    switch (kind) {
    case 0: return {"*.vlm", "*.vls", "*.sfm", "*.sfs"};
    case 1: return {"vorlane.vdx.bak"};
    case 2: return {"*.syc"};
    default: return {};
    }
}

// Relative paths of the files matching one mask, names compared without regard to case as the
// scripts folder's files were named on Windows.
QStringList FilesMatching(const QString& folder, const QString& mask, bool recurse)
{
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    const QDir base(folder);
    while (it.hasNext()) {
        it.next();
        if (re.match(it.fileName()).hasMatch())
            out << base.relativeFilePath(it.filePath());
    }
    out.sort();
    return out;
}

void ProgressThunk(zip_t*, double done, void* state)
{
    (*static_cast<const tSnapshotProgress*>(state))(done);
}

}  // namespace

QString SnapshotName(const QString& prefix, const QDateTime& when)
{
    return prefix + u' ' + when.toString(QStringLiteral("dd-MM-yyyy hh-mm-ss"));
}

bool ZipFolderSnapshot(const QString& folder, const QString& name, int kind, const tSnapshotProgress& progress,
                       bool recurse, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QString base = folder;
    base.replace(u'\\', u'/');
    base = platform::IncludeTrailingSlash(base);
    const QString archive = base + name + QStringLiteral(".zip");

    QStringList entries;
    for (const QString& mask : MasksOf(kind))
        for (const QString& rel : FilesMatching(base, mask, recurse))
            if (!entries.contains(rel))
                entries << rel;

    if (entries.isEmpty()) {
        // An archive of nothing is still an archive: the end record alone.
        const QByteArray empty = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
        QString error;
        if (!platform::SaveFile(archive, empty, &error))
            return fail(error);
        return true;
    }

    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        const QString why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return fail(why);
    }
    for (const QString& rel : entries) {
        zip_source_t* src = zip_source_file(za, QFile::encodeName(base + rel).constData(), 0, -1);
        if (!src || zip_file_add(za, rel.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (src)
                zip_source_free(src);
            const QString why = QString::fromUtf8(zip_strerror(za));
            zip_discard(za);
            return fail(why);
        }
    }
    if (progress)
        zip_register_progress_callback_with_state(za, 0.01, ProgressThunk, nullptr,
                                                  const_cast<tSnapshotProgress*>(&progress));
    // libzip writes a temporary file and renames it into place, so a failed run leaves no half archive.
    if (zip_close(za) < 0) {
        const QString why = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        return fail(why);
    }
    return true;
}

TfmSnapshot::TfmSnapshot(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Snapshot"));
    setModal(true);
    lbPack = new QLabel(this);
    btDone = new QPushButton(QStringLiteral("Close"), this);
    delayStart = new QTimer(this);
    delayStart->setSingleShot(true);
    delayStart->setInterval(50);
    // Room for the longest message on one or two lines, the button below it in the middle.
    lbPack->setAlignment(Qt::AlignCenter);
    lbPack->setWordWrap(true);
    lbPack->setMinimumHeight(2 * lbPack->fontMetrics().lineSpacing());
    btDone->setMinimumWidth(88);
    setFixedWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(lbPack, 1);
    layout->addWidget(btDone, 0, Qt::AlignHCenter);
    connect(btDone, &QPushButton::clicked, this, &QDialog::close);
    connect(delayStart, &QTimer::timeout, this, &TfmSnapshot::Run);
}

void TfmSnapshot::Setup(const QString& namePrefix, const QString& folder, int kind, bool closeWhenDone)
{
    namePrefix_ = namePrefix;
    folder_ = folder;
    kind_ = kind;
    closeWhenDone_ = closeWhenDone;
}

void TfmSnapshot::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ShowMessage(QStringLiteral("Creating script folder snapshot. Please wait..."));
    delayStart->start();
}

void TfmSnapshot::ShowMessage(const QString& text)
{
    // A longer message (a failure's reason) makes the box taller about its middle, so it stays
    // where it was centred.
    const QPoint centre = geometry().center();
    lbPack->setText(text);
    const int height = std::max(this->height(), sizeHint().height());
    if (height != this->height()) {
        resize(width(), height);
        if (isVisible())
            move(centre.x() - width() / 2, centre.y() - height / 2);
    }
}

void TfmSnapshot::Run()
{
    delayStart->stop();
    const QString name = SnapshotName(namePrefix_, QDateTime::currentDateTime());
    QString error;
    if (!ZipFolderSnapshot(folder_, name, kind_, nullptr, true, &error)) {
        // A snapshot that was not written must not read as done.
        ShowResult(QStringLiteral("Snapshot failed: ") + error);
        return;
    }
    lastArchive_ = platform::IncludeTrailingSlash(QString(folder_).replace(u'\\', u'/')) + name + QStringLiteral(".zip");
    if (closeWhenDone_)
        close();
    else
        ShowResult(QStringLiteral("Snapshot created. Press Close to continue."));
}

void TfmSnapshot::ShowResult(const QString& text)
{
    // The box's last word is a message box's text for the person and for the program's log.
    platform::WitnessMessageBox(text, windowTitle(), QString());
    ShowMessage(text);
}
