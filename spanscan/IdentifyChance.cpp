// The span counts, the sums' walk, the Poisson tails and the evidence of identify's candidates.
#include "IdentifyChance.h"

#include <algorithm>
#include <limits>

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
  return std::min(0.0, -lambda + c * std::log(lambda) - std::lgamma(c + 1) + std::log(sum));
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
  // Levels more than 8 spreads above lo are met past it; those more than 8 below, before it. Where more than 8 levels
  // lie between, they are so dense that a sharp edge at lo counts them as well.
  const double spread = Spread(*this, lo + 8 * Spread(*this, lo) + 1);
  const double nearLow = std::max(kLow, FirstK((lo - 8 * spread) * dMean, residue, m));
  const double nearHigh = std::min(kHigh, FirstK((lo + 8 * spread) * dMean, residue, m) - 1);
  double sum = 0;
  double bulkLow = nearHigh + 1;
  if (nearHigh - nearLow + 1 > 8) {
    bulkLow = std::max(kLow, FirstK(lo * dMean, residue, m));
  } else {
    for (double k = nearLow; k <= nearHigh; ++k) {
      const double length = (r + k * m) / dMean;
      sum += weight(length) * UpperTail((lo - length) / Spread(*this, length));
    }
  }
  bulkLow = std::max(bulkLow, kLow);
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
