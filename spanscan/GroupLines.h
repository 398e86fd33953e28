// --group's output: a brute force's spans as groups of starts and ends, each group one line of text or one JSON
// object, runs of consecutive offsets written as FIRST-LAST ([FIRST,LAST] in JSON).
#pragma once

#include <functional>
#include <span>

#include "Engines.h"
#include "OrderedOutput.h"
#include "Reports.h"
#include "SpanRule.h"

// The groups of engine's brute force over bytes (the range and a stored value's bytes after it) within rule's
// windows, written to out in the style settings ask (Text or Json), in ascending order of their first start;
// report counts the spans they stand for. stop is asked after each group and while the keys are computed (through
// setup's interrupt); true ends the groups there. False when the memory cannot be had (nothing written then).
bool WriteGroups(const Engine& engine, std::span<const uint8_t> bytes, const BruteTargets& targets,
                 const SpanRule& rule, const ReportSettings& settings, Report& report, OutputChannel& out,
                 const BruteForceSetup& setup, const std::function<bool()>& stop);
