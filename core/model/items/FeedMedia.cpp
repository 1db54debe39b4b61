#include "core/model/items/FeedMedia.h"

#include "core/model/items/DisplayItem.h"
#include "platform/files/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Whether the cleaned full path lies inside the folder (not the folder itself).
bool Inside(const QString& path, const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    const QString root = QDir::cleanPath(QFileInfo(platform::NativePath(folder)).absoluteFilePath()) + u'/';
    return path.startsWith(root) && path.size() > root.size();
}

}  // namespace

QString FeedMediaPath(const QString& storyMedia, const QString& mediaFolder, const QStringList& cacheFolders)
{
    const QString name = storyMedia.trimmed();
    if (name.isEmpty() || MediaKindOfFile(name) == 6)
        return {};
    QString unixName = name;
    unixName.replace(u'\\', u'/');
    if (!QDir::isAbsolutePath(unixName))
        return platform::ResolveFileName(mediaFolder, name);
    // Nothing of a full path may lead out of its folder, even where it would come back.
    if (unixName.split(u'/').contains(QStringLiteral("..")))
        return {};
    const QString path = QDir::cleanPath(unixName);
    if (Inside(path, mediaFolder))
        return path;
    // A web page runs scripts with local files in reach: only the media folder's are opened.
    if (MediaKindOfFile(name) == 7)
        return {};
    for (const QString& cache : cacheFolders)
        if (Inside(path, cache))
            return path;
    return {};
}

QString FeedMediaItemName(const QString& storyMedia)
{
    QString name = storyMedia.trimmed();
    name.replace(u'\\', u'/');
    return QStringLiteral("RSS Media\\") + name.mid(name.lastIndexOf(u'/') + 1);
}

QStringList FeedHelperCacheFolders(const QString& helpersFolder)
{
    QStringList folders{platform::ExeFolder() + QStringLiteral("RSSdata/")};
    if (!helpersFolder.trimmed().isEmpty())
        folders << platform::IncludeTrailingSlash(platform::NativePath(helpersFolder)) + QStringLiteral("RSSdata/");
    return folders;
}
