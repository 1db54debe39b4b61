#pragma once
// A picture of a local HTML page, for thumbnails and previews.
#include <QImage>
#include <QSize>
#include <QString>

namespace vln::web {

// Loads the file offscreen at the given size and answers what it shows once loaded; a null
// image when it does not load within timeoutMs (or the file is missing).
QImage SnapshotPage(const QString& file, QSize size, int timeoutMs = 10000);

}  // namespace vln::web
