#include "platform/gui/OpenUrl.h"

#include "platform/process/Process.h"

#include <QDesktopServices>

namespace platform {

bool OpenUrl(const QUrl& url)
{
    // The toolkit starts the opener itself, with whatever this program holds open: a browser
    // that outlives us must not keep the web engine's sockets or our files.
    KeepDescriptorsFromChildren();
    return QDesktopServices::openUrl(url);
}

}  // namespace platform
