// The CRC brute force's arithmetic beyond one step, and its end keys four chunks at a time: the
// loop every variant shares, with the byte product (the only step that differs) given by it.
//
// E(k) = Y(k+1) ^ A^-(k+1) T with Y(k+1) = Y(k) ^ c_k * x^(W-8-8k) (CrcSpanSearch.h): each byte
// is one byte product and two inverse steps. An inverse step is a chain of two table lookups
// (about 12 cycles), so one chunk at a time waited on them; four chunks in lockstep keep four
// chains in flight. A chunk's sum starts at 0 and its powers at A^-k0 of the first ones.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Power.h"

namespace span {

// Arithmetic modulo the CRC's polynomial beyond one step: products and powers of A^-1.
template <class Model>
struct CrcPowers {
  // a * b mod P.
  static uint32_t Mul(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int i = 0; i < Model::width; ++i) {
      if ((a >> (Model::width - 1 - i)) & 1) r ^= b;
      b = Model::MulX(b);
    }
    return r;
  }
  // A^-k (r).
  static uint32_t Unstep(uint32_t r, uint64_t k) { return MulPower(r, Model::Unstep(Model::one), k, &Mul); }
};

// The chunks of one call of an end-key kernel, and its result.
struct CrcKeyChunks {
  const uint8_t* bytes;  // the range
  size_t k0, k1;         // the positions, at most kCrcKeyLanes chunks of chunk each (the last maybe shorter)
  size_t chunk;
  uint32_t target;  // T, the register wanted
  uint32_t* keys;   // E(k0) .. E(k1 - 1), each without the sum of the bytes before its chunk
  uint32_t* sums;   // each chunk's own sum of its bytes' terms
};
using CrcEndKeysFn = void (*)(const CrcKeyChunks&);

inline constexpr size_t kCrcKeyLanes = 4;

// Model: the CRC (crc/CrcModel.h); Mul::Mul(b, h): b(x) * h mod P.
template <class Model, class Mul>
inline void CrcEndKeyLanes(const CrcKeyChunks& c) {
  struct Lane {
    size_t at, end;
    uint32_t y, h, g;
  };
  Lane lane[kCrcKeyLanes];
  const size_t lanes = (c.k1 - c.k0 + c.chunk - 1) / c.chunk;
  for (size_t l = 0; l < lanes; ++l) {
    lane[l].at = c.k0 + l * c.chunk;
    lane[l].end = std::min(c.k1, lane[l].at + c.chunk);
    lane[l].y = 0;
    lane[l].h = CrcPowers<Model>::Unstep(0x80, lane[l].at);  // x^(W-8): the register of a byte c is c(x) * x^(W-8)
    lane[l].g = CrcPowers<Model>::Unstep(c.target, lane[l].at + 1);  // A^-(k+1) T
  }
  const uint8_t* bytes = c.bytes;
  uint32_t* keys = c.keys;
  auto step = [&](uint32_t& y, uint32_t& h, uint32_t& g, size_t k) {
    y ^= Mul::Mul(bytes[k], h);
    h = Model::Unstep(h);
    keys[k] = y ^ g;
    g = Model::Unstep(g);
  };
  size_t done = 0;
  if (lanes == kCrcKeyLanes) {
    Lane& a = lane[0];
    Lane& b = lane[1];
    Lane& d = lane[2];
    Lane& e = lane[3];
    uint32_t ay = 0, ah = a.h, ag = a.g, by = 0, bh = b.h, bg = b.g, dy = 0, dh = d.h, dg = d.g, ey = 0, eh = e.h,
             eg = e.g;
    for (const size_t steps = e.end - e.at; done < steps; ++done) {
      step(ay, ah, ag, a.at + done);
      step(by, bh, bg, b.at + done);
      step(dy, dh, dg, d.at + done);
      step(ey, eh, eg, e.at + done);
    }
    a.y = ay, a.h = ah, a.g = ag, b.y = by, b.h = bh, b.g = bg, d.y = dy, d.h = dh, d.g = dg, e.y = ey, e.h = eh,
    e.g = eg;
  }
  for (size_t l = 0; l < lanes; ++l) {
    for (size_t k = lane[l].at + done; k < lane[l].end; ++k) step(lane[l].y, lane[l].h, lane[l].g, k);
    c.sums[l] = lane[l].y;
  }
}

// The end-key kernel for the CPU, for CRC-32 and CRC-16 (span/CrcKeys.cpp).
CrcEndKeysFn Crc32EndKeys();
CrcEndKeysFn Crc16EndKeys();

}  // namespace span
