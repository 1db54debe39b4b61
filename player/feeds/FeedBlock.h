#pragma once
// What the player's two feed readers share: the feed helper's whole-data block read into feeds
// and stories, and the ticker and stories texts made from a feed's stories.
#include "core/model/items/FeedStory.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TInt64List;


struct tBlockFeed {
    QString name;
    int32_t id = 0;
    std::vector<tFeedStory> stories;
};

// Reads the block: per feed its name, its ID (withIds, else its position), its stories and, with
// links, each story's link and date. Every length is checked against what is left; false for a
// block that does not read whole. The stories are held to the bounds of one feed (StoryBounds).
bool ReadFeedBlock(const QByteArray& block, bool withIds, bool withLinks, std::vector<tBlockFeed>& feeds);

// The text of a story reply (its 4-byte prefix dropped, trimmed) of a kind (1 title, 2
// description, 3 media, 4 media description), held to that kind's bound; empty when there is none.
QString StoryReplyText(const QByteArray& data, int kind);
// The feed name of a name reply: the bytes after the 2-byte index, up to a NUL or the end.
QString FeedNameReply(const QByteArray& data);

// Story i's title and description.
using tStoryText = std::function<void(int index, QString& title, QString& description)>;
// One line: a blank, then every story as title " - " description followed by ten blanks. The
// offsets (cleared first) get the text position at which each story starts. Only the stories that
// fit the bound of a joined text are in it.
QString MakeTickerText(int count, const tStoryText& story, TInt64List* offsets, bool reverse);
// Every story as title, a line break and description, each followed by a blank line; bounded so.
QString MakeStoriesText(int count, const tStoryText& story, TInt64List* offsets, bool reverse);

