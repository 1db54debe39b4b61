/*
 * Sets Qt's scaling variable to 0 unless it is already set, even empty.
 */
#include "platform/gui/ScreenPixels.h"

#include <QtGlobal>

namespace platform {

void UseScreenPixels()
{
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

}  // namespace platform
