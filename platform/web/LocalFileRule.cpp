#include "platform/web/LocalFileRule.h"

#include <QDir>
#include <QFileInfo>

namespace vln::web {

namespace {

bool LiesUnder(const QString& path, const QString& folderWithSlash)
{
    return !folderWithSlash.isEmpty() && path.startsWith(folderWithSlash);
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

}  // namespace

QString RealPathOf(const QString& path)
{
    if (!path.startsWith(u'/'))
        return {};
    // The engine asks for the name it was given with ".." taken out by the letter, and the kernel
    // then follows the links of what is left.
    QString rest = QDir::cleanPath(path);
    QString tail;
    // As many links as the kernel follows in one name.
    for (int links = 0; links <= 40;) {
        const QString real = QFileInfo(rest).canonicalFilePath();
        if (!real.isEmpty())
            return tail.isEmpty() ? real : QDir::cleanPath(real + u'/' + tail);
        // A link to a name that does not exist leads where its target would be.
        const QFileInfo info(rest);
        if (info.isSymLink()) {
            rest = QDir::cleanPath(info.symLinkTarget());
            ++links;
            continue;
        }
        if (rest == QLatin1String("/"))
            return QDir::cleanPath(u'/' + tail);
        // A name that does not exist: its folder is what counts.
        const qsizetype slash = rest.lastIndexOf(u'/');
        const QString name = rest.mid(slash + 1);
        tail = tail.isEmpty() ? name : name + u'/' + tail;
        rest = slash <= 0 ? QStringLiteral("/") : rest.left(slash);
    }
    return {};
}

LocalFileRule::LocalFileRule(const QString& pageFile, const QString& folder)
    : pageFile_(QDir::cleanPath(QFileInfo(pageFile).absoluteFilePath()))
{
    const QString given = folder.isEmpty() ? QString() : WithSlash(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    folder_ = LiesUnder(pageFile_, given) ? given : WithSlash(QFileInfo(pageFile_).absolutePath());
    const QString real = RealPathOf(folder_);
    realFolder_ = real.isEmpty() ? QString() : WithSlash(real);
}

QString LocalFileRule::FileName(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

bool LocalFileRule::Allows(const QUrl& url) const
{
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return true;
    // A file of another machine is no file of the folder.
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return false;
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (path.isEmpty())
        return false;
    // The page itself, which the program chose, wherever its links lead.
    if (!pageFile_.isEmpty() && path == pageFile_)
        return true;
    if (realFolder_.isEmpty())
        return false;
    const QString real = RealPathOf(path);
    return LiesUnder(WithSlash(real), realFolder_);
}

}  // namespace vln::web

namespace vln::web {

QString LocalFileRule::PageUrlPath() const
{
    if (pageFile_.isEmpty() || !LiesUnder(pageFile_, folder_))
        return {};
    return pageFile_.mid(folder_.size() - 1);
}

QString LocalFileRule::FileAtUrlPath(const QString& urlPath) const
{
    if (folder_.isEmpty() || urlPath.contains(QChar(0)))
        return {};
    // By the letter, as an address's path is taken: ".." above the folder stays at the folder.
    QStringList under;
    for (const QString& part : urlPath.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (!under.isEmpty())
                under.removeLast();
        } else if (part != QLatin1String("."))
            under << part;
    }
    return under.isEmpty() ? QString() : folder_ + under.join(u'/');
}

}  // namespace vln::web
