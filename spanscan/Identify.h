// spanscan identify: which checksum a file's spans carry, and where.
#pragma once

#include "CommandLine.h"
#include "Spanscan.h"

// Tries every checksum IdentifyModels gives over each file, with the value stored after a span, in the file's last
// bytes, at the offsets of its head and (for sums that cancel) inside the span, and prints the candidates whose
// matches exceed chance the most (IdentifyChance.h), each with the command that finds its spans again: those that
// stand out in the most files first. Exit 0 when the first stands out in every file, 1 otherwise, or a file's error
// status; 6 after Ctrl-C, with what was finished ranked.
ExitStatus RunIdentify(const Command& command);
