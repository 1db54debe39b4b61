#pragma once
#include <QString>

// The hours:minutes:seconds text of a play length: "Unknown" for 0 or less, else two digits at
// least for each field ("01:02:05", "100:00:00").
QString FormatDurationText(qint64 seconds);

// Whether two texts hold the same lines, whatever ends them: stored notes keep CR LF, while an
// edit box hands its text back with LF alone.
bool SameLines(const QString& a, const QString& b);

// A decimal text as the database returns 64-bit masks and script lines store values. Spaces
// around it are ignored; a leading "-" reads as a signed number; other texts read digit by
// digit, wrapping at 64 bits, so "18446744073709551615" gives -1 like the mask with every bit
// set. Empty text, any other character, or a signed text out of range give -1.
qint64 ParseInt64Text(const QString& text);
