// The brute-force scans with their join's shape given: tests make it small, so that small ranges
// cross every block, partition and chunk edge. The public overloads use the default shape.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "BruteForce.h"
#include "RangeBuffer.h"
#include "ScanHooks.h"
#include "SumOperation.h"
#include "span/JoinShape.h"

std::optional<uint16_t> ScanCrc16(const RangeBuffer& range, uint16_t initial, uint16_t target, bool logOnMatch,
                                  bool scanAll, const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup,
                                  const span::JoinShape& shape);
uint16_t ScanCrc16Targets(const RangeBuffer& range, uint16_t initial, std::span<const uint16_t> targets,
                          const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup,
                          const span::JoinShape& shape);

std::optional<uint32_t> ScanCrc32(const RangeBuffer& range, uint32_t target, bool logOnMatch, bool scanAll,
                                  const CancelPoll& cancel, LogSink& sink, const BruteForceSetup& setup,
                                  const span::JoinShape& shape);
uint32_t ScanCrc32Targets(const RangeBuffer& range, std::span<const uint32_t> targets, const CancelPoll& cancel,
                          LogSink& sink, const BruteForceSetup& setup, const span::JoinShape& shape);

ScanStatus RunSumScan(const RangeBuffer& range, SumOperation operation, uint32_t initial, uint32_t target,
                      bool logOnMatch, bool scanAll, const CancelPoll& cancel, LogSink& sink,
                      const BruteForceSetup& setup, const span::JoinShape& shape);
