// What identify tries: every checksum it knows, each with the places a file may store its value, and the command
// that runs each again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ModelArgs.h"

// One checksum: a model of a family, and the words of the spanscan command that computes it.
struct IdentifyModel {
  ChosenModel chosen;
  std::string strCommand;  // "crc -m CRC-32/ISO-HDLC", "modsum --accumulator 16 --element 2 --endian big ..."
  // A negated sum whose value is one of its elements: a span that holds its own checksum sums to zero, wherever
  // in the span the checksum lies (an IPv4 header's). bZeroSumOnly: tried that way alone.
  bool bZeroSum = false;
  bool bZeroSumOnly = false;
  // The shortest span tried. A sum of one element is that element, a copy rather than a checksum, and a polynomial
  // hash of a short span is a number made of its bytes (djb2 of one byte is 177573 plus it, sdbm's is the byte):
  // sums take two elements at least, hashes as many as they need to wrap.
  uint64_t qwMixedLength = 1;
  // Whether a zero element before a span, or after it, changes the value: where not (a CRC from 0, a plain sum,
  // a hash from 0), every chance match would come again with the zeros around it, and a field's small value with
  // the zeros of its high half would sum to itself: spans that start (or end) with one are left out.
  bool bZerosBeforeCount = true;
  bool bZerosAfterCount = true;
};

// Where a file holds the value a span is compared with.
enum class IdentifyStored {
  After,   // right after the span (--stored after)
  End,     // in the file's last bytes, the spans over the rest (--stored at:OFFSET)
  At,      // at an offset of the file's head, the spans not covering it (--stored at:OFFSET)
  Inside,  // inside the span itself: its sum with the value is zero (-t 0 -s)
};

struct IdentifyStorage {
  IdentifyStored where = IdentifyStored::After;
  bool bBigEndian = false;
  uint64_t qwOffset = 0;  // At: the value's file offset

  bool operator==(const IdentifyStorage&) const = default;
};

// The checksums of at least minWidth bits: the CRC catalogue, modular sums in their usual shapes (accumulators of 8,
// 16 and 32 bits over elements of 1, 2 and 4 bytes in both orders, plain and negated, and RFC 1071's one's
// complement over big-endian 16-bit elements), the Fletcher and Adler catalogue, and the polynomial hashes whose
// spans are searched in linear time; the FNV hashes, whose search hashes every span, too with quadratic. Each model
// once, in that order.
std::vector<IdentifyModel> IdentifyModels(int minWidth, bool quadratic);

// The options that give the storage to the command ("--stored after:big", "--stored at:3FC:little", "-t 0 -s"); an
// End value at valueOffset.
std::string StorageOptions(const IdentifyStorage& storage, uint64_t valueOffset);
// Its name in JSON: "after:big", "end:little", "at:E:big", "inside".
std::string StorageName(const IdentifyStorage& storage);
