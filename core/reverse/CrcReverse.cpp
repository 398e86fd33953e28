// A CRC's parameters from messages and their checksums.
//
// With the message M read as a polynomial (its first bit the highest power), the register a
// CRC of width W leaves after n bytes is u = init x^8n + M x^W mod P, and the checksum is
// R(u) + xorout, R reflecting W bits when refout (else nothing). Given refin (which fixes M) and
// refout, c = R(checksum) is affine in init and X = R(xorout):  c = init x^8n + M x^W + X mod P.
//
// The poly. Two samples of one length cancel init and X: P divides (M1 + M2) x^W + c1 + c2.
// Samples of three lengths n1 < n2 < n3 cancel X pairwise, S12 = init x^8n1 (1 + x^a) and
// S23 = init x^8n1 x^a (1 + x^b) modulo P with a = 8(n2 - n1), b = 8(n3 - n2), Sij the sum
// (Mi + Mj) x^W + ci + cj; crossing them cancels init: P divides S12 x^a (1 + x^b) + S23 (1 + x^a),
// a polynomial of degree 8(n3 + n2 - n1) + W (pairing the two closest lengths keeps it low). So
// each further sample of a length already given, and each further length after two, adds one
// polynomial that P divides, and P divides their GCD G. Where that is all (two samples of one
// length, three lengths), G is that one large polynomial and P any of its divisors of degree W:
// Gf2Factor.h finds them. With none (one sample, or two lengths) P is free.
//
// init and xorout. For each candidate P, each sample gives W linear equations over GF(2) in the
// 2W bits of init and X (x^8n mod P times init, plus X, is c minus the CRC of M from zero), solved
// by elimination; whatever stays free is reported as directions (samples of one length never
// separate init from X; a poly with the factor x + 1 never separates part of them).
//
// The register. Widths up to 64 work on 64-bit words and ModelCrc, wider ones (to 128) on 128-bit
// words and WideCrc: one template, so the narrow path pays nothing for the wide one.
//
// The work. Each width and reflection is one task, run on as many threads as the process has
// CPUs; the results are joined in their order, so any number of threads gives the same answer.
// Three samples of one length cost one GCD of their differences a task; three lengths cost the
// divisors of one polynomial (W squarings and W/2 products modulo it, then a GCD).
//
// The arithmetic: our own (Gf2Poly.h) or a library. Measured on this machine (shared, medians of
// five, bench/ReverseBench.cpp), NTL 11.5.1 from Debian (GF2X, on Debian's gf2x 1.3, which is built
// for any x86-64, without PCLMULQDQ) against ours with VPCLMULQDQ:
//   bits of each polynomial       GCD, ours   GCD, NTL    product, ours   product, NTL
//   37,632 (301 / 1,001 / 4,003)   5.1 ms      8.4 ms      0.071 ms        0.63 ms
//   524,288 (64 KiB)               92 ms       482 ms      5.0 ms          16 ms
//   8,388,608 (1 MiB)              1.60 s      8.8 s       351 ms          1,156 ms
// Ours is kept: faster at every size, and the same code in the mingw-w64 and WebAssembly builds,
// which have no NTL (there the portable base case serves, about twenty times slower a product).
#include "reverse/CrcReverse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <optional>

#include "BruteForce.h"
#include "RunTasks.h"
#include "model/CrcCatalogue.h"
#include "model/ModelCrc.h"
#include "model/WideCrc.h"
#include "reverse/Gf2Factor.h"
#include "reverse/Gf2Poly.h"

namespace reverse {
namespace {

// What differs between the registers of 64 and of 128 bits.
template <class Value>
struct Register;
template <>
struct Register<uint64_t> {
  using Crc = model::ModelCrc;
  static uint64_t Reflect(uint64_t v, int bits) { return model::Reflect(v, bits); }
  static std::span<const model::CrcParameters> Catalogue() { return model::CrcCatalogue(); }
};
template <>
struct Register<model::Wide> {
  using Crc = model::WideCrc;
  static model::Wide Reflect(model::Wide v, int bits) { return model::ReflectWide(v, bits); }
  static std::span<const model::WideCrcParameters> Catalogue() { return model::WideCrcCatalogue(); }
};

template <class Value>
constexpr int kBits = 8 * int{sizeof(Value)};

// One equation over the bits of X (columns 0..B-1) and init (B..2B-1), B the register's bits, and
// its right side.
template <class Value>
struct Row {
  std::array<uint64_t, 2 * sizeof(Value) / 8> w{};
  bool sum = false;
  bool Bit(int col) const { return (w[static_cast<size_t>(col / 64)] >> (col % 64)) & 1; }
  void Set(int col) { w[static_cast<size_t>(col / 64)] |= uint64_t{1} << (col % 64); }
  bool Empty() const {
    return std::all_of(w.begin(), w.end(), [](uint64_t x) { return x == 0; });
  }
  void Add(const Row& o) {
    for (size_t i = 0; i < w.size(); ++i) w[i] ^= o.w[i];
    sum ^= o.sum;
  }
};

template <class Value>
Value MaskOf(int width) {
  return width == kBits<Value> ? ~Value{0} : (Value{1} << width) - 1;
}

template <class Value>
Gf2Poly PolyOf(Value v) {
  Gf2Poly poly = FromWord(static_cast<uint64_t>(v));
  if constexpr (sizeof(Value) > 8) {
    poly.resize(2);
    poly[1] = static_cast<uint64_t>(v >> 64);
    Trim(poly);
  }
  return poly;
}

// The message as a polynomial of degree below 8n: byte p at x^(8(n - 1 - p)), bit 7 the highest
// power (refin: bit 0).
Gf2Poly MessagePoly(const SampleView& view, bool refin) {
  const size_t n = view.Size();
  Gf2Poly poly((n + 7) / 8);
  for (size_t p = 0; p < n; ++p) {
    uint8_t b = p < view.head.size() ? view.head[p] : view.tail[p - view.head.size()];
    if (refin) b = static_cast<uint8_t>(model::Reflect(b, 8));
    const size_t q = n - 1 - p;
    poly[q / 8] |= uint64_t{b} << (8 * (q % 8));
  }
  Trim(poly);
  return poly;
}

// Arithmetic modulo P = x^W + poly on registers.
template <class Value>
struct SmallField {
  int width;
  Value poly;
  Value MulX(Value a) const {
    const bool out = (a >> (width - 1)) & 1;
    a = (a << 1) & MaskOf<Value>(width);
    return out ? a ^ poly : a;
  }
  Value Mul(Value a, Value b) const {
    Value r = 0;
    for (int i = width - 1; i >= 0; --i) {
      r = MulX(r);
      if ((b >> i) & 1) r ^= a;
    }
    return r;
  }
  Value XPow(uint64_t e) const {
    Value r = 1, base = MulX(1);
    for (; e != 0; e >>= 1) {
      if (e & 1) r = Mul(r, base);
      base = Mul(base, base);
    }
    return r;
  }
};

// The dimensions of init that no length separates from X: deg gcd(P, x^8 + 1).
template <class Value>
int InherentFree(int width, Value poly) {
  Gf2Poly p = PolyOf(poly);
  AddShifted(p, Monomial(static_cast<uint64_t>(width)), 0);
  Trim(p);
  return static_cast<int>(Degree(Gcd(p, Gf2Poly{0x101})));
}

template <class Crc>
auto Checksum(const Crc& crc, const SampleView& view) {
  auto reg = crc.Update(crc.Initial(), view.head.data(), view.head.size());
  reg = crc.Update(reg, view.tail.data(), view.tail.size());
  return crc.Value(reg);
}

template <class Value>
bool FitsAll(const model::BasicCrcParameters<Value>& params, std::span<const SampleView> messages) {
  const typename Register<Value>::Crc crc(params);
  return std::all_of(messages.begin(), messages.end(),
                     [&](const SampleView& m) { return Checksum(crc, m) == static_cast<Value>(m.Value()); });
}

// The init and xorout of poly that fit every message, with the directions left free; nothing
// when none fits.
template <class Value>
std::optional<BasicCrcCandidate<Value>> SolveInitXorout(int width, Value poly, bool refin, bool refout,
                                                        std::span<const SampleView> messages) {
  using Params = model::BasicCrcParameters<Value>;
  constexpr int kB = kBits<Value>;
  const auto reflect = [&](Value x) { return refout ? Register<Value>::Reflect(x, width) : x; };
  const SmallField<Value> field{width, poly};
  const typename Register<Value>::Crc fromZero(Params{"", width, poly, 0, refin, false, 0, 0});
  // Reduced rows by pivot column (the lowest bit): X's columns come first, so init's bits are
  // the ones left free where the two cannot be told apart.
  std::array<Row<Value>, 2 * kB> basis{};
  std::array<bool, 2 * kB> has{};
  std::map<size_t, Value> powers;
  for (const SampleView& m : messages) {
    const size_t n = m.Size();
    if (!powers.count(n)) powers[n] = field.XPow(8 * static_cast<uint64_t>(n));
    const Value c = reflect(static_cast<Value>(m.Value())) ^ Checksum(fromZero, m);
    // Column k of init's matrix: x^k x^8n mod P.
    std::array<Value, kB> columns;
    columns[0] = powers[n];
    for (int k = 1; k < width; ++k) columns[k] = field.MulX(columns[k - 1]);
    for (int j = 0; j < width; ++j) {
      Row<Value> row;
      row.Set(j);
      for (int k = 0; k < width; ++k)
        if ((columns[k] >> j) & 1) row.Set(kB + k);
      row.sum = (c >> j) & 1;
      for (int col = 0; col < 2 * kB && !row.Empty(); ++col) {
        if (!row.Bit(col)) continue;
        if (!has[col]) {
          basis[col] = row;
          has[col] = true;
          row = Row<Value>{};
        } else {
          row.Add(basis[col]);
        }
      }
      if (row.sum) return std::nullopt;
    }
  }
  // Full reduction, then the solution with every free column zero.
  for (int col = 2 * kB - 1; col >= 0; --col) {
    if (!has[col]) continue;
    for (int other = 0; other < col; ++other)
      if (has[other] && basis[other].Bit(col)) basis[other].Add(basis[col]);
  }
  // The X and init a set of columns gives.
  const auto split = [&](auto&& bitOf, Value& x, Value& init) {
    for (int col = 0; col < 2 * kB; ++col) {
      if (!has[col] || !bitOf(basis[col])) continue;
      if (col < kB)
        x |= Value{1} << col;
      else
        init |= Value{1} << (col - kB);
    }
  };
  BasicCrcCandidate<Value> candidate;
  Params& params = candidate.params;
  params.width = width;
  params.poly = poly;
  params.refin = refin;
  params.refout = refout;
  Value x = 0, init = 0;
  split([](const Row<Value>& row) { return row.sum; }, x, init);
  params.init = init;
  params.xorout = reflect(x);
  for (int freeCol = kB; freeCol < kB + width; ++freeCol) {
    if (has[freeCol]) continue;
    Value dx = 0, dinit = Value{1} << (freeCol - kB);
    split([&](const Row<Value>& row) { return row.Bit(freeCol); }, dx, dinit);
    candidate.freeDirections.push_back({dinit, reflect(dx)});
  }
  candidate.nInherent = std::min(InherentFree(width, poly), static_cast<int>(candidate.freeDirections.size()));
  for (const Params& known : Register<Value>::Catalogue()) {
    if (known.width != width || known.poly != poly || known.refin != refin || known.refout != refout) continue;
    if (FitsAll(known, messages)) candidate.catalogue.push_back(&known);
  }
  if (!candidate.catalogue.empty()) {
    params.name = candidate.catalogue[0]->name;
    params.init = candidate.catalogue[0]->init;
    params.xorout = candidate.catalogue[0]->xorout;
  }
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const typename Register<Value>::Crc crc(params);
  params.check = crc.Value(crc.Update(crc.Initial(), check, sizeof check));
  return candidate;
}

// (Mi + Mj) x^W + ci + cj.
template <class Value>
Gf2Poly PairSum(const Gf2Poly& mi, const Gf2Poly& mj, Value ci, Value cj, int width) {
  Gf2Poly sum = mi;
  AddTo(sum, mj);
  sum = ShiftUp(sum, static_cast<uint64_t>(width));
  AddTo(sum, PolyOf(ci ^ cj));
  return sum;
}

// The polynomials P divides, for one width and reflection: c the reflected checksums.
template <class Value>
std::vector<Gf2Poly> Constraints(std::span<const SampleView> messages, std::span<const Gf2Poly> polys,
                                 std::span<const Value> c, int width) {
  std::map<size_t, std::vector<size_t>> byLength;
  for (size_t i = 0; i < messages.size(); ++i) byLength[messages[i].Size()].push_back(i);
  std::vector<Gf2Poly> constraints;
  std::vector<size_t> firsts;
  for (const auto& [length, group] : byLength) {
    firsts.push_back(group[0]);
    for (size_t k = 1; k < group.size(); ++k) {
      Gf2Poly d = PairSum<Value>(polys[group[0]], polys[group[k]], c[group[0]], c[group[k]], width);
      if (!d.empty()) constraints.push_back(std::move(d));
    }
  }
  for (size_t t = 0; t + 2 < firsts.size(); ++t) {
    const size_t i1 = firsts[t], i2 = firsts[t + 1], i3 = firsts[t + 2];
    const uint64_t a = 8 * (messages[i2].Size() - messages[i1].Size());
    const uint64_t b = 8 * (messages[i3].Size() - messages[i2].Size());
    const Gf2Poly s12 = PairSum<Value>(polys[i1], polys[i2], c[i1], c[i2], width);
    const Gf2Poly s23 = PairSum<Value>(polys[i2], polys[i3], c[i2], c[i3], width);
    Gf2Poly e = ShiftUp(s12, a);
    AddShifted(e, s12, a + b);
    AddTo(e, s23);
    AddShifted(e, s23, a);
    if (!e.empty()) constraints.push_back(std::move(e));
  }
  return constraints;
}

// The messages as a checksum of valueBytes bytes sees them, and their polynomials for each refin.
struct Group {
  std::vector<SampleView> messages;  // empty when a stored value does not fit
  std::array<std::vector<Gf2Poly>, 2> polys;
};

struct Task {
  int width;
  bool refin, refout;
  const Group* group;
};

struct TaskResult {
  std::vector<CrcCandidate> candidates;
  std::vector<WideCrcCandidate> wideCandidates;
  bool bPolyFree = false, bTruncated = false;

  std::vector<CrcCandidate>& CandidatesOf(uint64_t) { return candidates; }
  std::vector<WideCrcCandidate>& CandidatesOf(model::Wide) { return wideCandidates; }
};

template <class Value>
void RunTask(const Task& task, const CrcReverseOptions& options, TaskResult& out) {
  const int width = task.width;
  const std::vector<SampleView>& messages = task.group->messages;
  std::vector<Value> c;
  for (const SampleView& m : messages) {
    const auto value = static_cast<Value>(m.Value());
    c.push_back(task.refout ? Register<Value>::Reflect(value, width) : value);
  }
  std::vector<Gf2Poly> constraints = Constraints<Value>(messages, task.group->polys[task.refin], c, width);
  if (constraints.empty()) {
    out.bPolyFree = true;
    return;
  }
  std::sort(constraints.begin(), constraints.end(),
            [](const Gf2Poly& x, const Gf2Poly& y) { return Degree(x) < Degree(y); });
  Gf2Poly g = std::move(constraints[0]);
  for (size_t k = 1; k < constraints.size() && Degree(g) >= width; ++k) g = Gcd(std::move(g), constraints[k]);
  if (Degree(g) < width) return;
  for (const Value poly : DivisorsOfDegree<Value>(g, width, options.maxPolys, out.bTruncated)) {
    if (options.bOddPolysOnly && (poly & 1) == 0) continue;
    std::optional<BasicCrcCandidate<Value>> candidate =
        SolveInitXorout<Value>(width, poly, task.refin, task.refout, messages);
    if (candidate) out.CandidatesOf(Value{}).push_back(std::move(*candidate));
  }
}

constexpr int kWidthsPastValue = 16;

int BitWidth(model::Wide value) {
  const auto high = static_cast<uint64_t>(value >> 64);
  return high != 0 ? 64 + static_cast<int>(std::bit_width(high))
                   : static_cast<int>(std::bit_width(static_cast<uint64_t>(value)));
}

}  // namespace

CrcReverseResult ReverseCrc(std::span<const Sample> samples, const CrcReverseOptions& options) {
  CrcReverseResult result;
  if (samples.empty()) {
    result.bPolyFree = true;
    result.nextSample = kSameLength;
    return result;
  }
  const int firstWidth = options.width != 0 ? options.width : 1;
  const int lastWidth = options.width != 0 ? options.width : 128;
  std::array<Group, 16> groups;  // by valueBytes - 1
  std::vector<Task> tasks;
  size_t nLengths = 0;
  for (int width = firstWidth; width <= lastWidth; ++width) {
    const int valueBytes = (width + 7) / 8;
    Group& group = groups[static_cast<size_t>(valueBytes - 1)];
    if (group.messages.empty()) {
      for (const Sample& sample : samples) {
        const std::optional<SampleView> view = ViewSample(sample, valueBytes);
        if (!view) break;
        group.messages.push_back(*view);
      }
      if (group.messages.size() != samples.size()) {
        group.messages.clear();
        continue;
      }
      for (const bool refin : {false, true})
        for (const SampleView& m : group.messages) group.polys[refin].push_back(MessagePoly(m, refin));
    }
    const std::vector<SampleView>& messages = group.messages;
    if (messages.empty() || std::any_of(messages.begin(), messages.end(),
                                        [&](const SampleView& m) { return m.Value() > MaskOf<model::Wide>(width); }))
      continue;
    // Past 64 bits, with no width asked for, only widths up to 16 past the widest value: a W-bit CRC gives n values
    // that all fit in L bits with chance 2^(-n(W - L)), and each such width costs a factorisation of the samples'
    // polynomial (trying every width to 128 made three CRC-32 samples take 0.90 s instead of 0.22 s).
    if (options.width == 0 && width > 64) {
      int widest = 0;
      for (const SampleView& m : messages) widest = std::max(widest, BitWidth(m.Value()));
      if (width > widest + kWidthsPastValue) continue;
    }
    std::vector<size_t> lengths;
    for (const SampleView& m : messages) lengths.push_back(m.Size());
    std::sort(lengths.begin(), lengths.end());
    nLengths = std::max<size_t>(nLengths, std::unique(lengths.begin(), lengths.end()) - lengths.begin());
    for (const bool refin : {false, true})
      for (const bool refout : {false, true}) tasks.push_back({width, refin, refout, &group});
  }
  std::vector<TaskResult> results(tasks.size());
  RunTasks(tasks.size(), options.threads != 0 ? options.threads : UsableCpuCount(), [&](size_t i) {
    if (tasks[i].width <= 64)
      RunTask<uint64_t>(tasks[i], options, results[i]);
    else
      RunTask<model::Wide>(tasks[i], options, results[i]);
  });
  for (TaskResult& r : results) {
    result.bPolyFree |= r.bPolyFree;
    result.bTruncated |= r.bTruncated;
    for (CrcCandidate& candidate : r.candidates) result.candidates.push_back(std::move(candidate));
    for (WideCrcCandidate& candidate : r.wideCandidates) result.wideCandidates.push_back(std::move(candidate));
  }
  const uint32_t narrows = kSameLength | (nLengths >= 2 ? uint32_t{kNewLength} : 0u);
  if (result.bPolyFree || result.bTruncated || result.Count() > 1) result.nextSample |= narrows;
  const auto openInit = [](const auto& candidate) {
    return static_cast<int>(candidate.freeDirections.size()) > candidate.nInherent;
  };
  if (std::any_of(result.candidates.begin(), result.candidates.end(), openInit) ||
      std::any_of(result.wideCandidates.begin(), result.wideCandidates.end(), openInit))
    result.nextSample |= kNewLength;
  return result;
}

}  // namespace reverse
