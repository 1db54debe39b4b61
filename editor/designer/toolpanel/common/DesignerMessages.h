#pragma once
// The window messages between the page designer and its tool panel.
#include "platform/win/WinTypes.h"

namespace designer_messages {
constexpr win::UINT kUndo = win::WM_USER + 221;         // wParam 0: take an undo copy; else undo
constexpr win::UINT kUpdateTitle = win::WM_USER + 222;  // wParam 1: estimate the play time first
constexpr win::UINT kPageSize = win::WM_USER + 223;     // the page size may have changed
constexpr win::UINT kViewOptions = win::WM_USER + 46;   // rulers, guides or grid toggled
constexpr win::UINT kClose = win::WM_USER + 100;        // wParam 1 OK, 0 Cancel
}  // namespace designer_messages
