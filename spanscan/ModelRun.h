// spanscan crc and modsum: their run, from the arguments to the exit status.
#pragma once

#include <span>
#include <string>

#include "Spanscan.h"

// args[0] is "crc" or "modsum".
ExitStatus RunModelCommand(std::span<const std::string> args);
