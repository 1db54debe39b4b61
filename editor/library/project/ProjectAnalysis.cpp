#include "editor/library/project/ProjectAnalysis.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/library/project/WebPageReferences.h"
#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

const QString kMediaPrefix = QStringLiteral("media\\");

// One form for comparing paths: "/" separators, letter case ignored by the caller.
QString AnalysisSlashed(QString path)
{
    path.replace(u'\\', u'/');
    return path;
}

QString AnalysisFileName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

// A path of a drive ("C:\...") or of this file system ("/...") names its file wherever it lies;
// anything else is below the media root. Stored names start with "\" when they mean the root.
bool AnalysisIsAbsolute(const QString& stripped)
{
    if (stripped.startsWith(u'/'))
        return true;
    qsizetype drive = stripped.indexOf(QStringLiteral(":\\"));
    if (drive < 0)
        drive = stripped.indexOf(QStringLiteral(":/"));
    return drive >= 0 && drive + 1 <= 4;
}

// Every file of a folder and its sub-folders, as paths of this file system.
QStringList AnalysisFilesBelow(const QString& folder)
{
    QStringList files;
    const QString native = platform::NativePath(folder);
    if (native.isEmpty() || !QFileInfo(native).isDir())
        return files;
    QDirIterator it(native, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();  // a stable order, whatever the file system's
    return files;
}

// The files directly in a folder, sorted by name.
QFileInfoList AnalysisFilesIn(const QString& folder)
{
    const QString native = platform::NativePath(folder);
    if (native.isEmpty() || !QFileInfo(native).isDir())
        return {};
    return QDir(native).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

bool TMediaFileList::AddEntry(const QString& fullPath, const QString& relativeName)
{
    if (IndexOfFile(fullPath) >= 0)
        return false;
    entries_.push_back(std::make_unique<TMediaFileInformation>(TMediaFileInformation{fullPath, relativeName}));
    return true;
}

int TMediaFileList::IndexOfFile(const QString& fullPath) const
{
    // "\" and "/" name the same separator, so a file reached by both spellings is one file.
    const QString wanted = AnalysisSlashed(fullPath);
    for (size_t i = 0; i < entries_.size(); ++i)
        if (AnalysisSlashed(entries_[i]->FullPath).compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

qint64 FileSizeOf(const QString& path)
{
    // Measured by its entry alone: a pipe or a device in a project's folder is no file of it, and
    // opening one could wait for ever.
    const QString native = platform::NativePath(path);
    if (native.isEmpty() || !platform::IsRegularFile(native))
        return 0;
    return QFileInfo(native).size();
}

TProjectAnalysis::TProjectAnalysis(tVorlaneSession* session, QWidget* hostPanel, int projectId)
    : session_(session), hostPanel_(hostPanel)
{
    if (!session_)
        return;
    project_ = new tVorlaneProject(session_);  // owned by the session
    if (projectId != 0)
        project_->Load(projectId);
}

TProjectAnalysis::~TProjectAnalysis() = default;

QString TProjectAnalysis::MediaRoot() const
{
    return project_ ? ProjectFolderPath(project_->media) : QString();
}

qint64 TProjectAnalysis::TotalProjectSize(const ProgressCallback& progress)
{
    TMediaFileList list;
    ListProjectFiles(list, progress);
    qint64 total = 0;
    for (int i = 0; i < list.Count(); ++i)
        total += FileSizeOf(list.GetItem(i).FullPath);
    if (progress)
        progress(1, 1);
    return total;
}

void TProjectAnalysis::ListProjectFiles(TMediaFileList& list, const ProgressCallback& progress)
{
    const auto step = [&](int position, int maximum) {
        if (progress)
            progress(position, maximum);
    };
    step(0, 10);
    AddProjectFiles(list);
    step(1, 10);
    AddHelperFiles(list);
    step(2, 10);
    AddScriptFiles(list);
    step(3, 10);
    AddAlwaysSendFiles(list);
    step(4, 10);
    if (!project_ || project_->id == 0)
        return;
    tVorlaneProductList pages(session_);
    session_->UnregisterObject(&pages);  // lives on this stack, not in the session
    pages.LoadProject(project_->id);
    step(5, 10);
    const int n = pages.Count();
    for (int i = 0; i < n; ++i) {
        step(n + i, 2 * n);
        AddPageFiles(*pages.GetItem(i), list);
    }
}

bool TProjectAnalysis::AddFile(TMediaFileList& list, QString path, QString fileName, QString prefix)
{
    // A leading "\\" means the media root; a leading "/" is a path of this file system and stays.
    if (path.startsWith(u'\\'))
        path.remove(0, 1);
    path = path.trimmed();
    // "$$" marks a variable, known only on the player.
    if (path.isEmpty() || path.contains(QStringLiteral("$$")))
        return false;

    // A plug-in library is listed as the program's own copy.
    if (path.endsWith(QStringLiteral(".vln"), Qt::CaseInsensitive)) {
        prefix = QStringLiteral("vln\\");
        fileName = AnalysisFileName(path);
        path = platform::ExeFolder() + QStringLiteral("vln/") + fileName;
        return list.AddEntry(path, prefix + fileName);
    }

    bool added = false;
    QString name;
    if (!fileName.isEmpty()) {
        added = list.AddEntry(path, prefix + fileName);
        name = fileName;
    } else if (prefix != kMediaPrefix) {
        added = list.AddEntry(path, prefix + path);
        name = path;
    } else if (!AnalysisIsAbsolute(path)) {
        // A name below the media root never leads out of it: its relative name would place the
        // file outside the media folder of a project it is copied into.
        if (QString(path).replace(u'\\', u'/').split(u'/').contains(QStringLiteral("..")))
            return false;
        const QString root = MediaRoot();
        added = list.AddEntry(root + path, kMediaPrefix + QString(path).replace(u'/', u'\\'));
        name = path;
    } else {
        const QString full = path;
        // Inside the media root, as stored or as this file system spells it, the part below it
        // is the name; letter case does not matter, as on the players.
        const QString slashed = AnalysisSlashed(full);
        QString rest;
        // The stored text when it is absolute ("C:\\Media\\" in rows from elsewhere), and the path.
        for (const QString& root : {project_ ? project_->media : QString(), MediaRoot()}) {
            const QString r = platform::IncludeTrailingSlash(AnalysisSlashed(root));
            if (!root.isEmpty() && slashed.startsWith(r, Qt::CaseInsensitive)) {
                rest = slashed.mid(r.size());
                break;
            }
        }
        if (!rest.isEmpty()) {
            added = list.AddEntry(full, kMediaPrefix + QString(rest).replace(u'/', u'\\'));
            name = rest;
        } else {
            added = list.AddEntry(full, full);
            name = full;
        }
    }
    // A page is scanned once, when first listed, so pages that link to each other end.
    if (added && MediaKindOfFile(name) == 7)
        ScanWebPage(list, name);
    return added;
}

QString ProjectPicturePath(const QString& mediaFolder, const QString& stored)
{
    return platform::ResolveFileName(mediaFolder, stored.trimmed());
}

QString ProjectStartupFilePath(const QString& mediaFolder, const QString& stored)
{
    const QString name = stored.trimmed();
    const QString path = ProjectPicturePath(mediaFolder, name);
    if (!platform::IsRegularFile(path)) {
        const QString program = platform::ResolveUnder(platform::ExeFolder(), name);
        if (platform::IsRegularFile(program))
            return program;
    }
    return path;
}

void TProjectAnalysis::AddProjectFiles(TMediaFileList& list)
{
    if (!project_)
        return;
    // Each file is taken from where the player takes it, never from the editor's working folder:
    // the pictures from the media folder (a full name as it stands), the start-up file failing
    // that from the program folder, and the scan sound from the program folder.
    const QString gfx = QStringLiteral("gfx\\");
    const QString media = MediaRoot();
    const auto add = [&](const QString& stored, const QString& path) {
        if (!path.isEmpty())
            AddFile(list, path, AnalysisFileName(stored.trimmed()), gfx);
    };
    const auto addPicture = [&](const QString& stored) { add(stored, ProjectPicturePath(media, stored)); };
    if (project_->startmode == 0)
        add(project_->startstr, ProjectStartupFilePath(media, project_->startstr));
    if (project_->nopagemode == 0)
        addPicture(project_->nopagestr);
    if (project_->stilltheremode == 0)
        addPicture(project_->stilltherestr);
    add(project_->scansound, platform::StoredPath(project_->scansound.trimmed()));
    addPicture(project_->ooostr);
}

void TProjectAnalysis::AddHelperFiles(TMediaFileList& list)
{
    if (!project_)
        return;
    for (const QFileInfo& file : AnalysisFilesIn(ProjectFolderPath(project_->helpers)))
        if (!file.fileName().endsWith(QStringLiteral(".log"), Qt::CaseInsensitive))
            AddFile(list, file.absoluteFilePath(), file.fileName(), QStringLiteral("helpers\\"));
}

void TProjectAnalysis::AddScriptFiles(TMediaFileList& list)
{
    if (!project_)
        return;
    // Schedules that the player writes for itself are not part of the project.
    static const QStringList ownSchedules = {QStringLiteral("Vorlane_Downloaded_Schedule_Filename.vls"),
                                            QStringLiteral("Vorlane_Trennick_Automatic_Schedule_Filename.vls")};
    for (const QFileInfo& file : AnalysisFilesIn(ProjectFolderPath(project_->scripts))) {
        const QString ext = file.suffix().toUpper();
        if (ext != QLatin1String("VLS") && ext != QLatin1String("SFS"))
            continue;
        if (ownSchedules.contains(file.fileName(), Qt::CaseInsensitive))
            continue;
        AddFile(list, file.absoluteFilePath(), file.fileName(), QStringLiteral("scripts\\"));
    }
}

void TProjectAnalysis::AddAlwaysSendFiles(TMediaFileList& list)
{
    const QString media = MediaRoot();
    if (media.isEmpty())
        return;
    AddFolderTree(list, media + QStringLiteral("ALWAYS SEND"));
}

void TProjectAnalysis::AddFolderTree(TMediaFileList& list, const QString& folder)
{
    for (const QString& file : AnalysisFilesBelow(folder))
        AddFile(list, file, QString(), kMediaPrefix);
}

void TProjectAnalysis::AddPageFiles(const tVorlaneProduct& page, TMediaFileList& list)
{
    AddFile(list, page.GetBackgroundFile(), QString(), kMediaPrefix);
    for (const auto& owned : page.items) {
        const tDisplayItem& item = *owned;
        AddFile(list, item.GetMediaFileName(), QString(), kMediaPrefix);
        const int type = item.GetItemType();
        if (type == itText || type == itTextFile || type == itTextSource)
            AddFile(list, item.GetTextImageFile(), QString(), kMediaPrefix);
        if (type != itMedia)
            continue;
        if (item.IsPlugin())
            AddPluginFiles(item, list);
        switch (item.GetMediaKind()) {
        case 1: case 3: case 4: case 7: case 10:
            AddFile(list, item.GetClipParams(), QString(), kMediaPrefix);  // the mask
            break;
        default:
            break;
        }
    }
}

void TProjectAnalysis::AddPluginFiles(const tDisplayItem& item, TMediaFileList& list)
{
    QString name = item.GetMediaFileName();
    if (name.startsWith(u'\\') || name.startsWith(u'/'))
        name.remove(0, 1);
    const QString fileName = AnalysisFileName(name.trimmed());
    if (fileName.isEmpty())
        return;
    // Plug-ins are code: only the program's own copy is ever loaded, never one from the media root.
    const QString library = platform::NativePath(platform::ExeFolder() + QStringLiteral("vln/") + fileName);
    AddFile(list, library, fileName, QStringLiteral("vln\\"));
    if (!QFileInfo(library).isFile())
        return;
    try {
        auto host = std::make_unique<tVorlaneMediaFile>(hostPanel_, true);
        host->hide();
        host->lower();
        if (host->LoadPlugin(true, library, item.GetPluginParams(), nullptr, nullptr, nullptr, MediaRoot(), false,
                             false)) {
            const int count = host->GetMediaCount();
            for (int i = 0; i < count; ++i) {
                QString media;
                if (host->GetMediaName(i, media))
                    AddFile(list, media, QString(), kMediaPrefix);
            }
        }
        host->ClosePlugin();
    } catch (...) {
        // A plug-in that fails contributes only its library.
    }
}

void TProjectAnalysis::ScanWebPage(TMediaFileList& list, const QString& pagePath)
{
    const bool absolute = pagePath.startsWith(u'/');
    const QString full = absolute ? pagePath : MediaRoot() + pagePath;

    // The folder a browser saves beside a page ("page_files") goes with it.
    const qsizetype dot = pagePath.lastIndexOf(u'.');
    const qsizetype folderEnd = std::max(pagePath.lastIndexOf(u'\\'), pagePath.lastIndexOf(u'/'));
    const QString stem = dot > folderEnd ? pagePath.left(dot) : pagePath;
    AddFolderTree(list, (absolute ? QString() : MediaRoot()) + stem + QStringLiteral("_files"));

    QByteArray bytes;
    if (!platform::ReadRegularFile(platform::NativePath(full), platform::kMaxTextFileBytes, bytes))
        return;
    const QString text = QString::fromUtf8(bytes);
    for (const TWebReference& reference : ExtractWebReferences(text)) {
        const QString target = ResolveWebReference(pagePath, reference.Value);
        if (target.isEmpty())
            continue;
        const bool added = AddFile(list, target, QString(), kMediaPrefix);
        // Frames and links are pages whatever their names say; AddFile scanned those that look
        // like pages already.
        if (added && reference.ScanAsPage && MediaKindOfFile(target) != 7) {
            QString scanned = target;
            if (scanned.startsWith(u'\\'))
                scanned.remove(0, 1);
            ScanWebPage(list, scanned);
        }
    }
}
