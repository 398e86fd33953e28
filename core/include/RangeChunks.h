// A range's bytes front to back, a chunk at a time: what a plain pass reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class RangeChunks {
 public:
  virtual ~RangeChunks() = default;

  // The next positions of the range, from where the previous chunk ended, in order; empty once
  // every position has been given or a read has failed. Every chunk but the last holds a
  // multiple of 4 positions, so no element of a reading width spans two chunks. A chunk stays
  // valid until the next call.
  virtual std::span<const uint8_t> Next() = 0;
  // Goes back to range position position (a multiple of 4), for a pass that needs the rest of
  // the range again.
  virtual void Restart(uint64_t position) = 0;
  // True once a read has failed: the positions from there on are unknown, and a pass that
  // reads them has no result.
  virtual bool Failed() const = 0;
};

// A range already in memory, as one chunk.
class BufferChunks final : public RangeChunks {
 public:
  explicit BufferChunks(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
  std::span<const uint8_t> Next() override {
    const std::span<const uint8_t> rest = m_bytes.subspan(m_nNext);
    m_nNext = m_bytes.size();
    return rest;
  }
  void Restart(uint64_t position) override { m_nNext = static_cast<size_t>(position); }
  bool Failed() const override { return false; }

 private:
  std::span<const uint8_t> m_bytes;
  size_t m_nNext = 0;
};
