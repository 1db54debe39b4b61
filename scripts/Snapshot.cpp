#include "scripts/Snapshot.h"

#include "platform/gui/MessageBox.h"

#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"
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
#include <utility>
#include <vector>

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

namespace {

// The error text of a libzip error code.
QString ZipErrorText(const zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(const_cast<zip_error_t*>(error)));
}

// The whole of an archive made in memory (the source kept past zip_close).
bool ReadZipSource(zip_source_t* source, QByteArray& bytes, QString& why)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(source, &st) < 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(source) < 0) {
        why = ZipErrorText(zip_source_error(source));
        return false;
    }
    bytes.resize(qsizetype(st.size));
    const zip_int64_t read = zip_source_read(source, bytes.data(), st.size);
    zip_source_close(source);
    if (read != zip_int64_t(st.size)) {
        why = QStringLiteral("the archive could not be read back");
        return false;
    }
    return true;
}

}  // namespace

bool ZipFolderSnapshot(const QString& folder, const QString& name, int kind, const tSnapshotProgress& progress,
                       bool recurse, QString* error, QStringList* skipped)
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

    // Each file is read whole before the archive is made, and only when it is a regular file: a
    // pipe (or a device) named like a script would hold the editor until something wrote to it.
    // A link is packed only when it leads to a file of the folder: the archive is anyone's to
    // read, and must not carry a file of another folder (a private one) that a link points to.
    // What cannot be read is left out and named, and the rest is still packed.
    const QString inside = platform::IncludeTrailingSlash(QFileInfo(base).canonicalFilePath());
    std::vector<std::pair<QString, QByteArray>> contents;
    for (const QString& rel : std::as_const(entries)) {
        QString file = base + rel;
        QByteArray bytes;
        QString why;
        if (const QFileInfo link(file); link.isSymLink()) {
            const QString target = link.canonicalFilePath();
            if (!target.isEmpty() && (inside == QLatin1String("/") || !target.startsWith(inside))) {
                if (skipped)
                    *skipped << rel + QStringLiteral(" (a link that leads out of the folder, to ") + target + u')';
                continue;
            }
            // Read where it was found to lead, so a link changed meanwhile cannot lead elsewhere.
            if (!target.isEmpty())
                file = target;
        }
        if (platform::ReadRegularFile(file, kMaxSnapshotFileBytes, bytes, &why))
            contents.emplace_back(rel, std::move(bytes));
        else if (skipped)
            *skipped << rel + QStringLiteral(" (") + why + u')';
    }

    QByteArray packed;
    if (contents.empty()) {
        // An archive of nothing is still an archive: the end record alone.
        packed = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    } else {
        // Made in memory and saved as every file is saved (beside the target, then renamed): no
        // half archive and no temporary file is left on any failure.
        zip_error_t ze;
        zip_error_init(&ze);
        zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &ze);
        if (!memory) {
            const QString why = ZipErrorText(&ze);
            zip_error_fini(&ze);
            return fail(why);
        }
        zip_t* za = zip_open_from_source(memory, ZIP_TRUNCATE, &ze);
        if (!za) {
            const QString why = ZipErrorText(&ze);
            zip_error_fini(&ze);
            zip_source_free(memory);
            return fail(why);
        }
        zip_error_fini(&ze);
        // The archive frees its source as it closes: the bytes it wrote there are read after that.
        zip_source_keep(memory);
        for (const auto& [rel, bytes] : contents) {
            // The bytes stay in contents until the archive is closed.
            zip_source_t* src = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
            if (!src || zip_file_add(za, rel.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
                if (src)
                    zip_source_free(src);
                const QString why = QString::fromUtf8(zip_strerror(za));
                zip_discard(za);
                zip_source_free(memory);
                return fail(why);
            }
        }
        if (progress)
            zip_register_progress_callback_with_state(za, 0.01, ProgressThunk, nullptr,
                                                      const_cast<tSnapshotProgress*>(&progress));
        if (zip_close(za) < 0) {
            const QString why = QString::fromUtf8(zip_strerror(za));
            zip_discard(za);
            zip_source_free(memory);
            return fail(why);
        }
        QString why;
        const bool read = ReadZipSource(memory, packed, why);
        zip_source_free(memory);
        if (!read)
            return fail(why);
    }
    QString why;
    if (!platform::SaveFile(archive, packed, &why))
        return fail(why);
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
    QStringList skipped;
    const bool made = ZipFolderSnapshot(folder_, name, kind_, nullptr, true, &error, &skipped);
    const QString archive =
        platform::IncludeTrailingSlash(QString(folder_).replace(u'\\', u'/')) + name + QStringLiteral(".zip");
    if (Log) {
        for (const QString& file : std::as_const(skipped))
            Log(QStringLiteral("Snapshot: left out ") + file);
    }
    if (!made) {
        // A snapshot that was not written must not read as done. The box's line in the log is
        // the one line of this end.
        ShowResult(QStringLiteral("Snapshot failed: ") + error, platform::MB_ICONERROR);
        return;
    }
    lastArchive_ = archive;
    if (closeWhenDone_) {
        // No box is shown: the log says it here, once.
        if (Log)
            Log(QStringLiteral("Snapshot created: ") + archive);
        close();
    } else if (!skipped.isEmpty()) {
        const QString leftOut = skipped.size() == 1
                                    ? QStringLiteral("one file was left out: %1.").arg(skipped.front())
                                    : QStringLiteral("%1 files were left out; the log names them and says why.").arg(skipped.size());
        ShowResult(QStringLiteral("Snapshot created, but ") + leftOut + QStringLiteral(" Press Close to continue."),
                   platform::MB_ICONWARNING);
    } else {
        ShowResult(QStringLiteral("Snapshot created. Press Close to continue."), platform::MB_ICONINFORMATION);
    }
}

void TfmSnapshot::ShowResult(const QString& text, unsigned icon)
{
    // The last word is the program's own message box, as every other box of the program is, and
    // leaves its line with its answer in the program's log; answered, the snapshot is over.
    ShowMessage(text);
    hide();
    platform::MessageBox(parentWidget(), text, windowTitle(), platform::MB_OK | icon);
    close();
}
