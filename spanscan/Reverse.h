// spanscan reverse: the parameters of an unknown checksum from files and their checksums.
#pragma once

#include "CommandLine.h"
#include "Spanscan.h"

// Every parameter set of the families asked for that gives each sample's checksum, one a line in the form a
// command takes back (--model for a CRC, modsum's options), a catalogue model's name after it where one fits.
// Standard error says what the samples leave open and what one more sample would settle.
ExitStatus RunReverse(const Command& command);
