#include "core/model/items/FeedStory.h"

#include <QLocale>

QString FeedFieldText(const tFeedStory& story, int field)
{
    const QLocale locale = QLocale::system();
    const QDateTime date = story.date.isValid() ? story.date : QDateTime::currentDateTime();
    switch (field) {
    case 0: return story.title;
    case 1: return story.description;
    case 2: return story.mediaInfo;
    case 3: return story.media;
    case 4: return story.link;
    case 5: return locale.toString(date.date(), QLocale::ShortFormat);
    case 6: return date.toString(QStringLiteral("hh:mm"));
    case 7: return locale.toString(date.date(), QLocale::ShortFormat) + ' ' + date.toString(QStringLiteral("hh:mm"));
    default: return QString();
    }
}

QString StoryFieldText(const tFeedStory& story, int kind)
{
    switch (kind) {
    case 0: return story.title;
    case 1: return story.description;
    case 2: return story.media;
    case 3: return story.mediaInfo;
    case 4: return story.link;
    default: return QString();
    }
}
