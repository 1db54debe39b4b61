/*
 * Polls the feed helper's window from a low-priority thread and keeps the feeds it reports in a
 * live list for pages to read. run() builds a worker whose timer calls Refresh; requests leave
 * through Send, the helper's data comes back as WM_COPYDATA to the worker's window, and
 * HandleReply gathers it in pending or receive. TakeIn then merges the finished set into live_
 * under the lock, so that feeds which stay keep their order and position. While no helper runs,
 * its files on disk can fill an empty list once. Readers take LockCache before a read and keep it
 * while they use the result.
 */
#include "player/feeds/RSSCachingEngine.h"

#include "core/model/records/VorlaneProduct.h"
#include "feedhelper/StoryBounds.h"
#include "feedhelper/uFeedornMedia.h"
#include "platform/files/Paths.h"
#include "player/feeds/FeedHelperMessages.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "platform/win/Messages.h"
#include "player/util/Int64List.h"
#include "text/CopyDataReceivingWindow.h"
#include "text/HelperUse.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <chrono>

namespace {

using namespace feedhelper_messages;
// The order matters: Refresh tries these from the first on and turns the index that answered into
// two flags for ReadFeedBlock. Index 0 sets both, index 1 only the first, index 2 neither.
constexpr win::UINT kBlockMessages[3] = {kBlockWithLinks, kBlockWithIds, kBlockPlain};
constexpr win::UINT kRequestTimeoutMs = 5000;
// A request under way cannot be interrupted, so this has to stay below kStopWaitMs (30000) for a
// stop to outlast one block request.
constexpr win::UINT kBlockTimeoutMs = 25000;

win::HWND HelperWindow()
{
    return tRSSInterface::HelperWindow();
}

}  // namespace

// The cache thread's hidden window and refresh timer; lives and dies on that thread.
class tCacheWorker : public QObject {
public:
    explicit tCacheWorker(tRSSCacheSystem& cache) : cache_(cache)
    {
        // A window's messages are handled by the thread that created it, so the worker has to be
        // constructed on the cache thread, as run() does.
        window_ = std::make_unique<win::MessageWindow>(QStringLiteral("HiddenRSSCachingWindow"), QString(), false,
                                                       [this](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) {
                                                           return WndProc(msg, w, l);
                                                       });
        // Single shot, and started again only after Refresh has returned: a slow helper delays the
        // next refresh instead of piling up timeouts, and each wait can have its own length.
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const bool helper = cache_.Refresh(*this);
            // Set whatever the refresh achieved, as WaitForFeeds needs to know that the first
            // attempt is over, not that it found feeds.
            cache_.refreshed_ = true;
            // A feed counts as cached once it has stories: a helper that has only just started
            // lists its feeds before it has downloaded them, and their stories must not wait a
            // whole refresh period.
            bool any = false;
            // If the lock is not had in time, any stays false and the shorter wait for an empty
            // helper applies.
            if (cache_.LockCache(true)) {
                any = std::any_of(cache_.live_.begin(), cache_.live_.end(),
                                  [](const std::unique_ptr<tRSSFeed>& feed) { return feed->StoryCount() > 0; });
                cache_.LockCache(false);
            }
            const int next = !helper ? cache_.intervals_.missing : any ? cache_.intervals_.cached : cache_.intervals_.empty;
            cache_.nextInterval_ = next;
            timer_.start(next);
        });
        // Fires only once run() has entered exec(), by which time worker_ is set.
        timer_.start(10);
    }

    win::HWND Handle() const { return window_->Handle(); }
    // Sends one request to the helper and waits for its result. False means no helper window, no
    // message number, or a failed or timed-out call. The window is looked up anew for each
    // request, so a helper restarted in between is found.
    bool Send(win::UINT msg, win::LPARAM lParam, win::UINT timeoutMs, win::DWORD_PTR& answer)
    {
        answer = 0;
        const win::HWND helper = HelperWindow();
        if (!helper || !msg)
            return false;
        // The player uses the helper it reads: another program's quit must not end it under it.
        UseHelper(helper, Handle());
        // While this call waits, the thread still handles messages sent to its own windows. That
        // is how the helper's WM_COPYDATA replies reach HandleReply before Send returns; the
        // handle passed along tells the helper where to send them.
        return win::SendMessageTimeout(helper, msg, Handle(), lParam, win::SMTO_ABORTIFHUNG, timeoutMs, &answer) != 0;
    }

    // The last entry is the feed being filled, and its last story the one that text replies are
    // written to.
    std::vector<tBlockFeed> pending;
    // Exists only while Refresh asks for a block; block data arriving at other times is dropped.
    std::unique_ptr<QByteArray> receive;

private:
    win::LRESULT WndProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
    {
        // An exception must not leave a window procedure, so a reply that throws is given up and
        // the message goes on to the default handling.
        try {
            if (msg == win::WM_COPYDATA && lParam) {
                HandleReply(*reinterpret_cast<const win::COPYDATASTRUCT*>(lParam));
                return 1;
            }
            // Posted by PostAdvance with the feed id in wParam. Being posted, it waits for the
            // event loop and does not cut into a request that is under way.
            if (msg == win::WM_USER) {
                cache_.Advance(int(wParam));
                return 0;
            }
        } catch (...) {
        }
        return win::DefWindowProc(Handle(), msg, wParam, lParam);
    }

    // Sorts a reply by its dwData: 0 is a feed name, 1 to 4 one text of the current story, 10 a
    // piece of a feed block. It is re-entered: a name reply sends requests for that feed's stories
    // from here, and their texts arrive in nested calls with 1 to 4.
    void HandleReply(const win::COPYDATASTRUCT& cds)
    {
        // Copied at once, because WM_COPYDATA lends its buffer only while the message is being
        // handled.
        const QByteArray data(static_cast<const char*>(cds.lpData), qsizetype(cds.cbData));
        if (cds.dwData == 0 && data.size() >= 2) {
            tBlockFeed feed;
            // The first two bytes hold the feed id, low byte first: 05 01 gives 261.
            feed.id = qFromLittleEndian<quint16>(data.constData());
            feed.name = FeedNameReply(data);
            pending.push_back(std::move(feed));
            const int id = pending.back().id;
            win::DWORD_PTR count = 0;
            Send(RegisterHelperMessage(kItemNumber), id, kRequestTimeoutMs, count);
            // As many stories as the bounds of one feed take.
            TStoryAllowance allowance;
            for (int j = 0; j < int(qMin<win::DWORD_PTR>(count, story_bounds::kStoriesPerFeed)) && !cache_.isInterruptionRequested(); ++j) {
                // The empty story has to be there before the requests go out, since the nested
                // replies write into the last one.
                pending.back().stories.emplace_back();
                // Feed id in the high word, story index in the low one: feed 3, story 2 gives
                // 0x00030002.
                const win::LPARAM which = win::LPARAM((quint32(id & 0xFFFF) << 16) | quint32(j));
                win::DWORD_PTR ignored = 0;
                for (int m : {kItemTitle, kItemDescription, kItemImage, kItemImageDescr})
                    Send(RegisterHelperMessage(m), which, kRequestTimeoutMs, ignored);
                tFeedStory& story = pending.back().stories.back();
                // The story that no longer fits the allowance is dropped and the rest of the feed
                // is not requested; those before it stay.
                if (!allowance.Take(BoundStoryTexts(story.title, story.description, story.media, story.mediaInfo, story.link))) {
                    pending.back().stories.pop_back();
                    break;
                }
            }
        } else if (cds.dwData >= 1 && cds.dwData <= 4) {
            // A text that arrives with no story open has nowhere to go and is ignored.
            if (pending.empty() || pending.back().stories.empty())
                return;
            tFeedStory& story = pending.back().stories.back();
            const QString text = StoryReplyText(data, int(cds.dwData));
            (cds.dwData == 1 ? story.title : cds.dwData == 2 ? story.description : cds.dwData == 3 ? story.media
                                                                                                  : story.mediaInfo) = text;
        } else if (cds.dwData == 10 && receive) {
            // Appended, so a block may come in several pieces; Refresh clears the buffer before
            // each attempt.
            receive->append(data);
        }
    }

    tRSSCacheSystem& cache_;
    std::unique_ptr<win::MessageWindow> window_;
    QTimer timer_;
};

// Maps a page position through offset and order: with 5 stories and offset 3, position 4 gives (4
// + 3) % 5 = 2, so the story is stories[order[2]].
const tFeedStory* tRSSFeed::StoryAt(int n)
{
    const int count = StoryCount();
    // Recorded before the range check, so positions beyond the last story count too; ApplyControl
    // takes its page size from this.
    if (n > highestAsked)
        highestAsked = n;
    if (n < 0 || n >= count || int(order.size()) != count)
        return nullptr;
    return &stories[size_t(order[size_t((n + offset) % count)])];
}

// Action 1 restores the original order and start, 2 and 3 move by amount, 4 and 5 by one page, 6
// shuffles; other values change nothing. An empty feed is left alone, which also keeps the modulo
// from dividing by zero.
void tRSSFeed::ApplyControl(int action, int amount)
{
    const int count = StoryCount();
    if (count == 0)
        return;
    // Brings an offset back into 0 to count - 1. The remainder of a negative number is negative in
    // C++, so with 5 stories, 1 - 3 = -2 becomes 3.
    auto down = [count](int value) {
        value %= count;
        return value < 0 ? value + count : value;
    };
    switch (action) {
    case 1:
        offset = 0;
        order.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            order[size_t(i)] = i;
        break;
    case 2: offset = down(offset + amount); break;
    case 3: offset = down(offset - amount); break;
    // A page is as many positions as were asked for: highestAsked 2 means 0 to 2 were read, so the
    // step is 3. With nothing asked it is -1 and the step 0.
    case 4: offset = down(offset + highestAsked + 1); break;
    case 5: offset = down(offset - (highestAsked + 1)); break;
    // Draws the entries one by one at random into a new order, so each story still occurs once.
    // The offset stays, but now points at another story.
    case 6: {
        std::vector<int> left(order.begin(), order.end());
        order.clear();
        while (!left.empty()) {
            const size_t pick = size_t(QRandomGenerator::global()->bounded(int(left.size())));
            order.push_back(left[pick]);
            left.erase(left.begin() + long(pick));
        }
        break;
    }
    default:
        break;
    }
}

tRSSCacheSystem::tRSSCacheSystem(QStringList helperFolders) : tRSSCacheSystem(tIntervals{}, std::move(helperFolders)) {}

tRSSCacheSystem::tRSSCacheSystem(tIntervals intervals, QStringList helperFolders)
    : intervals_(intervals), helperFolders_(std::move(helperFolders))
{
    // Started in the constructor body, when the members that run() uses are already initialised.
    start(QThread::LowPriority);
}

// Keeps on until the thread has ended, however long that takes, because a QThread must not be
// destroyed while it runs.
tRSSCacheSystem::~tRSSCacheSystem()
{
    while (!Stop(kStopWaitMs)) {
    }
}

bool tRSSCacheSystem::Stop(int waitMs)
{
    // quit() alone ends just the event loop, which is not reached while a refresh is working; the
    // loops in there look at this flag.
    requestInterruption();
    QElapsedTimer waited;
    waited.start();
    // The loop may not have started yet when the cache is stopped at once: told again until it ends.
    do {
        quit();
        if (wait(50))
            return true;
    } while (waited.elapsed() < waitMs);
    return false;
}

// The worker is a local here so that its window and timer are created and destroyed on this
// thread. worker_ points to it while the event loop runs and is null otherwise.
void tRSSCacheSystem::run()
{
    {
        tCacheWorker worker(*this);
        worker_ = &worker;
        exec();
        worker_ = nullptr;
    }
}

bool tRSSCacheSystem::LockCache(bool take)
{
    // The lock is recursive and tied to its thread: each successful take needs one release from
    // the same thread, and a failed take none.
    if (!take) {
        lock_.unlock();
        return true;
    }
    return lock_.try_lock_for(std::chrono::milliseconds(5000));
}

// The pointer holds only while the lock is held, since TakeIn may remove the feed. Adding others
// does not move it, as live_ stores pointers.
tRSSFeed* tRSSCacheSystem::Find(int id)
{
    for (auto& feed : live_)
        if (feed->id == id)
            return feed.get();
    return nullptr;
}

const tRSSFeed* tRSSCacheSystem::Find(int id) const
{
    return const_cast<tRSSCacheSystem*>(this)->Find(id);
}

int tRSSCacheSystem::FeedIdAt(int index) const
{
    return index >= 0 && index < int(live_.size()) ? live_[size_t(index)]->id : -1;
}

int tRSSCacheSystem::IndexOfFeed(int id) const
{
    for (size_t i = 0; i < live_.size(); ++i)
        if (live_[i]->id == id)
            return int(i);
    return -1;
}

QString tRSSCacheSystem::FeedName(int id) const
{
    const tRSSFeed* feed = Find(id);
    return feed ? feed->name : QString();
}

int tRSSCacheSystem::StoryCount(int id) const
{
    const tRSSFeed* feed = Find(id);
    return feed ? feed->StoryCount() : 0;
}

int tRSSCacheSystem::Offset(int id) const
{
    const tRSSFeed* feed = Find(id);
    return feed ? feed->offset : 0;
}

// Reading through StoryAt raises highestAsked, so the fields a page reads determine how far its
// next page step goes.
QString tRSSCacheSystem::GetStoryField(int id, int position, int kind)
{
    tRSSFeed* feed = Find(id);
    const tFeedStory* story = feed ? feed->StoryAt(position) : nullptr;
    return story ? StoryFieldText(*story, kind) : QString();
}

QDateTime tRSSCacheSystem::GetStoryDate(int id, int position)
{
    tRSSFeed* feed = Find(id);
    const tFeedStory* story = feed ? feed->StoryAt(position) : nullptr;
    // An unknown feed, position or date yields the current time, so the caller gets a valid date
    // in any case.
    return story && story->date.isValid() ? story->date : QDateTime::currentDateTime();
}

namespace {

// A feed's ticker or stories text; building a text does not count as asking for its stories.
QString FeedText(tRSSFeed* feed, QString (*make)(int, const tStoryText&, TInt64List*, bool), const QString& none,
                 TInt64List* offsets, bool reverse)
{
    if (!feed) {
        if (offsets)
            offsets->Clear();
        return none;
    }
    // Building the text may read the whole feed. Without putting the old value back, 10 stories
    // would leave highestAsked at 9, and a page step of 10 would end where it began.
    const int asked = feed->highestAsked;
    const QString text = make(feed->StoryCount(), [feed](int i, QString& title, QString& description) {
        if (const tFeedStory* story = feed->StoryAt(i)) {
            title = story->title;
            description = story->description;
        }
    }, offsets, reverse);
    feed->highestAsked = asked;
    return text;
}

}  // namespace

QString tRSSCacheSystem::GetTickerText(int id, TInt64List* offsets, bool reverse)
{
    return FeedText(Find(id), &MakeTickerText, QStringLiteral(" "), offsets, reverse);
}

QString tRSSCacheSystem::GetStoriesText(int id, TInt64List* offsets, bool reverse)
{
    return FeedText(Find(id), &MakeStoriesText, QString(), offsets, reverse);
}

// The controls run in list order and share the same highestAsked, so two page steps on one feed
// with highestAsked 2 move it by 6. It is reset for all feeds only afterwards, so that the next
// page counts from nothing. Controls for unknown feeds are skipped.
void tRSSCacheSystem::ApplyFeedControls(const TFeedControList& controls)
{
    for (int i = 0; i < controls.Count(); ++i)
        if (const TFeedControlItem* item = controls.GetItem(i))
            if (tRSSFeed* feed = Find(item->feedId))
                feed->ApplyControl(item->action, item->amount);
    for (auto& feed : live_)
        feed->highestAsked = -1;
}

// Posts and returns at once, so the caller does not wait for the lock; without a running worker
// the request is dropped.
void tRSSCacheSystem::PostAdvance(int id)
{
    if (tCacheWorker* worker = worker_.load())
        win::PostMessage(worker->Handle(), win::WM_USER, win::WPARAM(id), win::LPARAM(id));
}

void tRSSCacheSystem::Advance(int id)
{
    // The readers see the offset move only between their reads.
    if (!LockCache(true))
        return;
    if (tRSSFeed* feed = Find(id))
        if (feed->StoryCount() > 0)
            feed->offset = (feed->offset + 1) % feed->StoryCount();
    LockCache(false);
}

void tRSSCacheSystem::WaitForFeeds(const std::function<bool()>& giveUp)
{
    QElapsedTimer waited;
    waited.start();
    // Events are served meanwhile (a stop comes as one), with a look at the cache every 50 ms.
    QTimer tick;
    // The tick is there to wake processEvents, which with WaitForMoreEvents would otherwise sleep
    // until some other event came, past the time limit.
    tick.start(50);
    while (waited.elapsed() < 5000) {
        if (!refreshed_) {
            if (giveUp && giveUp())
                return;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            continue;
        }
        // Without a helper there is nothing more to wait for: the first refresh has already tried
        // its files.
        if (!HelperRunning())
            return;
        if (LockCache(true)) {
            const bool any = !live_.empty();
            // Released before events are served again, so that the cache thread can take in new
            // feeds meanwhile.
            LockCache(false);
            if (any)
                return;
        }
        if (giveUp && giveUp())
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

bool tRSSCacheSystem::HelperRunning()
{
    return HelperWindow() != 0;
}

// Asks for all feeds in one block first and, if that fails, feed by feed. The result says whether
// a helper was there, not whether anything was read, and the timer handler picks the next wait by
// it.
bool tRSSCacheSystem::Refresh(tCacheWorker& worker)
{
    ++refreshes_;
    worker.pending.clear();
    if (!HelperRunning()) {
        ReadHelperFiles();
        return false;
    }
    bool loaded = false;
    worker.receive = std::make_unique<QByteArray>();
    win::DWORD_PTR answer = 0;
    int layout = 0;
    // Each layout gets up to three attempts before the next one is tried. The loops end at the
    // first kBlockAnswer, so layout then names the message that was answered.
    for (int m = 0; m < 3 && answer != kBlockAnswer && !isInterruptionRequested(); ++m)
        for (int i = 0; i < 3 && answer != kBlockAnswer && !isInterruptionRequested(); ++i) {
            worker.receive->clear();
            worker.Send(kBlockMessages[m], win::LPARAM(worker.Handle()), kBlockTimeoutMs, answer);
            layout = m;
        }
    if (answer == kBlockAnswer && worker.receive->size() >= 4)
        loaded = ReadFeedBlock(*worker.receive, layout < 2, layout == 0, worker.pending);
    worker.receive.reset();
    if (!loaded) {
        // Drops whatever a failed block read may have added, so that the single requests do not
        // list a feed twice.
        worker.pending.clear();
        win::DWORD_PTR count = 0;
        // With no answer the live feeds stay as they are. An answered count of 0 goes on to TakeIn
        // with an empty list, which removes them all.
        if (!worker.Send(RegisterHelperMessage(kMediaNumber), 0, kRequestTimeoutMs, count))
            return true;
        if (count >= 1 && count <= 123)
            for (int i = 0; i < int(count) && !isInterruptionRequested(); ++i) {
                win::DWORD_PTR ignored = 0;
                // The name is not in the result: it arrives in HandleReply during this call, which
                // also fetches that feed's stories before it returns.
                worker.Send(RegisterHelperMessage(kMediaName), i, kRequestTimeoutMs, ignored);
            }
    }

    TakeIn(worker.pending);
    return true;
}

void tRSSCacheSystem::ReadHelperFiles()
{
    if (helperFilesRead_)
        return;
    // Set before reading, so a folder without a list or a failed read is not tried again at every
    // refresh.
    helperFilesRead_ = true;
    std::vector<tBlockFeed> feeds;
    for (const QString& folder : helperFolders_) {
        if (folder.isEmpty() || !QFileInfo::exists(platform::IncludeTrailingSlash(folder) + QStringLiteral("RSSMediaList.ini")))
            continue;
        for (const auto& cached : ReadFeedListFile(folder, {}, [this] { return isInterruptionRequested(); })) {
            if (cached->ID == 0)
                continue;  // numbered by the helper when it starts; no page can name it yet
            tBlockFeed feed;
            feed.id = cached->ID;
            feed.name = cached->Name;
            for (int n = 0; n < cached->StoryCount(); ++n) {
                const TRSSFeedStoryData story = cached->GetStory(n);
                feed.stories.push_back({story.Title, story.Description, story.MediaFile, story.MediaDescription,
                                        story.Link, story.PubDate});
            }
            feeds.push_back(std::move(feed));
        }
        // The first folder with a list decides, even if no feed in it could be used.
        break;
    }
    if (feeds.empty() || !LockCache(true))
        return;
    // The helper's own answer, once it gives one, wins over its files.
    const bool empty = live_.empty();
    // TakeIn takes the lock itself. Nothing can fill live_ in between, as only this thread adds or
    // removes feeds.
    LockCache(false);
    if (empty)
        TakeIn(feeds);
}

// Replaces the stories of known feeds but keeps their order, offset and place in live_; new feeds
// go to the end. If an id occurs twice in pending, the later entry wins.
bool tRSSCacheSystem::TakeIn(std::vector<tBlockFeed>& pending)
{
    QElapsedTimer waited;
    waited.start();
    bool locked = false;
    // Tries in steps of 10 s for about two minutes, so a stop is noticed between them. Once a stop
    // is requested no attempt is made, which keeps a half-read list from replacing the live one.
    while (!locked && waited.elapsed() < 120000 && !isInterruptionRequested())
        locked = lock_.try_lock_for(std::chrono::milliseconds(10000));
    if (!locked)
        return false;
    // Feeds the helper no longer lists go; new ones come with their names.
    std::erase_if(live_, [&](const std::unique_ptr<tRSSFeed>& feed) {
        return std::none_of(pending.begin(), pending.end(), [&](const tBlockFeed& p) { return p.id == feed->id; });
    });
    for (tBlockFeed& p : pending) {
        tRSSFeed* feed = Find(p.id);
        if (!feed) {
            live_.push_back(std::make_unique<tRSSFeed>());
            feed = live_.back().get();
            feed->id = p.id;
        }
        feed->name = p.name;
        feed->stories = std::move(p.stories);
        const int count = feed->StoryCount();
        // The order keeps its entries; new positions join in ascending order, the largest go.
        std::vector<bool> present(size_t(count), false);
        // With order 2, 0, 3, 1 and now 3 stories, 3 is out of range and 2, 0, 1 remains; with 5
        // stories, 4 is added at the end. The result has each position exactly once, as StoryAt
        // needs.
        std::vector<int> kept;
        for (int e : feed->order)
            if (e < count && !present[size_t(e)]) {
                present[size_t(e)] = true;
                kept.push_back(e);
            }
        for (int i = 0; i < count; ++i)
            if (!present[size_t(i)])
                kept.push_back(i);
        feed->order = std::move(kept);
        // Fewer stories can leave the offset past the end: 4 with 3 stories becomes 1.
        feed->offset = count > 0 ? feed->offset % count : 0;
    }
    pending.clear();
    lock_.unlock();
    return true;
}
