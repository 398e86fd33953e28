// A modular sum's parameters from messages and their checksums.
//
// For one accumulator, element size, byte order and negation, each sample's integer sum S of its
// elements and its value c give the initial value modulo the modulus m: init = s c - S (s = -1
// when the checksum is the negation, else 1). All samples agree exactly when m divides every
// difference of those numbers, that is their GCD g: m = 2^bits fits when 2^bits divides g, and
// the explicit moduli are the divisors of g above every value and below 2^bits, found by
// factoring g (trial division to 2^16, then Miller and Rabin's test and Pollard and Brent's rho).
// The sums are exact in 128 bits: 2^61 elements of 64 bits stay below 2^125.
#include "reverse/ModSumReverse.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "ByteOrder.h"

namespace reverse {
namespace {

__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 S128;

constexpr U128 kTwo64 = U128{1} << 64;

// a b mod m for m < 2^128: by halves when the product fits, else by doubling.
U128 MulMod(U128 a, U128 b, U128 m) {
  if (a < kTwo64 && b < kTwo64) return (a * b) % m;
  U128 r = 0;
  a %= m;
  for (; b != 0; b >>= 1) {
    if (b & 1) r = (r >= m - a) ? r - (m - a) : r + a;
    a = (a >= m - a) ? a - (m - a) : a + a;
  }
  return r;
}

U128 PowMod(U128 a, U128 e, U128 m) {
  U128 r = 1 % m;
  for (a %= m; e != 0; e >>= 1) {
    if (e & 1) r = MulMod(r, a, m);
    a = MulMod(a, a, m);
  }
  return r;
}

// Miller and Rabin with the first twelve primes as bases: exact below 3.3 * 10^24, and wrong
// above that for fewer than 4^-12 of composites.
bool IsPrime(U128 n) {
  if (n < 2) return false;
  const unsigned bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  for (unsigned p : bases)
    if (n % p == 0) return n == p;
  U128 d = n - 1;
  int s = 0;
  for (; (d & 1) == 0; d >>= 1) ++s;
  for (unsigned a : bases) {
    U128 x = PowMod(a, d, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    for (int i = 1; i < s && composite; ++i) {
      x = MulMod(x, x, n);
      if (x == n - 1) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

U128 Gcd128(U128 a, U128 b) {
  while (b != 0) {
    const U128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// A nontrivial factor of composite n, or nothing within the budget of steps.
std::optional<U128> PollardBrent(U128 n, uint64_t budget) {
  for (U128 c = 1; c < 20; ++c) {
    U128 y = 2, x = 2, q = 1, g = 1, ys = 2;
    uint64_t steps = 0;
    for (uint64_t r = 1; g == 1 && steps < budget; r *= 2) {
      x = y;
      for (uint64_t i = 0; i < r; ++i) y = (MulMod(y, y, n) + c) % n;
      for (uint64_t k = 0; k < r && g == 1; k += 64) {
        ys = y;
        for (uint64_t i = 0; i < std::min<uint64_t>(64, r - k); ++i) {
          y = (MulMod(y, y, n) + c) % n;
          q = MulMod(q, x > y ? x - y : y - x, n);
        }
        g = Gcd128(q, n);
        steps += 64;
      }
    }
    if (g == n) {
      do {
        ys = (MulMod(ys, ys, n) + c) % n;
        g = Gcd128(x > ys ? x - ys : ys - x, n);
      } while (g == 1);
    }
    if (g != 1 && g != n) return g;
    if (steps >= budget) return std::nullopt;
  }
  return std::nullopt;
}

// The primes of n with repetition; false when a part could not be split.
bool Factor(U128 n, std::vector<U128>& primes) {
  for (uint64_t p = 2; p < (1u << 16) && U128{p} * p <= n; p += (p == 2 ? 1 : 2)) {
    // In 64 bits where n fits: a tenth of the time of a 128-bit division.
    if (n < kTwo64) {
      uint64_t small = static_cast<uint64_t>(n);
      for (; p < (1u << 16) && p * p <= small; p += (p == 2 ? 1 : 2)) {
        while (small % p == 0) {
          primes.push_back(p);
          small /= p;
        }
      }
      n = small;
      break;
    }
    while (n % p == 0) {
      primes.push_back(p);
      n /= p;
    }
  }
  if (n == 1) return true;
  if (IsPrime(n)) {
    primes.push_back(n);
    return true;
  }
  // The rho finds a factor near 2^k in about 2^(k/2) steps: below 2^64 the smallest factor is
  // under 2^32, found in 2^16 or so of 2^18 allowed; above it (where each step doubles its way
  // through a 128-bit product) 2^14 steps find factors to about 2^28, and a part with none that
  // small is left unsplit.
  const std::optional<U128> f = PollardBrent(n, n < kTwo64 ? uint64_t{1} << 18 : uint64_t{1} << 14);
  if (!f) return false;
  return Factor(*f, primes) && Factor(n / *f, primes);
}

// The divisors of the product of primes in (low, high], at most limit of them.
void Divisors(const std::vector<U128>& primes, size_t next, U128 d, U128 low, U128 high, size_t limit,
              std::vector<uint64_t>& out, bool& bTruncated) {
  if (d > high) return;
  if (next == primes.size()) {
    if (d > low) {
      if (out.size() == limit)
        bTruncated = true;
      else
        out.push_back(static_cast<uint64_t>(d));
    }
    return;
  }
  size_t end = next;
  while (end < primes.size() && primes[end] == primes[next]) ++end;
  for (size_t k = next; k <= end && d <= high; ++k) {
    Divisors(primes, end, d, low, high, limit, out, bTruncated);
    if (k < end) {
      if (d > high / primes[next]) break;
      d *= primes[next];
    }
  }
}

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
          std::vector<U128> primes;
          if (!Factor(g, primes)) {
            result.bTruncated = true;
            continue;
          }
          std::sort(primes.begin(), primes.end());
          std::vector<uint64_t> moduli;
          bool bTruncated = false;
          Divisors(primes, 0, 1, std::max<uint64_t>(maxValue, 1), mask, options.maxModuli, moduli, bTruncated);
          result.bTruncated |= bTruncated;
          std::sort(moduli.begin(), moduli.end());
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
