// A modular sum's parameters from messages and their checksums.
//
// For one accumulator, element size, byte order and negation, each sample's integer sum S of its
// elements and its value c give the initial value modulo the modulus m: init = s c - S (s = -1
// when the checksum is the negation, else 1). All samples agree exactly when m divides every
// difference of those numbers, that is their GCD g: m = 2^bits fits when 2^bits divides g, and
// the explicit moduli are the divisors of g above every value and below 2^bits, found by
// factoring g (Divisors.h).
// The sums are exact in 128 bits: 2^61 elements of 64 bits stay below 2^125.
#include "reverse/ModSumReverse.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "ByteOrder.h"
#include "reverse/Divisors.h"

namespace reverse {
namespace {

struct Choice {
  int bits, elementBytes;
  bool bBigEndian;
};

// The exact sum of the message's whole elements (head and tail as one string).
U128 ElementSum(const SampleView& view, int elementBytes, bool bigEndian, std::vector<uint8_t>& joined) {
  std::span<const uint8_t> bytes = view.head;
  if (!view.tail.empty()) {
    joined.assign(view.head.begin(), view.head.end());
    joined.insert(joined.end(), view.tail.begin(), view.tail.end());
    bytes = joined;
  }
  U128 sum = 0;
  for (size_t i = 0; i + static_cast<size_t>(elementBytes) <= bytes.size(); i += static_cast<size_t>(elementBytes))
    sum += LoadWord(bytes.data() + i, elementBytes, bigEndian);
  return sum;
}

int NarrowestBits(uint64_t modulus) {
  for (const int bits : {8, 16, 32})
    if (modulus < (uint64_t{1} << bits)) return bits;
  return 64;
}

}  // namespace

ModSumReverseResult ReverseModSum(std::span<const Sample> samples, const ModSumReverseOptions& options) {
  ModSumReverseResult result;
  const bool stored =
      std::any_of(samples.begin(), samples.end(), [](const Sample& s) { return s.stored != Sample::Stored::kGiven; });
  std::vector<uint8_t> joined;
  for (const int bits : {8, 16, 32, 64}) {
    if (options.accumulatorBits != 0 && options.accumulatorBits != bits) continue;
    std::vector<SampleView> views;
    for (const Sample& sample : samples) {
      const std::optional<SampleView> view = ViewSample(sample, bits / 8);
      if (!view) break;
      views.push_back(*view);
    }
    if (views.empty() || views.size() != samples.size()) continue;
    const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    uint64_t maxValue = 0;
    for (const SampleView& v : views) maxValue = std::max(maxValue, v.qwValue);
    if (maxValue > mask) continue;
    for (const int elementBytes : {1, 2, 4, 8}) {
      if (options.elementBytes != 0 && options.elementBytes != elementBytes) continue;
      // The byte order matters to elements of several bytes and to stored values of several bytes.
      const bool orderMatters = elementBytes > 1 || (stored && bits > 8);
      for (const bool bigEndian : {false, true}) {
        if (bigEndian && !orderMatters) continue;
        std::vector<U128> sums;
        for (const SampleView& v : views) sums.push_back(ElementSum(v, elementBytes, bigEndian, joined));
        for (const bool negate : {false, true}) {
          // init = s c - S as a signed number, and g the GCD of the differences from the first.
          std::vector<S128> d;
          for (size_t i = 0; i < views.size(); ++i) {
            const S128 c = static_cast<S128>(views[i].qwValue);
            d.push_back((negate ? -c : c) - static_cast<S128>(sums[i]));
          }
          U128 g = 0;
          for (size_t i = 1; i < d.size(); ++i) {
            const S128 diff = d[i] - d[0];
            g = Gcd128(g, static_cast<U128>(diff < 0 ? -diff : diff));
          }
          auto add = [&](uint64_t modulus, U128 m) {
            S128 init = d[0] % static_cast<S128>(m);
            if (init < 0) init += static_cast<S128>(m);
            result.candidates.push_back(
                {{bits, elementBytes, bigEndian, modulus, negate}, static_cast<uint64_t>(init)});
          };
          const U128 full = U128{1} << bits;
          if (g % full == 0) add(0, full);
          if (g == 0) {
            result.bModulusFree = true;
            continue;
          }
          std::vector<uint64_t> moduli;
          result.bTruncated |= !DivisorsBetween(g, std::max<uint64_t>(maxValue, 1), mask, options.maxModuli, moduli);
          for (const uint64_t m : moduli)
            if (stored || NarrowestBits(m) == bits) add(m, m);
        }
      }
    }
  }
  if (result.bModulusFree || result.bTruncated || result.candidates.size() > 1)
    result.nextSample = kSameLength | kNewLength;
  return result;
}

}  // namespace reverse
