#pragma once
// The messages that the test peer program answers; shared by the peer and the tests that drive it.
#include "platform/win/WinTypes.h"

namespace peer {

constexpr win::UINT kEcho = win::WM_USER + 1;       // returns wParam * 2 + lParam
constexpr win::UINT kRecord = win::WM_USER + 2;     // posted: remembers wParam
constexpr win::UINT kReport = win::WM_USER + 3;     // how many kRecord arrived, -1 when out of order
constexpr win::UINT kCallBack = win::WM_USER + 4;   // sends kEcho(lParam, 0) to window wParam, returns that + 1
constexpr win::UINT kPingStart = win::WM_USER + 5;  // posted: wParam other window, lParam count << 32 | report window
constexpr win::UINT kPingDone = win::WM_USER + 6;   // posted to the report window: wParam sender, lParam good answers
constexpr win::UINT kCounter = win::WM_USER + 8;    // how many kBump the top-level (wParam 0) or inner (1) window saw
constexpr win::UINT kBump = win::WM_USER + 9;
constexpr win::UINT kAtomAdopt = win::WM_USER + 10; // adds a reference to the name of atom lParam, returns the atom
constexpr win::UINT kAtomDrop = win::WM_USER + 11;  // deletes atom lParam, returns 1 on success
constexpr win::UINT kRegister = win::WM_USER + 12;  // registers the name held by atom lParam, returns the number
constexpr win::UINT kSleep = win::WM_USER + 13;     // sleeps wParam ms, returns 1
// WM_COPYDATA: the block is sent back to window wParam before the answer, cbData + 1.

}  // namespace peer
