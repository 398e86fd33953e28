// Random sample files for the reverse tests, each with the value its checksum gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "reverse/Sample.h"

struct Files {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<reverse::Sample> samples;
};

inline std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& random) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Files of the given lengths from one seed, each sample's value valueOf(its bytes) (up to 128 bits).
template <class ValueOf>
Files MakeSampleFiles(const std::vector<size_t>& lengths, uint32_t seed, const ValueOf& valueOf) {
  std::mt19937 random(seed);
  Files files;
  for (const size_t n : lengths) files.bytes.push_back(RandomBytes(n, random));
  for (const std::vector<uint8_t>& file : files.bytes) {
    reverse::Sample sample;
    sample.bytes = file;
    const model::Wide value = valueOf(file);
    sample.qwValue = static_cast<uint64_t>(value);
    sample.qwValueHigh = static_cast<uint64_t>(value >> 64);
    files.samples.push_back(sample);
  }
  return files;
}
