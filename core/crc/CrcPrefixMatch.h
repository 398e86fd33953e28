// The prefix-compare pass: every position after which the register equals a target.
//
// A single byte-by-byte pass is bound by the latency of its table step (about 6 cycles a
// byte). Here each block is cut into 32 chunks whose start registers come from the plain
// (folding) pass over the chunks before; the chunks then run as 32 independent streams,
// stepped together by a streams kernel, and their hits are handed out in position order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crc/CrcModel.h"

namespace crc {

inline constexpr size_t kPrefixStreams = 32;
// Streams step in tiles of 32 bytes. A chunk of 4 KiB - 64 keeps a block (126 KiB) in L2 and
// spreads the 32 streams' rows over the L1 sets (a stride of 4096 puts them all in one).
inline constexpr size_t kPrefixTile = 32, kPrefixChunk = 4096 - 64;

// hits[j]: the positions t within chunk j after which stream j's register equals the target.
using StreamHits = std::array<std::vector<uint32_t>, kPrefixStreams>;

// Runs stream j over the chunk bytes at block + j * chunk from regs[j], for every j, and
// leaves each stream's final register in regs[j]; appends the hits of stream j to hits[j] in
// ascending order. chunk is a multiple of kPrefixTile.
using PrefixStreamsFn = void (*)(const uint8_t* block, size_t chunk, uint32_t* regs, uint32_t wanted, StreamHits& hits);

// The portable streams kernel: eight streams at a time, interleaved byte by byte.
template <class Model>
void PrefixStreamsPortable(const uint8_t* block, size_t chunk, uint32_t* regs, uint32_t wanted, StreamHits& hits) {
  constexpr size_t kGroup = 8;
  const auto& table = Model::table;
  for (size_t first = 0; first < kPrefixStreams; first += kGroup) {
    std::array<uint32_t, kGroup> r;
    std::copy_n(regs + first, kGroup, r.begin());
    for (size_t t = 0; t < chunk; ++t) {
      for (size_t j = 0; j < kGroup; ++j) {
        r[j] = (r[j] >> 8) ^ table[(r[j] ^ block[(first + j) * chunk + t]) & 0xFF];
        if (r[j] == wanted) [[unlikely]]
          hits[first + j].push_back(static_cast<uint32_t>(t));
      }
    }
    std::copy(r.begin(), r.end(), regs + first);
  }
}

// The streams kernel chosen for this CPU, for the tools' two plain models.
template <class Model>
PrefixStreamsFn ChosenPrefixStreams();
template <>
PrefixStreamsFn ChosenPrefixStreams<Crc32Model>();
template <>
PrefixStreamsFn ChosenPrefixStreams<Crc16As32Model>();

// Calls onMatch(p) for every p < n, ascending, at which the register after bytes 0..p, from
// reg, equals wanted; returns the register after all n bytes. update(reg, p, n) must give
// the register after n bytes (the plain pass of the same Model).
template <class Model, class Update, class OnMatch>
uint32_t FindPrefixMatches(uint32_t reg, const uint8_t* bytes, size_t n, uint32_t wanted, Update update,
                           OnMatch&& onMatch) {
  const PrefixStreamsFn streams = ChosenPrefixStreams<Model>();
  StreamHits hits;
  std::array<uint32_t, kPrefixStreams> regs;
  size_t done = 0;
  // Full chunks while they last, then one block of shorter chunks for what is left.
  while (n - done >= kPrefixStreams * kPrefixTile) {
    const size_t chunk = std::min(kPrefixChunk, (n - done) / (kPrefixStreams * kPrefixTile) * kPrefixTile);
    const uint8_t* block = bytes + done;
    regs[0] = reg;
    for (size_t j = 1; j < kPrefixStreams; ++j) regs[j] = update(regs[j - 1], block + (j - 1) * chunk, chunk);
    streams(block, chunk, regs.data(), wanted, hits);
    for (size_t j = 0; j < kPrefixStreams; ++j) {
      for (uint32_t t : hits[j]) onMatch(done + j * chunk + t);
      hits[j].clear();
    }
    reg = regs[kPrefixStreams - 1];
    done += kPrefixStreams * chunk;
  }
  for (; done < n; ++done) {
    reg = Model::Step(reg, bytes[done]);
    if (reg == wanted) onMatch(done);
  }
  return reg;
}

}  // namespace crc
