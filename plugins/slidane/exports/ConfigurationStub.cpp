// Stands in for the configuration dialog until it is built: every configuration is cancelled.
#include "plugins/slidane/ssconfig.h"

namespace slidane {

bool RunSlidaneConfiguration(TPlayback&, QWidget*, VlnChooseMediaCallback, VlnCommandCallbackA, std::int32_t,
                             QString&)
{
    return false;
}

}  // namespace slidane
