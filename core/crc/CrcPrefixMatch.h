// The prefix-compare pass: every position after which the register equals a target.
//
// A single byte-by-byte pass is bound by the latency of its table step (about 6 cycles a
// byte). Here each block of 8 x 4 KiB is cut into 8 chunks whose start registers come from
// the plain (folding) pass over the chunks before; the 8 chunks then run as independent
// streams interleaved byte by byte, and their hits are handed out in position order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace crc {

// Calls onMatch(p) for every p < n, ascending, at which the register after bytes 0..p, from
// reg, equals wanted; returns the register after all n bytes. update(reg, p, n) must give
// the register after n bytes (the plain pass of the same Model).
template <class Model, class Update, class OnMatch>
uint32_t FindPrefixMatches(uint32_t reg, const uint8_t* bytes, size_t n, uint32_t wanted, Update update,
                           OnMatch&& onMatch) {
  constexpr size_t kStreams = 8, kChunk = 4096, kBlock = kStreams * kChunk;
  const auto& table = Model::table;
  std::array<std::vector<uint32_t>, kStreams> hits;
  size_t done = 0;
  for (; n - done >= kBlock; done += kBlock) {
    const uint8_t* block = bytes + done;
    std::array<uint32_t, kStreams> r;
    r[0] = reg;
    for (size_t j = 1; j < kStreams; ++j) r[j] = update(r[j - 1], block + (j - 1) * kChunk, kChunk);
    for (size_t t = 0; t < kChunk; ++t) {
      for (size_t j = 0; j < kStreams; ++j) {
        r[j] = (r[j] >> 8) ^ table[(r[j] ^ block[j * kChunk + t]) & 0xFF];
        if (r[j] == wanted) [[unlikely]]
          hits[j].push_back(static_cast<uint32_t>(t));
      }
    }
    for (size_t j = 0; j < kStreams; ++j) {
      for (uint32_t t : hits[j]) onMatch(done + j * kChunk + t);
      hits[j].clear();
    }
    reg = r[kStreams - 1];
  }
  for (; done < n; ++done) {
    reg = Model::Step(reg, bytes[done]);
    if (reg == wanted) onMatch(done);
  }
  return reg;
}

}  // namespace crc
