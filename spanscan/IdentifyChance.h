// How surprising a checksum's matches over a file are: the spans it tries, those that random data matches by
// chance, and the chance of matches at least as telling as those found.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Spans are the hypotheses: a check of b bits matches a span of random data with chance 2^-b, so a candidate that
// tries S spans expects S / 2^b matches by chance, about n^2 / 2^(b+1) over n bytes. What tells a real checksum
// from chance is matches beyond that expectation, and above all long ones: S(L), the spans at least L long, shrinks
// to 1 for the whole file, so one match over nearly all of it is rarer by chance than a crowd of short ones.
//
// The evidence is the most surprising of a few thresholds: the k longest matches for k = 1, 2, 4 ... 64 against
// the matches chance gives at least as long as the k-th (Poisson), and all matches against all chance gives. Under
// chance the matches' lengths, counted in expected matches from the longest down, form a unit Poisson process, so
// each threshold's tail is uniform; the least of T of them is corrected by T (a simulation of that process puts the
// true factor at 1.0, 2.0, 3.0, 4.8 and 6.9 for 1, 2, 4, 16 and 64 matches: T, slightly conservative).

// The spans of whole elements of element bytes inside m bytes that are at least minLength bytes long (any start,
// a length that is a multiple of element).
uint64_t SpanCount(uint64_t m, uint64_t element, uint64_t minLength = 1);

// log P(X >= count) for X Poisson with mean lambda; 0 where count <= lambda (no evidence: the chance is about a
// half or more).
double LogPoissonTail(uint64_t count, double lambda);

// Where a candidate's spans lie in one file, for a check whose values random data hits uniformly: up to two
// windows of whole elements, and log of the chance that one span matches.
struct SpanHypotheses {
  uint64_t qwWindows[2] = {0, 0};  // the windows' lengths in bytes
  uint64_t qwElement = 1;
  double dLogRate = 0;       // log 2^-bits
  uint64_t qwMinLength = 1;  // the shortest span tried

  // The spans at least minLength long, in both windows.
  uint64_t Spans(uint64_t minLength = 1) const;
  // The matches random data gives by chance among those spans.
  double Expected(uint64_t minLength = 1) const;
};

// A sum's values are no uniform hash of short spans: the bytes of a span of L bytes sum to about 127 L, so a fixed
// target of a 32-bit byte sum is met by about one start in 127, not one span in 2^32. As a span grows, each element
// adds about mean to its sum, which thus passes each level T + kM whose residue is the target (M the modulus); by
// the renewal theorem a walk with steps of that mean is on a given level 1 / mean times on average, at about
// level / mean elements give or take sd sqrt(level / mean) / mean (the walk's spread). So chance gives 1 / mean
// matches for each level a span can reach, at about that length: dense levels (a sum that wraps within a few
// elements) give back S / M, and a sum that never wraps gives about one match a mean's worth of starts. other is
// the chance that the rest of the value matches too (Fletcher's second sum). Spans hold two elements at least.
struct SumWalk {
  double dMean = 1;  // an element's mean residue (above 0)
  double dSd = 0;    // and its standard deviation
  uint64_t qwModulus = 0;
  uint64_t qwElement = 1;
  double dOther = 1;

  // The chance matches at least minLength bytes long of the target residue over a window of bytes.
  double Fixed(uint64_t residue, uint64_t window, uint64_t minLength) const;
  // The chance matches at least minLength bytes long that end at one place, with the target residue and elements
  // whole elements before them.
  double EndingAt(uint64_t residue, uint64_t elements, uint64_t minLength) const;

 private:
  // The levels of the residue met at lengths from lo elements (a walk's spread around it) to hi (sharp); each
  // weighted by weight(its mean length).
  template <class Weight>
  double Levels(uint64_t residue, double lo, double hi, Weight&& weight) const;
};

// The chance matches at least each of minLengths long of a sum whose value is stored after each span: the spans of
// a window of bytes, each end b (0-based, its last byte) with the residue residueAfter(b) gives (nothing: no value
// of the sum lies there).
template <class ResidueAfter>
std::vector<double> StoredAfterExpected(const SumWalk& walk, uint64_t window, std::span<const uint64_t> minLengths,
                                        ResidueAfter&& residueAfter) {
  std::vector<double> expected(minLengths.size());
  for (uint64_t b = walk.qwElement - 1; b < window; ++b) {
    const std::optional<uint64_t> residue = residueAfter(b);
    if (!residue) continue;
    for (size_t i = 0; i < minLengths.size(); ++i) {
      expected[i] += walk.EndingAt(*residue, (b + 1) / walk.qwElement, minLengths[i]);
    }
  }
  return expected;
}

// A walk averages over the file, but a sum's short spans follow the data where they lie: a header's small fields
// sum to small values within a few bytes, where a mean of 127 a byte says they cannot. Where a span reaches few
// levels (a sum that wraps a few times over the whole file at most), the file's own sums tell where each span from
// a start, or to an end, passes each level, and it lands on the level with chance one over the element that passes
// it (a crossing falls on a step as it is long, so this averages to 1 / mean as the walk says).
class ElementSums {
 public:
  // The sums of the file's elements of element bytes read by element(p) (whole elements, any start), for
  // elements below the modulus.
  template <class Element>
  ElementSums(std::span<const uint8_t> bytes, uint64_t element, Element&& elementAt) : m_qwElement(element) {
    m_sums.resize(element);
    for (uint64_t c = 0; c < element; ++c) {
      std::vector<uint64_t>& sums = m_sums[c];
      sums.push_back(0);
      for (uint64_t p = c; p + element <= bytes.size(); p += element)
        sums.push_back(sums.back() + elementAt(&bytes[p]));
    }
  }
  uint64_t Element() const { return m_qwElement; }
  // The greatest sum of a span: how many levels a span can pass.
  uint64_t Largest() const;

  // The chance matches at least each of minLengths bytes long of the target residue among the spans in the bytes
  // [first, end).
  std::vector<double> Fixed(uint64_t residue, uint64_t modulus, uint64_t first, uint64_t end,
                            std::span<const uint64_t> minLengths) const;
  // The chance matches at least each of minLengths bytes long, added to expected, of the spans ending at last
  // (0-based, their last byte) against a value stored after them. That value is taken as any of the file's stored
  // values (their residues, sorted), not the one there: chance puts there what the file holds elsewhere, and a
  // checksum stored there is what lands within reach. Its share of the levels the spans pass, times the spans'
  // elements per unit of sum.
  void StoredAfter(std::span<const uint64_t> residues, uint64_t modulus, uint64_t last,
                   std::span<const uint64_t> minLengths, std::span<double> expected) const;

 private:
  uint64_t m_qwElement;
  std::vector<std::vector<uint64_t>> m_sums;  // per start mod element: the sums of its first j elements
};

// The longest matches kept for the evidence.
inline constexpr size_t kKeptSpans = 64;

// The lengths the evidence compares with chance: the k-th of longest (longest first) for k = 1, 2, 4 ..., then 1
// for all matches.
std::vector<uint64_t> ThresholdLengths(std::span<const uint64_t> longest);

// log of the chance that random data gives matches at least as telling as matches in all, the longest of them with
// these lengths (longest first, at most kKeptSpans), where chance gives expected[i] matches at least
// ThresholdLengths(longest)[i] long: at most 0.
double LogChance(uint64_t matches, std::span<const uint64_t> longest, std::span<const double> expected);

// log of how many of the candidates tried (each given by the matches it expects by chance) would look at least as
// telling by chance as one whose log chance is logChance: a candidate reaches it with at most the smaller of that
// chance and its chance of any match at all.
double LogExpectedFalse(double logChance, std::span<const double> expected);
