/*
 * Reads version information out of helper programs and copies or deletes their files in two
 * folders, the project's and the program's. Folder arguments are first converted from the stored
 * form to a path, then tested or joined with a file name. Removal builds on the reading: the
 * packed version number in an entry decides whether the project's file must be copied before it is
 * deleted.
 */
#include "editor/library/project/ProjectHelpers.h"

#include "editor/library/VLNInformationExtractor.h"
#include "platform/files/LockedFiles.h"
#include "platform/files/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A helpers folder as a project stores it, as a path: a relative one lies in the program folder.
QString HelperFolderForm(const QString& folder)
{
    return platform::StoredFolderPath(folder);
}

quint64 HelperVersionOf(const tVLNData& data)
{
    return (quint64(data.VersionMajor) << 48) | (quint64(data.VersionMinor) << 32) |
           (quint64(data.VersionRelease) << 16) | quint64(data.VersionBuild);
}

}  // namespace

QString THelperEntry::Text() const
{
    return FileName + QChar(1) + Mark + Description + QChar(1) + VersionText;
}

THelperEntry ReadHelperEntry(const QString& path)
{
    tVLNData data;
    ReadFileVersionInfo(path, data);
    THelperEntry entry;
    entry.FileName = QFileInfo(path).fileName();
    const QString description = data.Description;
    // An empty description fails both tests and gets the mark '?', so taking its first character
    // below is valid.
    if (description.startsWith(u'+') || description.startsWith(u'-')) {
        entry.Mark = description[0];
        entry.Description = description.mid(1);
    } else {
        entry.Mark = u'?';
        entry.Description = description;
    }
    entry.VersionText = data.VersionText;
    entry.Version = HelperVersionOf(data);
    entry.Icon = data.Icon;
    return entry;
}

std::vector<THelperEntry> ReadHelperEntries(const QString& folder)
{
    std::vector<THelperEntry> entries;
    const QString native = HelperFolderForm(folder);
    if (native.isEmpty() || !QFileInfo(native).isDir())
        return entries;
    for (const QFileInfo& file : QDir(native).entryInfoList(QDir::Files | QDir::Executable, QDir::Name))
        if (file.isFile() && file.isExecutable())
            entries.push_back(ReadHelperEntry(file.absoluteFilePath()));
    return entries;
}

bool ProjectHasOwnHelpers(const QString& projectHelpers, const QString& programHelpers)
{
    return HelperFolderForm(projectHelpers).compare(HelperFolderForm(programHelpers), Qt::CaseInsensitive) != 0;
}

bool ImportHelper(const QString& sourcePath, const QString& projectHelpers)
{
    const QString folder = HelperFolderForm(projectHelpers);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QString target = QDir(folder).filePath(QFileInfo(sourcePath).fileName());
    // An existing file of that name ends the import, even if the source is newer.
    if (QFileInfo::exists(target))
        return false;
    return platform::CopyFileOver(sourcePath, target);
}

bool RemoveProjectHelper(const QString& projectHelpers, const QString& fileName, const QString& programHelpers)
{
    const QString ownFolder = HelperFolderForm(projectHelpers);
    const QString programFolder = HelperFolderForm(programHelpers);
    if (ownFolder.isEmpty() || programFolder.isEmpty())
        return false;
    // The name is appended without a separator, so the converted folder has to end in one.
    const QString own = platform::NativePath(ownFolder + fileName);
    const QString program = platform::NativePath(programFolder + fileName);
    if (!QFileInfo(own).isFile())
        return false;
    const THelperEntry ours = ReadHelperEntry(own);
    const bool programHasIt = QFileInfo(program).isFile();
    if (!programHasIt || ReadHelperEntry(program).Version < ours.Version) {
        // The project holds the newest copy: keep it in the program's folder before it goes.
        // A failed copy loses neither version; without a copy in the program's folder the
        // project's one stays.
        if (!QDir().mkpath(QFileInfo(program).absolutePath()) || !platform::CopyFileOver(own, program))
            return false;
    }
    // If this fails after a copy, a second call finds equal versions and only retries the
    // deletion.
    return QFile::remove(own);
}
