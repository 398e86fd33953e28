// Window, control and message-box constants with the values Windows gives them, for the layout tables.
#pragma once

#include <cstdint>

// Our own names, so that they never collide with a platform header's macros.
namespace style {
inline constexpr uint32_t kWsPopup = 0x80000000;
inline constexpr uint32_t kWsChild = 0x40000000;
inline constexpr uint32_t kWsVisible = 0x10000000;
inline constexpr uint32_t kWsCaption = 0x00C00000;
inline constexpr uint32_t kWsBorder = 0x00800000;
inline constexpr uint32_t kWsVScroll = 0x00200000;
inline constexpr uint32_t kWsSysMenu = 0x00080000;
inline constexpr uint32_t kWsGroup = 0x00020000;
inline constexpr uint32_t kWsTabStop = 0x00010000;
inline constexpr uint32_t kWsMinimizeBox = 0x00020000;  // on a top-level window

inline constexpr uint32_t kDsSetFont = 0x00000040;
inline constexpr uint32_t kDsModalFrame = 0x00000080;

inline constexpr uint32_t kWsExAppWindow = 0x00040000;

inline constexpr uint32_t kSsLeft = 0x00000000;

inline constexpr uint32_t kBsPushButton = 0x00000000;
inline constexpr uint32_t kBsAutoCheckBox = 0x00000003;
inline constexpr uint32_t kBsGroupBox = 0x00000007;

inline constexpr uint32_t kEsMultiline = 0x00000004;
inline constexpr uint32_t kEsAutoHScroll = 0x00000080;
inline constexpr uint32_t kEsReadOnly = 0x00000800;
inline constexpr uint32_t kEsWantReturn = 0x00001000;
}  // namespace style

// Command ids and notification codes the dialogs receive.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdHelp = 0xE146;
inline constexpr int kBnClicked = 0;

// Message-box type and beep type the tools use.
inline constexpr unsigned kMbOk = 0x00000000;
inline constexpr unsigned kBeepOk = 1;
