/*
 * Shortens a story's texts and empties over-long addresses, then counts stories and their
 * characters until a feed's allowance is used up.
 */
#include "feedhelper/StoryBounds.h"

QString CutStoryText(const QString& text, int max)
{
    if (text.size() <= max)
        return text;
    if (max <= 0)
        return QString();
    // One place is kept for the ellipsis: 1200 units with max 1000 keep 999, or 998 if the cut
    // would split a surrogate pair.
    qsizetype keep = max - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString BoundedAddress(const QString& address)
{
    return address.size() > story_bounds::kAddressChars ? QString() : address;
}

qint64 BoundStoryTexts(QString& title, QString& description, QString& media, QString& mediaDescription, QString& link)
{
    using namespace story_bounds;
    title = CutStoryText(title, kTitleChars);
    description = CutStoryText(description, kDescriptionChars);
    mediaDescription = CutStoryText(mediaDescription, kMediaDescriptionChars);
    media = BoundedAddress(media);
    link = BoundedAddress(link);
    // Summed after the cuts, so one story counts at most 1000 + 20000 + 1000 + 4096 = 26096.
    return qint64(title.size()) + description.size() + mediaDescription.size() + link.size();
}

bool TStoryAllowance::Take(qint64 characters)
{
    if (!m_full && m_stories < story_bounds::kStoriesPerFeed
        && m_characters + characters <= story_bounds::kFeedTextChars) {
        ++m_stories;
        m_characters += characters;
        return true;
    }
    // Latches, so a shorter later story cannot slip in after a refused one.
    m_full = true;
    return false;
}
