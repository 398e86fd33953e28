// The brute forces' memory needs, from the same plans their finders allocate by.
#include <algorithm>

#include "BruteForce.h"
#include "crc/CrcModel.h"
#include "model/ModSumSpanFinder.h"
#include "model/ModelSpanFinder.h"
#include "span/CrcSpanSearch.h"
#include "span/CrcTargetsSearch.h"
#include "span/SumSpanSearch.h"
#include "span/WorkerPool.h"

namespace {

// The finders' plans depend on the thread count: on one thread a scan keeps one slot of runs, on
// more it keeps two.
size_t Threads(uint64_t n, unsigned threads) { return span::WorkerPool::ThreadsFor(threads, static_cast<size_t>(n)); }

template <class Model>
uint64_t CrcBytes(uint64_t n, unsigned threads, size_t targets) {
  const size_t used = Threads(n, threads);
  // No targets are sized as one. More share a single join whose positions are shifted by the
  // target's bits, and its plan throws std::bad_alloc past 2^32 positions: 3 targets take 2 bits,
  // so n above 2^30 throws.
  if (targets <= 1) return span::CrcSpanFinder<Model>::BytesNeeded(static_cast<size_t>(n), used);
  return span::CrcTargetsFinder<Model>::BytesNeeded(static_cast<size_t>(n), targets, used);
}

}  // namespace

uint64_t Crc16BruteForceBytes(uint64_t n, unsigned threads, size_t targets) {
  return CrcBytes<crc::Crc16Model>(n, threads, targets);
}

uint64_t Crc32BruteForceBytes(uint64_t n, unsigned threads, size_t targets) {
  return CrcBytes<crc::Crc32Model>(n, threads, targets);
}

uint64_t SumBruteForceBytes(uint64_t n, unsigned threads, uint32_t target, bool strict, bool counting) {
  return span::SumSpanFinder::BytesNeeded(static_cast<size_t>(n), Threads(n, threads), target,
                                          strict ? span::SumStarts::Strict : span::SumStarts::Dialog,
                                          counting ? span::SumPurpose::Count : span::SumPurpose::Enumerate);
}

// Here and for the modular sums, threads is handed on as given, not resolved through Threads()
// first.
uint64_t ModelCrcBruteForceBytes(uint64_t n, unsigned threads, int width, bool stored) {
  return model::ModelSpanFinder::BytesNeeded(width, stored, static_cast<size_t>(n), threads);
}

uint64_t ModSumBruteForceBytes(uint64_t n, unsigned threads, const model::ModSumParameters& params, bool stored) {
  return model::ModSumSpanFinder::BytesNeeded(params, stored, static_cast<size_t>(n), threads);
}

// The range's own bytes are added to the finder's. For CRCs the CRC-32 figure stands for either
// width.
uint64_t BruteForceBytesNeeded(bool sums, uint64_t rangeBytes) {
  if (!sums) return rangeBytes + Crc32BruteForceBytes(rangeBytes, 0);
  // BYTE, WORD and DWORD targets join 8, 16 and 32 bits.
  uint64_t most = 0;
  // 0x100 and 0x10000 are the first values too big for 8 and 16 bits; the largest need of the
  // three covers whichever target is searched.
  for (const uint32_t target : {0u, 0x100u, 0x10000u})
    most = std::max(most, SumBruteForceBytes(rangeBytes, 0, target, false, false));
  return rangeBytes + most;
}
