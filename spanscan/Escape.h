// Names made safe for a terminal or a JSON string: control characters and broken UTF-8 shown, never sent.
#pragma once

#include <string>
#include <string_view>

// name with ESC as "\e", every other C0 control and DEL as "\xNN", C1 controls and bytes that
// are no part of valid UTF-8 as "?"; everything else unchanged. A file name can hold any of
// them, and sent raw they retitle, recolour or clear the terminal.
std::string EscapeControls(std::string_view name);

// name as a JSON string, quotes included: controls as \u00XX, broken UTF-8 as U+FFFD.
std::string QuoteJson(std::string_view name);
