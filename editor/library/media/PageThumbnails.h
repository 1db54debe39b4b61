#pragma once
// Page thumbnails: one small JPEG per page of a project, drawn from the page's own data
// (background, then every item in page order) without showing the page. A thumbnail is current
// while its file date equals the page's last edit time.
#include <QDateTime>
#include <QImage>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

class QWidget;
class tDisplayItem;
class tMediaCache;
class tVorlaneProduct;
class tVorlaneProject;

class tThumbnailManager {
public:
    static constexpr const char* kThumbnailSuffix = "~_PAGETHUMBNAIL.jpg";
    // The placeholder address in the sample text of a feed item showing a story's address.
    static constexpr const char* kSampleStoryUrl = "http://www.example.com/news/story.html";

    // folder gets its trailing "/". With ownsCache the manager frees the cache.
    tThumbnailManager(const QString& folder, tMediaCache* mediaCache, bool ownsCache, bool tidyOnFree, int maxWidth,
                      int maxHeight);
    // A manager that owns its cache.
    tThumbnailManager(const QString& folder, std::unique_ptr<tMediaCache> mediaCache, bool tidyOnFree, int maxWidth,
                      int maxHeight);
    // Tidies the folder when asked to; frees the cache when it owns it.
    ~tThumbnailManager();
    tThumbnailManager(const tThumbnailManager&) = delete;
    tThumbnailManager& operator=(const tThumbnailManager&) = delete;

    // The page ID with every character outside space ( ) , - . 0-9 A-Z _ a-z ~ made "_".
    static QString SafePageName(const QString& pageId);
    // The page's thumbnail file; an empty file there is deleted first.
    QString ThumbnailFileName(const QString& pageId);
    // Whether the page's thumbnail exists and carries the page's edit time.
    bool IsPageThumbnailCurrent(const tVorlaneProduct& page);
    bool IsPageThumbnailCurrent(const QString& pageId, const QDateTime& editTime);
    // The thumbnail file, drawn first when not current; empty for a page without a size or when
    // drawing failed.
    QString MakePageThumbnail(const tVorlaneProduct& page);
    // Deletes the thumbnails of pages not asked about since the manager was made.
    void TidyFolder();
    // The page's time when above 0; for 0 the longest media play length times its loop count.
    int GetPageMediaLength(const tVorlaneProduct& page);

    // The size of a page's thumbnail within the maximum, keeping the page's shape.
    QSize ThumbnailSize(int pageWidth, int pageHeight) const;
    tMediaCache* MediaCache() const { return cache_; }
    const QString& Folder() const { return folder_; }
    // The red mark of a synchronised page (".sync" page IDs), 30 x 30 with alpha.
    static const QImage& SyncOverlay();

private:
    QImage DrawPage(const tVorlaneProduct& page, QSize size);
    void DrawItem(QImage& thumbnail, const tDisplayItem& item, double sx, double sy);
    void DrawText(QImage& thumbnail, const tDisplayItem& item, const QRect& rect, const QString& text);
    void DrawPlugin(QImage& thumbnail, const tDisplayItem& item, const QRect& rect);
    void DrawShape(QImage& thumbnail, const tDisplayItem& item, const QRect& rect, double sx, double sy);
    void DrawGif(QImage& thumbnail, const tDisplayItem& item, const QRect& rect);
    void DrawSnapshot(QImage& thumbnail, const tDisplayItem& item, const QRect& rect, int kind);
    QString MediaPath(const QString& name) const;

    int maxWidth_ = 0;
    int maxHeight_ = 0;
    QSet<QString> namesSeen_;  // safe names in lower case
    QString folder_;
    tMediaCache* cache_ = nullptr;
    std::unique_ptr<tMediaCache> ownedCache_;
    bool tidyOnFree_ = false;
    std::recursive_mutex lock_;
};

// A manager on the program folder's "Thumbnails/<guid>/" with its own media cache of the
// project's media ("LargeImageCache/<guid>/", plug-ins from "VLN/" into "LargeImageCache/vln/").
std::unique_ptr<tThumbnailManager> CreatePageThumbnailManager(QWidget* hostPanel, const tVorlaneProject& project,
                                                              bool tidyOnFree, int maxWidth, int maxHeight);
