#pragma once
// How much of a feed the helper and the players take in. The bounds lie far above any real feed;
// a feed built to exhaust memory (a title of megabytes, a hundred thousand stories) is cut to
// them, and what is shown is what fits.
#include <QString>

namespace story_bounds {
// Characters of a story's texts; a longer text is cut, ending in an ellipsis.
inline constexpr int kTitleChars = 1000;
inline constexpr int kDescriptionChars = 20000;
inline constexpr int kMediaDescriptionChars = 1000;
// Characters of a link or media name: a longer one is left out, as a cut address names
// something else.
inline constexpr int kAddressChars = 4096;
// Stories of one feed, in document order; the rest are left out.
inline constexpr int kStoriesPerFeed = 1000;
// Characters of one feed's story texts together; the stories past them are left out.
inline constexpr qint64 kFeedTextChars = 1000000;
// Characters of a ticker's (or a vertical text's) stories joined; the stories past them are left
// out of the text.
inline constexpr int kJoinedTextChars = 100000;
}  // namespace story_bounds

// The text cut to at most max characters, the last one an ellipsis when it was cut; a character
// of two code units is never split.
QString CutStoryText(const QString& text, int max);
// The address as it is, or empty when it is longer than the bound.
QString BoundedAddress(const QString& address);

// Bounds a story's texts in place and gives the characters its texts then hold (the media name,
// a file name, is not counted).
qint64 BoundStoryTexts(QString& title, QString& description, QString& media, QString& mediaDescription,
                       QString& link);

// Counts the stories a feed takes in against the bounds of one feed.
class TStoryAllowance {
public:
    // True when one more story of that many characters fits; after the first false nothing more
    // does.
    bool Take(qint64 characters);

private:
    int m_stories = 0;
    qint64 m_characters = 0;
    bool m_full = false;
};
