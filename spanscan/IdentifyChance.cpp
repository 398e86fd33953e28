// The span counts, the sums' walk, the Poisson tails and the evidence of identify's candidates.
#include "IdentifyChance.h"

#include <algorithm>
#include <limits>
#include <numbers>

uint64_t SpanCount(uint64_t m, uint64_t element, uint64_t minLength) {
  // Lengths e*j for j = j0 .. q, where q = m / e: each has m - e*j + 1 starts.
  __extension__ typedef unsigned __int128 Count;
  const uint64_t e = std::max<uint64_t>(element, 1);
  const uint64_t q = m / e;
  const uint64_t j0 = std::max<uint64_t>(1, (minLength + e - 1) / e);
  if (j0 > q) return 0;
  const Count starts = Count{q - j0 + 1} * (Count{m} + 1);
  const Count lengths = Count{e} * ((Count{q} * (q + 1) - Count{j0 - 1} * j0) / 2);
  return static_cast<uint64_t>(starts - lengths);
}

namespace {

// log c!, on any thread (lgamma sets a global sign): summed up to 1024, Stirling's series past it (its next term is
// below 1e-18 there).
double LogFactorial(uint64_t count) {
  static const std::vector<double> kTable = [] {
    std::vector<double> table(1025, 0);
    for (size_t i = 2; i < table.size(); ++i) table[i] = table[i - 1] + std::log(static_cast<double>(i));
    return table;
  }();
  if (count < kTable.size()) return kTable[count];
  const double c = static_cast<double>(count);
  return c * std::log(c) - c + 0.5 * std::log(2 * std::numbers::pi * c) + 1 / (12 * c) - 1 / (360 * c * c * c) +
         1 / (1260 * c * c * c * c * c);
}

}  // namespace

double LogPoissonTail(uint64_t count, double lambda) {
  if (count == 0 || static_cast<double>(count) <= lambda) return 0;
  lambda = std::max(lambda, std::numeric_limits<double>::min());
  // P(X >= c) = e^-l l^c / c! * (1 + l / (c + 1) + l^2 / ((c + 1)(c + 2)) + ...); the terms fall once s passes
  // c - l, within a few sqrt(c) of it.
  const double c = static_cast<double>(count);
  double sum = 1, term = 1;
  for (double s = 1; term > sum * 1e-16; ++s) {
    term *= lambda / (c + s);
    sum += term;
  }
  return std::min(0.0, -lambda + c * std::log(lambda) - LogFactorial(count) + std::log(sum));
}

uint64_t SpanHypotheses::Spans(uint64_t minLength) const {
  minLength = std::max(minLength, qwMinLength);
  return SpanCount(qwWindows[0], qwElement, minLength) + SpanCount(qwWindows[1], qwElement, minLength);
}

double SpanHypotheses::Expected(uint64_t minLength) const {
  return static_cast<double>(Spans(minLength)) * std::exp(dLogRate);
}

namespace {

// P(Z > z) for a standard normal Z.
double UpperTail(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

// A walk's spread, in elements, when it has come length elements.
double Spread(const SumWalk& walk, double length) { return walk.dSd / walk.dMean * std::sqrt(std::max(length, 1.0)); }

// The least whole k with residue + k M >= level.
double FirstK(double level, uint64_t residue, double modulus) {
  return std::max(0.0, std::ceil((level - static_cast<double>(residue)) / modulus));
}

}  // namespace

template <class Weight>
double SumWalk::Levels(uint64_t residue, double lo, double hi, Weight&& weight) const {
  const double m = static_cast<double>(qwModulus), r = static_cast<double>(residue);
  // The empty sum's 0 is no level a span meets.
  const double kLow = residue == 0 ? 1 : 0;
  const double kHigh = std::floor((hi * dMean - r) / m);
  if (kHigh < kLow) return 0;
  // Levels more than 8 spreads above lo are met past it; those more than 8 below, before it; those between, each by
  // its share of the spread past lo.
  const double spread = Spread(*this, lo + 8 * Spread(*this, lo) + 1);
  const double nearLow = std::max(kLow, FirstK((lo - 8 * spread) * dMean, residue, m));
  const double nearHigh = std::min(kHigh, FirstK((lo + 8 * spread) * dMean, residue, m) - 1);
  if (nearHigh - nearLow + 1 > 8) {
    // Levels this dense are a density, 1 / M a unit of sum: a share of one is met within lengths where no whole
    // one falls.
    const double low = lo * dMean, high = hi * dMean;
    return high <= low ? 0 : (high - low) / m * weight((low + high) / 2 / dMean);
  }
  double sum = 0;
  for (double k = nearLow; k <= nearHigh; ++k) {
    const double length = (r + k * m) / dMean;
    sum += weight(length) * UpperTail((lo - length) / Spread(*this, length));
  }
  const double bulkLow = std::max(nearHigh + 1, kLow);
  if (bulkLow > kHigh) return sum;
  // The weights are linear in the length (or constant): their sum is the count times the mean level's.
  const double count = kHigh - bulkLow + 1;
  return sum + count * weight((r + (bulkLow + kHigh) / 2 * m) / dMean);
}

// The least number of elements of a span at least minLength bytes long: two at least.
double LeastElements(const SumWalk& walk, uint64_t minLength) {
  return static_cast<double>(std::max<uint64_t>(2, (minLength + walk.qwElement - 1) / walk.qwElement));
}

double SumWalk::Fixed(uint64_t residue, uint64_t window, uint64_t minLength) const {
  const double e = static_cast<double>(qwElement), w = static_cast<double>(window);
  // A level met at length l elements is met by the starts with that many after them: w + 1 - e l of them.
  const auto starts = [&](double length) { return std::max(0.0, w + 1 - e * length); };
  return Levels(residue, LeastElements(*this, minLength) - 0.5, (w + 1) / e, starts) / dMean * dOther;
}

double SumWalk::EndingAt(uint64_t residue, uint64_t elements, uint64_t minLength) const {
  const double least = LeastElements(*this, minLength);
  const double available = static_cast<double>(elements);
  if (available < least) return 0;
  return Levels(residue, least - 0.5, available + 0.5, [](double) { return 1.0; }) / dMean * dOther;
}

std::vector<uint64_t> ThresholdLengths(std::span<const uint64_t> longest) {
  std::vector<uint64_t> lengths;
  for (size_t k = 1; k <= longest.size(); k *= 2) lengths.push_back(longest[k - 1]);
  lengths.push_back(1);
  return lengths;
}

double LogChance(uint64_t matches, std::span<const uint64_t> longest, std::span<const double> expected) {
  if (matches == 0) return 0;
  double best = 0;
  size_t threshold = 0;
  for (size_t k = 1; k <= longest.size() && threshold + 1 < expected.size(); k *= 2, ++threshold) {
    // Ties count too: every kept match at least as long.
    size_t count = k;
    while (count < longest.size() && longest[count] >= longest[k - 1]) ++count;
    best = std::min(best, LogPoissonTail(count, expected[threshold]));
  }
  best = std::min(best, LogPoissonTail(matches, expected.back()));
  return std::min(0.0, best + std::log(static_cast<double>(expected.size())));
}

double LogExpectedFalse(double logChance, std::span<const double> expected) {
  // Summed as exponents over their largest: the chances may lie far below a double's range.
  std::vector<double> logs;
  logs.reserve(expected.size());
  for (const double lambda : expected) {
    const double anyMatch = lambda > 0 ? std::log(-std::expm1(-lambda)) : -std::numeric_limits<double>::infinity();
    logs.push_back(std::min(logChance, anyMatch));
  }
  const double top =
      logs.empty() ? -std::numeric_limits<double>::infinity() : *std::max_element(logs.begin(), logs.end());
  if (!std::isfinite(top)) return top;
  double sum = 0;
  for (const double l : logs) sum += std::exp(l - top);
  return top + std::log(sum);
}

uint64_t ElementSums::Largest() const {
  uint64_t largest = 0;
  for (const std::vector<uint64_t>& sums : m_sums) largest = std::max(largest, sums.back());
  return largest;
}

namespace {

// The least elements of a span at least minLength bytes long: two at least, as every sum's span.
uint64_t ElementsOf(uint64_t minLength, uint64_t element) {
  return std::max<uint64_t>(2, (minLength + element - 1) / element);
}

}  // namespace

std::vector<double> ElementSums::Fixed(uint64_t residue, uint64_t modulus, uint64_t first, uint64_t end,
                                       std::span<const uint64_t> minLengths) const {
  std::vector<double> expected(minLengths.size());
  const uint64_t e = m_qwElement;
  for (uint64_t a = first; a + e <= end; ++a) {
    const std::vector<uint64_t>& sums = m_sums[a % e];
    const size_t s = static_cast<size_t>(a / e);
    const size_t last = s + static_cast<size_t>((end - a) / e);
    const uint64_t base = sums[s];
    for (uint64_t level = residue == 0 ? modulus : residue; level <= sums[last] - base; level += modulus) {
      // The first span from a whose sum reaches the level, and the element that brings it there.
      const size_t v =
          static_cast<size_t>(std::lower_bound(sums.begin() + static_cast<ptrdiff_t>(s) + 1,
                                               sums.begin() + static_cast<ptrdiff_t>(last) + 1, base + level) -
                              sums.begin());
      const double chance = 1 / static_cast<double>(sums[v] - sums[v - 1]);
      for (size_t i = 0; i < minLengths.size(); ++i) {
        if (v - s >= ElementsOf(minLengths[i], e)) expected[i] += chance;
      }
      if (modulus > sums[last] - base - level) break;
    }
  }
  return expected;
}

void ElementSums::StoredAfter(std::span<const uint64_t> residues, uint64_t modulus, uint64_t last,
                              std::span<const uint64_t> minLengths, std::span<double> expected) const {
  const uint64_t e = m_qwElement;
  if (last + 1 < e || residues.empty()) return;
  const uint64_t lastElement = last + 1 - e;
  const std::vector<uint64_t>& sums = m_sums[lastElement % e];
  const size_t t = static_cast<size_t>(lastElement / e) + 1;
  const uint64_t top = sums[t];
  // The stored values at most y, as residues.
  const auto atMost = [&](uint64_t y) {
    return static_cast<double>(std::upper_bound(residues.begin(), residues.end(), y) - residues.begin());
  };
  for (size_t i = 0; i < minLengths.size(); ++i) {
    const size_t least = static_cast<size_t>(ElementsOf(minLengths[i], e));
    if (least > t) continue;
    // A span of least elements or more passes the levels above the sum of the last least - 1 elements.
    const uint64_t low = top - sums[t - (least - 1)];
    if (top == low) continue;
    double share = 0;
    for (uint64_t k = 0; k * modulus <= top && k < (uint64_t{1} << 20); ++k) {
      const uint64_t high = top - k * modulus;
      share += atMost(high) - (low >= k * modulus ? atMost(low - k * modulus) : 0);
    }
    const double density = static_cast<double>(t - (least - 1)) / static_cast<double>(top - low);
    expected[i] += share / static_cast<double>(residues.size()) * density;
  }
}
