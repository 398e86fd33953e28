// The complete styles of the control kinds the tools' templates use, and the dialog frame they share.
#pragma once

#include "WindowStyles.h"

namespace style {
inline constexpr uint32_t kStaticText = kWsChild | kWsVisible | kSsLeft | kWsGroup;
inline constexpr uint32_t kGroupBox = kWsChild | kWsVisible | kBsGroupBox;
inline constexpr uint32_t kPushButton = kWsChild | kWsVisible | kWsTabStop | kBsPushButton;
inline constexpr uint32_t kCheckBox = kWsChild | kWsVisible | kWsTabStop | kBsAutoCheckBox;
inline constexpr uint32_t kLineEdit = kWsChild | kWsVisible | kWsBorder | kWsTabStop | kEsAutoHScroll;
inline constexpr uint32_t kReadOnlyLineEdit = kLineEdit | kEsReadOnly;
inline constexpr uint32_t kLogEdit =
    kWsChild | kWsVisible | kWsBorder | kWsVScroll | kWsTabStop | kEsMultiline | kEsAutoHScroll | kEsWantReturn;
static_assert(kLogEdit == 0x50A11084);

inline constexpr uint32_t kToolDialog =
    kWsPopup | kWsVisible | kWsCaption | kWsSysMenu | kWsMinimizeBox | kDsModalFrame | kDsSetFont;
static_assert(kToolDialog == 0x90CA00C0);
}  // namespace style
