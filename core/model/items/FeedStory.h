#pragma once
// One story of a feed as the page items show it, shared by the player's feed sources and the
// editor's feed client.
#include <QDateTime>
#include <QString>

struct tFeedStory {
    QString title, description, media, mediaInfo, link;
    QDateTime date;
};

// A story field of the page's items: 0 title, 1 description, 2 media description, 3 media file,
// 4 link, 5 date (the locale's short date), 6 time ("hh:mm"), 7 date and time; any other field is
// empty. A story without a date shows the current one.
QString FeedFieldText(const tFeedStory& story, int field);

// A story field as the variable language asks for it ("$$_rss[" fields): 0 title, 1 description,
// 2 media file, 3 media description, 4 link; any other kind is empty. Note that 2 and 3 are the
// other way round from the page items' fields above.
QString StoryFieldText(const tFeedStory& story, int kind);
