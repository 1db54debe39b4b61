#pragma once
// The length a page change announces to page monitors: the page's display time, raised by the
// length of any video that repeats for as long as its page. The two keep their own units (the
// display time in seconds, a video's length in milliseconds), as the monitors have always read them.
#include <QString>

#include <functional>

class tVorlaneProduct;

// The length of a media file in milliseconds and whether it has a picture; false when the file
// cannot be decoded.
using tMediaLengthProbe = std::function<bool(const QString& file, qint64& lengthMs, bool& hasPicture)>;
using tPageLengthLog = std::function<void(int code, const QString& text)>;

// The engine's own probe.
bool ProbeMediaLength(const QString& file, qint64& lengthMs, bool& hasPicture);

// The page's display time, raised by the length of every video (media kind 3) and every QuickTime
// movie with a picture (kind 5) of the media folder whose item loops for ever (loop count 0).
// Only those items' files are opened. A file that is not in the media folder is logged and
// skipped, and so is a video that cannot be decoded.
int FindMaxPageLength(const tVorlaneProduct& page, const QString& mediaFolder, const tPageLengthLog& log,
                      const tMediaLengthProbe& probe = ProbeMediaLength);
