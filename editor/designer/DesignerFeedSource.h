#pragma once
// The page designer's reads of the feed helper: those of the editor's feed client, with the
// project's helper started again when it has gone while the designer is open (a preview player
// that ends tells every helper to quit, the editor's too).
#include "player/page/form/PageFeedSources.h"

#include <QString>

#include <functional>

class tDesignerFeedSource : public tClientFeedSource {
public:
    // The client is kept alive by the editor for longer than this source; helpersFolder names the
    // folder the helper starts from when it is asked for. clock: milliseconds, the system's when null.
    tDesignerFeedSource(tRSSInterface& client, std::function<QString()> helpersFolder,
                        std::function<qint64()> clock = {});

    // A helper that does not come up is tried again only after this long, so that reads do not
    // each wait for it.
    static constexpr qint64 kRetryMs = 30000;

    int StoryCount(int feedId) override;
    int FeedCount() override;
    int FeedIdAt(int index) override;
    QString FeedName(int feedId) override;
    QString FeedText(int feedId, TInt64List* offsets, bool vertical, bool reverse) override;
    QString StoryField(int feedId, int story, int kind) override;
    QDateTime StoryDate(int feedId, int story) override;

    // The name the design surface shows for a feed: the feed list is read again first (without the
    // story counts) when it has expired or holds no feed. Empty for a feed the helper does not know.
    QString SurfaceFeedName(int feedId);

    // Starts the project's helper when none runs (not within kRetryMs of a start that failed);
    // a helper started again hands over its feeds at once. True when a helper runs.
    bool Revive();

private:
    std::function<QString()> helpersFolder_;
    std::function<qint64()> clock_;
    qint64 failedAt_ = -1;
};
