#pragma once
// Which files a local page may read: those of its folder (the media folder it was played from)
// and nothing else. A page shown on an unattended screen is data anyone with access to the media
// folder can place there; the program folder's settings and keys, and the rest of the machine,
// are none of its business.
#include <QString>
#include <QUrl>

namespace vln::web {

class LocalFileRule {
public:
    // No folder: no file may be read (a page named by a web address, the program's own pages).
    LocalFileRule() = default;
    // A page read from pageFile, played from folder: it may read what lies under folder when it
    // lies there itself, else what lies under its own folder.
    LocalFileRule(const QString& pageFile, const QString& folder);

    // Whether a request for url reaches no file outside the folder. Names are taken as the file
    // system takes them: ".." and symbolic links are followed, also through names that do not
    // exist yet. Other schemes than "file" are not this rule's to answer (true).
    bool Allows(const QUrl& url) const;
    // The path url names, for a log line.
    static QString FileName(const QUrl& url);

    // A page played from a folder is served at an address whose path is the page's own under the
    // folder: "/" + that path. Empty without a page.
    QString PageUrlPath() const;
    // The file that such an address's path (decoded) names, under the folder: ".." cannot climb
    // above it. Empty for a name no file can have (a NUL) and without a folder. Whether a link
    // leads out of the folder is Allows' to say.
    QString FileAtUrlPath(const QString& urlPath) const;

    // The folder with a trailing "/", as given (empty: none).
    QString Folder() const { return folder_; }
    QString PageFile() const { return pageFile_; }

private:
    QString pageFile_;
    QString folder_;
    QString realFolder_;  // with every link followed
};

// The path with "." and ".." taken out and every symbolic link followed, as far as it exists; the
// part that does not exist is added as named. Empty for a relative path.
QString RealPathOf(const QString& path);

}  // namespace vln::web
