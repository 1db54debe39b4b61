#pragma once
// Opening an address or a file with the desktop's own program for it (a browser, a file manager,
// an image editor).
#include <QUrl>

namespace platform {

// Hands the address to the desktop's opener; false when nothing here can open it (no opener
// installed, or it could not start). The opener is started with none of this program's
// descriptors beyond the standard ones.
bool OpenUrl(const QUrl& url);

}  // namespace platform
