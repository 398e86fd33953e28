// --each: the spans common to several files, each file with its own checksum.
#pragma once

#include "CommandLine.h"
#include "Spanscan.h"

// Every file is held whole; the spans whose value is each file's target in every file are written, with each end
// counted from the files' start or, where their lengths differ, from their end. Exit 0 when one is found.
ExitStatus RunEach(const Command& command);
