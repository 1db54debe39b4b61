#pragma once
// Mouse and key messages as plug-in windows receive them, for the hosts that watch them.
#include "platform/win/WinTypes.h"

namespace win {

constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM VK_ESCAPE = 0x1B;

// A point packed into lParam: x in the low 16 bits, y in the high 16 bits, each signed.
constexpr LPARAM MakePointLParam(int x, int y)
{
    return LPARAM((std::uint32_t(std::uint16_t(x))) | (std::uint32_t(std::uint16_t(y)) << 16));
}
constexpr int PointX(LPARAM lParam)
{
    return std::int16_t(std::uint16_t(std::uint32_t(lParam) & 0xFFFF));
}
constexpr int PointY(LPARAM lParam)
{
    return std::int16_t(std::uint16_t((std::uint32_t(lParam) >> 16) & 0xFFFF));
}

}  // namespace win
