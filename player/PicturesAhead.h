#pragma once
// Pictures of pages decoded and brought to the size they show at, ahead of the page change that
// needs them: the page that comes next is decoded on worker threads while the page before it
// shows, and a page being built decodes all its pictures at once rather than one after another.
// A picture is found again only for the same file (its time and size unchanged), the same size,
// crop and resize mode, so what a page shows is exactly what decoding it at build time gives.
#include "core/controls/ImageHelpers.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <vector>

class QThreadPool;

// One picture as a page shows it.
struct tPictureRequest {
    QString path;      // the file, resolved under the media folder
    int mode = 0;      // the resize mode ("fastresize")
    QSize size;        // the size it shows at
    tCropRecord crop{};
};

class tPicturesAhead {
public:
    // The player's one store.
    static tPicturesAhead& Instance();

    explicit tPicturesAhead(qint64 limitBytes = kDefaultLimit, int threads = 2);
    ~tPicturesAhead();
    tPicturesAhead(const tPicturesAhead&) = delete;
    tPicturesAhead& operator=(const tPicturesAhead&) = delete;

    // The picture for the request: the one decoded ahead, waiting for it when it is being decoded
    // now, else decoded here. Null when the file does not load or nothing of it fits.
    QImage Picture(const tPictureRequest& request);
    // Starts decoding the pictures that are neither stored nor being decoded; returns at once.
    void DecodeAhead(const std::vector<tPictureRequest>& requests);
    // Waits until no decoding runs (for tests and for the end of the program).
    void WaitIdle();
    void Clear();

    int Stored() const;
    // How many pictures were decoded in all (ahead or on demand).
    int Decoded() const;

    // Bytes kept at most; the pictures used longest ago go first. Pictures a page shows stay
    // shared with it, so keeping them costs nothing while the page is on screen.
    static constexpr qint64 kDefaultLimit = qint64(192) * 1024 * 1024;

private:
    struct Key {
        QString path;
        qint64 modified = 0;
        qint64 bytes = 0;
        int mode = 0;
        int width = 0, height = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator<(const Key& other) const;
    };
    struct Entry {
        QImage picture;
        bool ready = false;
        std::list<Key>::iterator used;
    };
    static Key KeyOf(const tPictureRequest& request);
    static QImage Decode(const tPictureRequest& request);
    void Finish(const Key& key, const QImage& picture);
    void Trim();

    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::map<Key, Entry> entries_;
    std::list<Key> order_;  // front: used longest ago (ready entries only)
    qint64 limit_;
    qint64 held_ = 0;
    int running_ = 0;
    int decoded_ = 0;
    QThreadPool* pool_;
};
