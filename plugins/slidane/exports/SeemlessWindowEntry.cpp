// The entry point of the seamless overlay process: vlnrun loads the plug-in and calls it with
// "<host pid>_<title>"; it returns once the overlay has quit.
#include "core/plugins/PluginAbi.h"
#include "plugins/slidane/SeemlessWindow.h"

#include <QByteArray>

extern "C" __attribute__((visibility("default"))) void ExternalSlidaneSeemlessControl(VlnWindow, void*,
                                                                                      const char* commandLine,
                                                                                      std::int32_t)
{
    slidane::RunSeemlessOverlay(QByteArray(commandLine ? commandLine : ""));
}
