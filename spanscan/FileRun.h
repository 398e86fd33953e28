// The run over a command's files in strict mode: for each file its range, its engines as jobs, their reports.
#pragma once

#include <memory>
#include <vector>

#include "CommandLine.h"
#include "Engines.h"
#include "Spanscan.h"

// Every file is read, whatever the others give: errors are written as they come and the worst decides the exit
// status, as grep's; Ctrl-C and a standard output that cannot be written end the run at once.
ExitStatus RunFiles(const Command& command);

// The exit status of a range's failure.
ExitStatus StatusOf(RangeStatus status);
