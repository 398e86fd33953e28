// How a scan hands out its log lines and asks whether the user wants it to stop.
#pragma once

#include <functional>
#include <string_view>

// Receives one whole log line, its "\r\n" included. Lines arrive in log order.
using LineSink = std::function<void(std::string_view line)>;

// Asked between the passes of a brute-force scan; true ends the scan after the
// pass that has just finished.
using CancelPoll = std::function<bool()>;
