#pragma once
// The local files a web page refers to: the references of its tags, read from the page text, and
// where each one lies below the media root.
#include <QString>

#include <vector>

struct TWebReference {
    QString Value;        // as written in the page, letter case kept
    bool ScanAsPage = false;  // the target is a page of its own (frames, links)
};

// The references of a page's tags in document order (comments left out); empty values dropped.
std::vector<TWebReference> ExtractWebReferences(const QString& pageText);

// Where a reference of the page at pagePath (a path below the media root, "\" separated, or an
// absolute path) points, "\" separated; empty for a reference that is not a local file (it has a
// scheme or a drive), that is empty, or that would climb above the root it is resolved in.
QString ResolveWebReference(const QString& pagePath, const QString& reference);
