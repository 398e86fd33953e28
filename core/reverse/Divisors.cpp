// Factoring numbers below 2^128: trial division to 2^16, then Miller and Rabin's test and Pollard
// and Brent's rho; the divisors in a range from the primes.
#include "reverse/Divisors.h"

#include <algorithm>
#include <optional>

namespace reverse {
namespace {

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

}  // namespace

U128 Gcd128(U128 a, U128 b) {
  while (b != 0) {
    const U128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

bool DivisorsBetween(U128 n, U128 low, U128 high, size_t limit, std::vector<uint64_t>& out) {
  out.clear();
  std::vector<U128> primes;
  if (!Factor(n, primes)) return false;
  std::sort(primes.begin(), primes.end());
  bool bTruncated = false;
  Divisors(primes, 0, 1, low, high, limit, out, bTruncated);
  std::sort(out.begin(), out.end());
  return !bTruncated;
}

}  // namespace reverse
