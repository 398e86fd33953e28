// Names made safe for a terminal, a line of output and a JSON string: control characters and broken UTF-8 shown,
// never sent.
#pragma once

#include <string>
#include <string_view>

// name with ESC as "\e", every other C0 control (the line feed too), DEL, and every byte that is no part of
// valid UTF-8 (C1 controls included) as "\xNN"; everything else unchanged, as ls -b shows names. A file name can
// hold any of them: sent raw they retitle, recolour or clear the terminal, or forge a line of output.
std::string EscapeControls(std::string_view name);

// name escaped and between single quotes, as messages name a file.
std::string QuotedName(std::string_view name);

bool IsValidUtf8(std::string_view text);
// bytes in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

// text as a JSON string, quotes included: controls as \u00XX, broken UTF-8 as U+FFFD (for messages; names go
// through JsonNameField).
std::string QuoteJson(std::string_view text);
// A name as a JSON member without loss: "key":"name" where it is valid UTF-8, else "key_bytes":"BASE64" of its
// bytes.
std::string JsonNameField(std::string_view key, std::string_view name);
