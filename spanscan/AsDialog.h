// spanscan --as-dialog: a tool's calculation exactly as its dialog runs it, its log and result field on standard
// output.
#pragma once

#include "CommandLine.h"
#include "Spanscan.h"

ExitStatus RunAsDialog(const Command& command);
