/*
 * Keeps pictures decoded and scaled in a map, so that a page build can pick up what pool threads
 * made earlier. DecodeAhead enters an unready entry and queues a job, Finish fills or removes that
 * entry and wakes the waiters, and Picture takes a ready entry, waits for an unready one or
 * decodes on the caller's thread. One mutex guards the map, the order of use and the counters; it
 * is not held during a decode, so decodes can run side by side.
 */
#include "player/PicturesAhead.h"

#include "platform/imaging/Jpeg.h"
#include "player/VorlaneDisplay.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThreadPool>

#include <tuple>

bool tPicturesAhead::Key::operator<(const Key& o) const
{
    return std::tie(path, modified, bytes, mode, width, height, left, top, right, bottom) <
           std::tie(o.path, o.modified, o.bytes, o.mode, o.width, o.height, o.left, o.top, o.right, o.bottom);
}

tPicturesAhead& tPicturesAhead::Instance()
{
    static tPicturesAhead store;
    return store;
}

tPicturesAhead::tPicturesAhead(qint64 limitBytes, int threads) : limit_(limitBytes), pool_(new QThreadPool)
{
    pool_->setMaxThreadCount(std::max(1, threads));
    // Idle workers end soon, so a player between page changes holds no threads.
    pool_->setExpiryTimeout(2000);
}

tPicturesAhead::~tPicturesAhead()
{
    // Queued jobs use this object's mutex and map, so they must end before the members go.
    pool_->waitForDone();
    delete pool_;
}

tPicturesAhead::Key tPicturesAhead::KeyOf(const tPictureRequest& r)
{
    const QFileInfo info(r.path);
    Key key;
    key.path = r.path;
    // The -1 marks a missing file: DecodeAhead skips such a key and Picture does not store under
    // it.
    key.modified = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
    key.bytes = info.exists() ? info.size() : -1;
    key.mode = r.mode;
    key.width = r.size.width();
    key.height = r.size.height();
    key.left = r.crop.left;
    key.top = r.crop.top;
    key.right = r.crop.right;
    key.bottom = r.crop.bottom;
    return key;
}

QImage tPicturesAhead::Decode(const tPictureRequest& r)
{
    try {
        const QImage picture = platform::LoadPicture(r.path);
        if (picture.isNull())
            return {};
        return ScalePicture(r.mode, picture, r.size.width(), r.size.height(), &r.crop);
    } catch (...) {
        // Nothing may be thrown out of a pool job; an empty picture lets Finish run, so running_
        // still falls and waiters wake.
        return {};
    }
}

QImage tPicturesAhead::Picture(const tPictureRequest& request)
{
    const Key key = KeyOf(request);
    {
        std::unique_lock lock(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            done_.wait(lock, [&] {
                // The wait lets go of the mutex, so the entry may be erased meanwhile and the old
                // iterator with it. If it is gone, the decode below takes over.
                it = entries_.find(key);
                return it == entries_.end() || it->second.ready;
            });
            if (it != entries_.end()) {
                // Splicing moves the list node without invalidating the iterator kept in the
                // entry.
                order_.splice(order_.end(), order_, it->second.used);
                return it->second.picture;
            }
        }
    }
    const QImage picture = Decode(request);
    std::lock_guard lock(mutex_);
    ++decoded_;
    // Another thread may have entered this key during the decode; storing it twice would count its
    // bytes twice.
    if (!picture.isNull() && key.modified >= 0 && !entries_.count(key)) {
        order_.push_back(key);
        entries_[key] = Entry{picture, true, std::prev(order_.end())};
        held_ += picture.sizeInBytes();
        Trim();
    }
    return picture;
}

void tPicturesAhead::DecodeAhead(const std::vector<tPictureRequest>& requests)
{
    for (const tPictureRequest& request : requests) {
        if (request.path.isEmpty() || request.size.width() < 1 || request.size.height() < 1)
            continue;
        const Key key = KeyOf(request);
        if (key.modified < 0)
            continue;
        {
            std::lock_guard lock(mutex_);
            if (entries_.count(key))
                continue;
            // Entered before the job starts, so a second request for the key is skipped. The end
            // iterator is a placeholder until Finish sets the real one.
            entries_[key] = Entry{QImage(), false, order_.end()};
            ++running_;
        }
        pool_->start([this, request, key] { Finish(key, Decode(request)); });
    }
}

void tPicturesAhead::Finish(const Key& key, const QImage& picture)
{
    {
        std::lock_guard lock(mutex_);
        --running_;
        ++decoded_;
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            if (picture.isNull()) {
                // A file that does not load is decoded again by its page, which then reports it.
                entries_.erase(it);
            } else {
                order_.push_back(key);
                it->second.picture = picture;
                it->second.ready = true;
                it->second.used = std::prev(order_.end());
                held_ += picture.sizeInBytes();
                Trim();
            }
        }
    }
    // Picture and WaitIdle wait on the same condition for different things, so waking just one
    // could wake the wrong one.
    done_.notify_all();
}

// Call with the mutex held. Unready entries are not in order_, so they cannot be dropped here. At
// four bytes a pixel a 1920 x 1080 picture takes 8294400 bytes: 24 fit the default limit, and the
// 25th pushes out the oldest.
void tPicturesAhead::Trim()
{
    // The newest picture always stays, whatever its size.
    while (held_ > limit_ && order_.size() > 1) {
        auto it = entries_.find(order_.front());
        order_.pop_front();
        if (it != entries_.end()) {
            held_ -= it->second.picture.sizeInBytes();
            entries_.erase(it);
        }
    }
}

void tPicturesAhead::WaitIdle()
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
}

void tPicturesAhead::Clear()
{
    WaitIdle();
    std::lock_guard lock(mutex_);
    entries_.clear();
    order_.clear();
    held_ = 0;
}

int tPicturesAhead::Stored() const
{
    std::lock_guard lock(mutex_);
    // Pictures still being decoded are not in order_ and so not counted.
    return int(order_.size());
}

int tPicturesAhead::Decoded() const
{
    std::lock_guard lock(mutex_);
    // Failed decodes count too, and Clear does not reset the number.
    return decoded_;
}
