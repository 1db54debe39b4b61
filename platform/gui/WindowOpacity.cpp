#include "platform/gui/WindowOpacity.h"

#include <QGuiApplication>

namespace platform {

bool WindowOpacitySupported()
{
    // X draws a window's opacity through its compositor; the platforms without a screen, and the
    // others we do not run on, have nothing to draw it with.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace platform
