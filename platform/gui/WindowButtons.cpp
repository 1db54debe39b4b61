/*
 * Writes a window's Motif hints straight to the X server, so that the window manager offers only
 * move, resize and close. One call builds two bit masks from its two flags and replaces the whole
 * property; no state is kept between calls.
 */
#include "platform/gui/WindowButtons.h"

#include "platform/gui/XcbSupport.h"

#include <QWidget>

#include <array>
#include <cstdint>

namespace platform {

namespace {

// The Motif window manager hints: which functions a window offers and what of its frame shows.
constexpr std::uint32_t kHintsFunctions = 1u << 0;
constexpr std::uint32_t kHintsDecorations = 1u << 1;
constexpr std::uint32_t kFunctionResize = 1u << 1;
constexpr std::uint32_t kFunctionMove = 1u << 2;
constexpr std::uint32_t kFunctionClose = 1u << 5;
constexpr std::uint32_t kDecorationBorder = 1u << 1;
constexpr std::uint32_t kDecorationResizeHandle = 1u << 2;
constexpr std::uint32_t kDecorationTitle = 1u << 3;

}  // namespace

void KeepOffMinimiseAndMaximise(QWidget* window, bool closeBox, bool resizable)
{
    if (!window || !window->isWindow())
        return;
    xcb_connection_t* connection = ApplicationXcbConnection();
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t atom = XcbAtom(connection, "_MOTIF_WM_HINTS", false);
    if (atom == XCB_ATOM_NONE)
        return;
    // Minimise and maximise are refused by leaving their bits out. With closeBox set and resizable
    // clear, functions is 4 | 32 = 36 and decorations is 2 | 8 = 10.
    const std::uint32_t functions = kFunctionMove | (resizable ? kFunctionResize : 0) | (closeBox ? kFunctionClose : 0);
    const std::uint32_t decorations = kDecorationBorder | kDecorationTitle | (resizable ? kDecorationResizeHandle : 0);
    // flags, functions, decorations, input mode, status
    const std::array<std::uint32_t, 5> hints{kHintsFunctions | kHintsDecorations, functions, decorations, 0, 0};
    // The property's type is the same atom as its name, and its data is five 32-bit items. The
    // flush sends the request now rather than with some later one.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, atom, 32, std::uint32_t(hints.size()), hints.data());
    xcb_flush(connection);
}

}  // namespace platform
