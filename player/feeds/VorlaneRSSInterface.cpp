/*
 * Talks to the feed helper's window through window messages and keeps what it answers in feeds_.
 * Requests go out through Send, and the helper's data comes back as WM_COPYDATA to WndProc while
 * Send still waits, so results pass through members (feeds_, lastText_, receive_) rather than
 * return values. LoadFeeds tries LoadDump for a whole copy first and otherwise lists the feeds one
 * by one; loaded_ then decides whether a story is read from the copy or asked for singly.
 * GetStoryField notes the highest story asked per feed, which ApplyFeedControls uses to move feeds
 * and then clears.
 */
#include "player/feeds/VorlaneRSSInterface.h"

#include "core/model/records/VorlaneProduct.h"
#include "player/feeds/FeedHelperMessages.h"
#include "platform/win/Messages.h"
#include "player/util/Int64List.h"
#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "text/CopyDataReceivingWindow.h"
#include "text/HelperUse.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <QRandomGenerator>
#include <QtEndian>

#include <chrono>

namespace {

using namespace feedhelper_messages;
constexpr qint64 kExpiryMs = 600000;
// Posted to the client's own window: wParam = the feed ID to move one story on.
constexpr win::UINT kAdvanceOneMessage = win::WM_USER;

// Compares only the low 16 bits, the width in which IDs travel in announcements and single
// requests: 0x10005 matches 5, and -1 matches 65535.
bool SameFeed(int a, int b)
{
    return (a & 0xFFFF) == (b & 0xFFFF);
}

}  // namespace

tRSSInterface::tRSSInterface(tClock clock) : clock_(std::move(clock))
{
    // Registered before the window exists, because WndProc compares incoming messages with this
    // number.
    hidedMessage_ = RegisterHelperMessage(kHided);
    panel_ = std::make_unique<win::MessageWindow>(QStringLiteral("tMessagePanel"), QString(), false,
                                                  [this](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) {
                                                      return WndProc(msg, w, l);
                                                  });
}

// Defined here, where MessageWindow is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
tRSSInterface::~tRSSInterface() = default;

win::HWND tRSSInterface::Handle() const
{
    return panel_ ? panel_->Handle() : 0;
}

win::HWND tRSSInterface::HelperWindow()
{
    return win::FindWindow(QStringLiteral("TfrmFeedorn"), QStringLiteral("Feedorn"));
}

// Success is judged by the helper's window appearing, not by the process having started. The loop
// looks every 100 ms and blocks the calling thread meanwhile, hence the wait cursor, which must be
// restored once for each time it is set.
bool tRSSInterface::StartHelper(const QString& folder)
{
    if (HelperRunning())
        return true;
    if (folder.isEmpty())
        return false;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString native = platform::IncludeTrailingSlash(platform::NativePath(folder));
    bool running = false;
    // An argument vector of its own and nothing else: the program is the folder's "Feedorn".
    if (platform::StartProcess(native + QStringLiteral("Feedorn"), {}, native) != 0) {
        QElapsedTimer clock;
        clock.start();
        while (!(running = HelperRunning()) && clock.elapsed() < 4000)
            QThread::msleep(100);
    }
    QGuiApplication::restoreOverrideCursor();
    return running;
}

bool tRSSInterface::ShowHelperConfig() const
{
    win::DWORD_PTR ignored = 0;
    return Send(RegisterHelperMessage(kShow), Handle(), 0, 2000, ignored);
}

bool tRSSInterface::UseHelper() const
{
    return ::UseHelper(HelperWindow(), Handle());
}

void tRSSInterface::QuitHelper() const
{
    ::ReleaseHelper(HelperWindow(), Handle());
}

// WM_NULL asks for nothing, so a reply only shows that the helper's message loop is running. It
// bypasses Send and therefore does not register this program as a user of the helper.
bool tRSSInterface::HelperResponding(win::UINT timeoutMs)
{
    const win::HWND helper = HelperWindow();
    win::DWORD_PTR ignored = 0;
    return helper && win::SendMessageTimeout(helper, win::WM_NULL, 0, 0, win::SMTO_ABORTIFHUNG, timeoutMs, &ignored) != 0;
}

qint64 tRSSInterface::Now() const
{
    if (clock_)
        return clock_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool tRSSInterface::Send(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam, win::UINT timeoutMs,
                         win::DWORD_PTR& answer) const
{
    // Zeroed first, so that after a refused request the caller does not read the answer of an
    // earlier one.
    answer = 0;
    const win::HWND helper = HelperWindow();
    // A message number of 0 is WM_NULL, which a helper would accept without doing anything;
    // refusing it keeps that from counting as success.
    if (!helper || !msg)
        return false;
    // A program that asks the helper for its feeds uses it: another program's quit must not end
    // it under this one.
    ::UseHelper(helper, Handle());
    return win::SendMessageTimeout(helper, msg, wParam, lParam, win::SMTO_ABORTIFHUNG, timeoutMs, &answer) != 0;
}

// Runs nested inside Send when the helper replies during a request, so it may change feeds_,
// lastText_ and receive_ under a waiting caller. Exceptions are caught here so that none leaves
// the window procedure; the message then gets the default handling.
win::LRESULT tRSSInterface::WndProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    try {
        if (msg == kAdvanceOneMessage) {
            AdvanceFeed(int(wParam), 1);
            return 0;
        }
        // The test against 0 matters if registration gave no number: WM_NULL would otherwise count
        // as an announcement of new data.
        if (msg == hidedMessage_ && hidedMessage_ != 0) {
            newData_ = true;
            if (hided_) {
                // The callback's exceptions are swallowed separately; newData_ is already set, so
                // the next EnsureLoaded reloads whatever the callback did.
                try {
                    hided_();
                } catch (...) {
                }
            }
        } else if (msg == win::WM_COPYDATA && lParam) {
            const auto* cds = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
            const QByteArray data(static_cast<const char*>(cds->lpData), qsizetype(cds->cbData));
            // Tag 0 announces one feed, with its ID in the first two bytes, low byte first: 05 01
            // gives 261. Shorter data holds no ID and is ignored.
            if (cds->dwData == 0 && data.size() >= 2) {
                Feed feed;
                feed.id = qFromLittleEndian<quint16>(data.constData());
                feed.name = FeedNameReply(data);
                win::DWORD_PTR count = 0;
                // A further request to the helper from within its own message; if it fails, the
                // feed is still listed, with a count of 0.
                if (Send(RegisterHelperMessage(kItemNumber), Handle(), feed.id, 10000, count))
                    feed.storyCount = int(count);
                feeds_.push_back(std::move(feed));
            } else if (cds->dwData >= 1 && cds->dwData <= 4) {
                // Tags 1 to 4 carry one story field. The text is left in lastText_, where
                // SingleRequest picks it up once its Send returns.
                lastText_ = StoryReplyText(data, int(cds->dwData));
            } else if (cds->dwData == 10 && receive_) {
                // Block data is accepted only while LoadDump holds a buffer, and is appended
                // because it may come in several pieces.
                receive_->append(data);
            }
            return 1;
        }
    } catch (...) {
    }
    return win::DefWindowProc(Handle(), msg, wParam, lParam);
}

// Adds to feeds_ without emptying it, which is why LoadFeeds clears the list first. The form with
// links is tried up to three times, then the form with IDs up to three times, each try waiting up
// to ten seconds.
bool tRSSInterface::LoadDump()
{
    if (!HelperRunning())
        return false;
    loaded_ = false;
    receive_ = std::make_unique<QByteArray>();
    win::DWORD_PTR answer = 0;
    bool withLinks = true;
    for (int i = 0; i < 3 && answer != kBlockAnswer; ++i) {
        // Drops what a failed try left behind, so that pieces of two transfers never mix in one
        // block.
        receive_->clear();
        Send(kBlockWithLinks, Handle(), win::LPARAM(Handle()), 10000, answer);
    }
    if (answer != kBlockAnswer) {
        withLinks = false;
        for (int i = 0; i < 3 && answer != kBlockAnswer; ++i) {
            receive_->clear();
            Send(kBlockWithIds, Handle(), win::LPARAM(Handle()), 10000, answer);
        }
    }
    if (answer == kBlockAnswer && receive_->size() >= 4) {
        std::vector<tBlockFeed> read;
        if (ReadFeedBlock(*receive_, true, withLinks, read)) {
            for (tBlockFeed& b : read) {
                Feed feed;
                feed.name = b.name;
                feed.id = b.id;
                // The count has to be taken before the stories are moved out on the next line.
                feed.storyCount = int(b.stories.size());
                feed.stories = std::move(b.stories);
                feeds_.push_back(std::move(feed));
            }
            loaded_ = true;
            lastLoad_ = Now();
            newData_ = false;
        }
    }
    // Releasing the buffer makes WndProc ignore block data that arrives after this point.
    receive_.reset();
    return loaded_;
}

// True means that a helper was there, not that feeds were found: a failed or out-of-range feed
// count also returns true, with an empty list.
bool tRSSInterface::LoadFeeds(bool withCounts)
{
    if (!HelperRunning())
        return false;
    withCounts_ = withCounts;
    newData_ = false;
    feeds_.clear();
    if (LoadDump())
        return true;
    feeds_.clear();
    // Stamped without a copy too, so that EnsureLoaded does not retry the slow block requests on
    // each read until the data expires.
    lastLoad_ = Now();
    win::DWORD_PTR count = 0;
    if (!Send(RegisterHelperMessage(kMediaNumber), Handle(), 0, 10000, count) || count < 1 || count > 123)
        return true;
    for (int i = 0; i < int(count); ++i) {
        if (withCounts) {
            Feed feed;
            // The position serves as the ID here, and the name stays empty because only the count
            // is asked for.
            feed.id = i;
            win::DWORD_PTR stories = 0;
            if (Send(RegisterHelperMessage(kItemNumber), 0, i, 10000, stories))
                feed.storyCount = int(stories);
            feeds_.push_back(std::move(feed));
        } else {
            win::DWORD_PTR ignored = 0;
            // The answer value is unused; a feed enters the list when the helper announces it to
            // WndProc with tag 0 during this call.
            Send(RegisterHelperMessage(kMediaName), Handle(), i, 10000, ignored);
        }
    }
    return true;
}

bool tRSSInterface::DataExpired() const
{
    // An age of exactly 600000 ms still counts as fresh; 600001 does not.
    return newData_ || !lastLoad_ || Now() - *lastLoad_ > kExpiryMs;
}

bool tRSSInterface::EnsureLoaded()
{
    // A client without a copy keeps the feeds the helper announced and reads story by story
    // until they expire too; only then is the helper asked again, for a block first.
    if (DataExpired() && !LoadFeeds(withCounts_))
        feeds_.clear();  // the helper has gone: there is nothing to show
    return loaded_;
}

int tRSSInterface::GetFeedID(int index) const
{
    return index >= 0 && index < int(feeds_.size()) ? feeds_[size_t(index)].id : -1;
}

int tRSSInterface::FindFeedIndex(int id) const
{
    for (size_t i = 0; i < feeds_.size(); ++i)
        if (SameFeed(feeds_[i].id, id))
            return int(i);
    return -1;
}

// The pointer goes into feeds_ and is valid only until that vector changes, so look it up again
// after a reload or a request to the helper.
const tRSSInterface::Feed* tRSSInterface::FindFeed(int id) const
{
    const int i = FindFeedIndex(id);
    return i < 0 ? nullptr : &feeds_[size_t(i)];
}

QString tRSSInterface::GetFeedName(int id) const
{
    const Feed* feed = FindFeed(id);
    return feed ? feed->name : QString();
}

int tRSSInterface::GetStoryCount(int id) const
{
    const Feed* feed = FindFeed(id);
    return feed ? feed->storyCount : 0;
}

// Keeps one entry per feed: asking for stories 0, 2 and 1 leaves 2.
void tRSSInterface::NoteRequest(int id, int n)
{
    for (auto& r : requests_)
        if (SameFeed(r.first, id)) {
            r.second = std::max(r.second, n);
            return;
        }
    requests_.emplace_back(id, n);
}

const tFeedStory* tRSSInterface::Story(int id, int n)
{
    const Feed* feed = FindFeed(id);
    if (!feed || feed->stories.empty() || n < 0)
        return nullptr;
    // Story numbers wrap round, so with three stories number 4 gives story 1. The check for an
    // empty list above also prevents a division by zero.
    return &feed->stories[size_t(n) % feed->stories.size()];
}

QString tRSSInterface::SingleRequest(int messageIndex, int id, int n)
{
    win::DWORD_PTR ignored = 0;
    // The feed ID goes in the upper 16 bits and the story number in the lower: feed 5, story 3
    // gives 0x00050003.
    Send(RegisterHelperMessage(messageIndex), Handle(), win::LPARAM((quint32(id & 0xFFFF) << 16) | quint32(n & 0xFFFF)),
         2000, ignored);
    return lastText_;
}

QString tRSSInterface::GetStoryField(int id, int n, int kind)
{
    // Cleared so that a request without a reply yields an empty text instead of the previous
    // field.
    lastText_.clear();
    NoteRequest(id, n);
    if (kind == 4)
        return GetStoryURL(id, n);
    if (!EnsureLoaded()) {
        // Indexed by kind, so the order must stay title, description, media, media description.
        static const int messages[] = {kItemTitle, kItemDescription, kItemImage, kItemImageDescr};
        return kind >= 0 && kind < 4 ? SingleRequest(messages[kind], id, n) : QString();
    }
    const tFeedStory* story = Story(id, n);
    return story ? StoryFieldText(*story, kind) : QString();
}

QString tRSSInterface::GetStoryTitle(int id, int n) { return GetStoryField(id, n, 0); }
QString tRSSInterface::GetStoryDescription(int id, int n) { return GetStoryField(id, n, 1); }
QString tRSSInterface::GetStoryMedia(int id, int n) { return GetStoryField(id, n, 2); }
QString tRSSInterface::GetStoryMediaInfo(int id, int n) { return GetStoryField(id, n, 3); }

// Reads only the copy and neither reloads it nor asks the helper; without a copy the link is
// empty.
QString tRSSInterface::GetStoryURL(int id, int n)
{
    const tFeedStory* story = loaded_ ? Story(id, n) : nullptr;
    return story ? story->link : QString();
}

QDateTime tRSSInterface::GetStoryDate(int id, int n)
{
    const tFeedStory* story = loaded_ ? Story(id, n) : nullptr;
    // A missing story or date is answered with the current time, so callers always get a valid
    // date.
    return story && story->date.isValid() ? story->date : QDateTime::currentDateTime();
}

// Returns -1 on failure, to tell no answer from a feed with no stories.
int tRSSInterface::AskStoryCount(win::LPARAM which)
{
    win::DWORD_PTR count = 0;
    if (!Send(RegisterHelperMessage(kItemNumber), Handle(), which, 10000, count))
        return -1;
    return int(count);
}

// The function returned keeps the raw feed pointer and does not check i. It must be used before
// feeds_ changes, and only with i below the feed's story count.
tStoryText tRSSInterface::StoryTextOf(int id, const Feed* feed)
{
    return [this, id, feed](int i, QString& title, QString& description) {
        if (feed) {
            title = feed->stories[size_t(i)].title;
            description = feed->stories[size_t(i)].description;
        } else {
            title = SingleRequest(kItemTitle, id, i);
            description = SingleRequest(kItemDescription, id, i);
        }
    };
}

QString tRSSInterface::GetTickerText(int id, TInt64List* offsets, bool reverse)
{
    if (offsets)
        offsets->Clear();
    if (!HelperRunning())
        return QStringLiteral(" ");
    const bool loaded = EnsureLoaded();
    // With a copy the feed is named by its position in the list, otherwise by its ID. The count
    // asked for is then only a sign that the helper answers, since the copy supplies the real one.
    const int asked = AskStoryCount(loaded ? FindFeedIndex(id) : id);
    if (asked < 0)
        return QStringLiteral(" ");
    // Looked up after the request, because an announcement handled while it waits can grow feeds_
    // and move its elements.
    const Feed* feed = loaded ? FindFeed(id) : nullptr;
    const int count = loaded ? (feed ? int(feed->stories.size()) : 0) : asked;
    return MakeTickerText(count, StoryTextOf(id, feed), offsets, reverse);
}

QString tRSSInterface::GetStoriesText(int id, TInt64List* offsets, bool reverse)
{
    if (offsets)
        offsets->Clear();
    if (!HelperRunning())
        return QString();
    const bool loaded = EnsureLoaded();
    const Feed* feed = loaded ? FindFeed(id) : nullptr;
    int count = 0;
    if (loaded) {
        count = feed ? int(feed->stories.size()) : 0;
    } else {
        // Unlike GetTickerText, a failed request (-1) is treated as no stories.
        count = std::max(0, AskStoryCount(id));
    }
    return MakeStoriesText(count, StoryTextOf(id, feed), offsets, reverse);
}

void tRSSInterface::AdvanceFeed(int id, int count)
{
    const int mode = count == 0 ? 2 : count < 0 ? 1 : 0;
    // Packs the count into bits 0 to 15, the low 8 bits of the ID into 16 to 23 and the mode from
    // 24 up: feed 5 moved by -2 gives 0x01050002.
    const quint32 lParam = (quint32(std::abs(count)) & 0xFFFF) + (quint32(id & 0xFF) << 16) + (quint32(mode) << 24);
    if (const win::HWND helper = HelperWindow())
        win::PostMessage(helper, RegisterHelperMessage(kIncreaser), Handle(), win::LPARAM(lParam));
    const int index = FindFeedIndex(id);
    if (index < 0)
        return;
    auto& stories = feeds_[size_t(index)].stories;
    if (stories.size() < 2 || count == 0)
        return;
    const size_t n = stories.size();
    // Whole rounds cancel out: with stories A to E, a count of 7 rotates by 2 to C D E A B, and -2
    // gives D E A B C.
    const size_t steps = size_t(std::abs(count)) % n;
    if (count > 0)
        std::rotate(stories.begin(), stories.begin() + long(steps), stories.end());
    else
        std::rotate(stories.begin(), stories.begin() + long(n - steps), stories.end());
}

void tRSSInterface::PostAdvance(int id)
{
    // Only posts and leaves feeds_ alone, which is what allows calls from other threads; WndProc
    // makes the move.
    win::PostMessage(Handle(), kAdvanceOneMessage, win::WPARAM(id), 0);
}

void tRSSInterface::ApplyFeedControls(const TFeedControList& controls)
{
    try {
        for (int i = 0; i < controls.Count(); ++i) {
            const TFeedControlItem* item = controls.GetItem(i);
            if (!item)
                continue;
            // Stays -1 when no story of this feed was asked for since the last call; actions 4 and
            // 5 then do nothing.
            int highest = -1;
            for (const auto& r : requests_)
                if (SameFeed(r.first, item->feedId))
                    highest = r.second;
            switch (item->action) {
            case 1: AdvanceFeed(item->feedId, 0); break;
            // An amount of 0 reaches AdvanceFeed as 0, which means back to the first story, in
            // action 3 as well.
            case 2: AdvanceFeed(item->feedId, item->amount); break;
            case 3: AdvanceFeed(item->feedId, -item->amount); break;
            // Story numbers start at 0, so a highest of 3 means four stories were used and the
            // feed moves by 4.
            case 4: if (highest >= 0) AdvanceFeed(item->feedId, highest + 1); break;
            case 5: if (highest >= 0) AdvanceFeed(item->feedId, -(highest + 1)); break;
            // Adds 0 to 49 at random: with a highest of 3 the feed moves on by 3 to 52.
            case 6: AdvanceFeed(item->feedId, highest + int(QRandomGenerator::global()->bounded(50))); break;
            default: break;
            }
        }
    } catch (...) {
    }
    // Cleared even after an exception, so that the next round counts only its own requests.
    requests_.clear();
}
