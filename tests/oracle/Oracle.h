// Reference scans, written step by step as the scans are defined, that every faster engine must match.
#pragma once

#include <cstdint>

#include "RangeBuffer.h"
#include "ScanHooks.h"
#include "SumScan.h"

// Same contracts as RunSumScan, ScanCrc16 and ScanCrc32. They share no code with the engines:
// the CRCs are computed bit by bit and the lines are printed with snprintf.
void OracleRunSumScan(const RangeBuffer& range, SumOperation operation, uint32_t initial, uint32_t target,
                      bool logOnMatch, bool scanAll, const CancelPoll& cancel, LogSink& sink);

uint16_t OracleScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch, bool scanAll,
                         const CancelPoll& cancel, LogSink& sink);

uint32_t OracleScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                         const CancelPoll& cancel, LogSink& sink);
