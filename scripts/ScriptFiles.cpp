/*
 * Lists a folder's scripts and turns script names into paths and comparison keys.
 */
#include "scripts/ScriptFiles.h"

#include "platform/files/Paths.h"

#include <QDir>

QFileInfoList ScriptFilesInFolder(const QString& folder)
{
    QFileInfoList scripts;
    // QDir would read an empty path as the current directory.
    if (folder.isEmpty())
        return scripts;
    const QDir dir(platform::NativePath(folder));
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (file.suffix().compare(QLatin1String("vls"), Qt::CaseInsensitive) == 0)
            scripts << file;
    return scripts;
}

QString ScriptFileOf(const QString& scriptsFolder, const QString& name)
{
    return platform::ResolveUnder(platform::NativePath(scriptsFolder), name);
}

QString ScriptFileKey(const QString& file)
{
    // Links are not resolved: a link and its target get different keys.
    return QFileInfo(file).absoluteFilePath().toCaseFolded();
}
