#pragma once
// The player's client of the feed helper: a copy of every feed and story loaded in one piece
// from the helper's data block, answering the page's questions from that copy and falling back
// to single requests when no copy could be loaded. GUI thread only; the helper's answers arrive
// on the same thread while a request waits.
#include "player/feeds/FeedBlock.h"
#include "platform/win/WinTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace win {
class MessageWindow;
}
class TFeedControList;
class TInt64List;

class tRSSInterface {
public:
    using tClock = std::function<qint64()>;

    // A null clock is the system's milliseconds.
    explicit tRSSInterface(tClock clock = {});
    virtual ~tRSSInterface();
    tRSSInterface(const tRSSInterface&) = delete;
    tRSSInterface& operator=(const tRSSInterface&) = delete;

    static win::HWND HelperWindow();
    static bool HelperRunning() { return HelperWindow() != 0; }
    // The editor's calls. Starts the helper program "Feedorn" of that folder (and no other) when
    // none runs, without waiting for it to end, and gives its window up to four seconds to
    // appear; true when a helper runs by then.
    static bool StartHelper(const QString& folder);
    // Asks the helper to show its settings window; it tells this client when the window is hidden
    // again (see SetHidedNotification). False when no helper answers within two seconds.
    bool ShowHelperConfig() const;
    // Tells the running helper that this client's program uses it, so that another program's
    // quit leaves it running (see text/HelperUse.h). Every request says so too, the first time it
    // reaches a helper. False when no helper answers.
    bool UseHelper() const;
    // Tells the running helper that this client's program is done with it: it ends unless
    // another program still uses it. Does not wait for it.
    void QuitHelper() const;
    // Whether the helper answers at all within timeoutMs (false when none runs or it hangs).
    static bool HelperResponding(win::UINT timeoutMs);

    // Empties the copy and loads it again; without a block, the feeds the helper announces (with
    // their story counts when asked) and single requests from then on. False without the helper.
    bool LoadFeeds(bool withCounts);
    // The helper's whole data in one block; false when it gives none (the single-request
    // fallback then serves the reads).
    virtual bool LoadDump();
    // New data announced, nothing loaded yet, or the copy is older than ten minutes.
    bool DataExpired() const;
    // Loads again, as the last LoadFeeds did, once the data has expired; the loaded flag.
    bool EnsureLoaded();
    bool Loaded() const { return loaded_; }

    int FeedCount() const { return int(feeds_.size()); }
    int GetFeedID(int index) const;
    int FindFeedIndex(int id) const;
    QString GetFeedName(int id) const;
    int GetStoryCount(int id) const;

    QString GetStoryTitle(int id, int n);
    QString GetStoryDescription(int id, int n);
    QString GetStoryMedia(int id, int n);
    QString GetStoryMediaInfo(int id, int n);
    QString GetStoryURL(int id, int n);
    QDateTime GetStoryDate(int id, int n);
    // 0 title, 1 description, 2 media, 3 media description, 4 link.
    QString GetStoryField(int id, int n, int kind);

    QString GetTickerText(int id, TInt64List* offsets, bool reverse);
    QString GetStoriesText(int id, TInt64List* offsets, bool reverse);

    // Tells the helper to move the feed on by count stories (0: back to the first) and rotates
    // the copy to match.
    void AdvanceFeed(int id, int count);
    // From any thread: the feed moves one story on, on this client's own thread (where its copy
    // is read), once that thread handles its messages.
    void PostAdvance(int id);
    void ApplyFeedControls(const TFeedControList& controls);

    // Called when the helper announces new data (also when its settings window was hidden).
    void SetHidedNotification(std::function<void()> notification) { hided_ = std::move(notification); }
    win::HWND Handle() const;

private:
    struct Feed {
        QString name;
        int32_t id = 0;
        int storyCount = 0; // as announced (single requests)
        std::vector<tFeedStory> stories;
    };
    win::LRESULT WndProc(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
    bool Send(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam, win::UINT timeoutMs, win::DWORD_PTR& answer) const;
    const Feed* FindFeed(int id) const;
    const tFeedStory* Story(int id, int n);
    QString SingleRequest(int messageIndex, int id, int n);
    void NoteRequest(int id, int n);
    qint64 Now() const;
    int AskStoryCount(win::LPARAM which);
    // Story i's title and description: from feed, the loaded copy, or without it asked of the
    // helper one field at a time.
    tStoryText StoryTextOf(int id, const Feed* feed);

    tClock clock_;
    std::unique_ptr<win::MessageWindow> panel_;
    std::vector<Feed> feeds_;
    QString lastText_;
    std::function<void()> hided_;
    win::UINT hidedMessage_ = 0;
    bool newData_ = false;
    bool loaded_ = false;
    bool withCounts_ = true;  // how the last LoadFeeds asked, for the reloads
    // When the feeds were last loaded (on the clock above); none before the first load, which no
    // reading of the clock may pass for, however soon after the machine started.
    std::optional<qint64> lastLoad_;
    std::vector<std::pair<int, int>> requests_; // feed ID, highest story asked
    std::unique_ptr<QByteArray> receive_;
};
