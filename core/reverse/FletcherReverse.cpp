// A Fletcher sum's parameters from messages and their checksums.
//
// Read a message's words one way (size, byte order, signedness): n of them, their plain sum
// S = sum d_i and their sum of sums T = sum (n - i) d_i are fixed numbers. A width and swap read
// each value as the halves a (the plain sum's) and b, and Fletcher.h's definition makes both
// affine in the unknowns modulo M:
//   a = cA + S and b = cB + n initA + T, with cA = initA + addout's A half, cB = initB + addout's B half.
// So cA = a - S must be the same for every sample, and (n_i - n_1) initA = (b_i - T_i) - (b_1 - T_1)
// mod M for each sample i: linear congruences whose solutions are one residue modulo M / D, with
// D = gcd(M, every n_i - n_1); cB then follows from any sample.
//
// What samples leave open. initB and addout's B half are one number, given as initB. initA and
// addout's A half are told apart only through B: samples of one length (D = M) leave initA free,
// lengths whose differences share a factor with M leave it modulo M / D; of those, the one with
// addout's A half 0 is given where there is one. Two samples of different lengths fit any initA
// and cB, so for a given modulus they check only A.
//
// The modulus. 2^h and 2^h - 1 (h = width / 2), and the largest primes below 2^8, 2^16 and 2^32
// (Adler-32's kind), each checked against every sample; and the divisors of the GCD g of the
// differences of a - S between samples (exact: S < n 2^64 fits in 128 bits) that lie above every
// half value and at most 2^h, each then checked against B. From two samples g is one difference,
// any of whose divisors fits, so other moduli are sought from three samples on; where a - S is
// the same for every sample (its sums never reached M) g says nothing.
//
// The work: one pass over the messages for each word size, order and signedness (the block sums
// of Fletcher's own kernel, combined modulo each M), then a few operations a sample for each
// width, swap and modulus: three samples of 301 / 1,001 / 4,003 bytes take well under 1 ms.
#include "reverse/FletcherReverse.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>

#include "model/FletcherKernels.h"
#include "model/Residues.h"
#include "reverse/Divisors.h"

namespace reverse {
namespace {

using model::FletcherParameters;
using model::Residues;
using model::WordOptions;
using model::fletcher::BlockSums;

// One message's words read one way: how many, their exact sum, and the block sums that give
// their sum of sums modulo any M.
struct WordSums {
  uint64_t n = 0;
  S128 s = 0;
  std::vector<std::pair<BlockSums, uint64_t>> blocks;  // each with its words
};

// A last partial word is read with zeros to its end, as spanscan's --pad reads it.
WordSums SumWords(std::span<const uint8_t> bytes, const WordOptions& words) {
  WordSums out;
  const auto k = static_cast<size_t>(words.bytes);
  const uint8_t* p = bytes.data();
  U128 s = 0;
  const auto add = [&](const uint8_t* at, size_t m) {
    const BlockSums b = model::fletcher::BlockSumsPortable(at, m, words.bytes, words.bInBigEndian, words.bSigned);
    s += U128{b.s} + (U128{b.sHigh} << 32);
    out.blocks.push_back({b, m});
    out.n += m;
  };
  for (size_t left = bytes.size() / k; left != 0;) {
    const size_t m = std::min(left, model::fletcher::MaxBlockWords(words.bytes));
    add(p, m);
    p += m * k;
    left -= m;
  }
  if (const size_t partial = bytes.size() % k; partial != 0) {
    uint8_t last[8] = {};
    std::memcpy(last, p, partial);
    add(last, 1);
  }
  // The kernel sums a signed word with its top bit flipped, d + 2^(bits - 1).
  out.s = static_cast<S128>(s);
  if (words.bSigned) out.s -= static_cast<S128>(U128{out.n} << (8 * k - 1));
  return out;
}

uint64_t Mod(S128 x, uint64_t m) {
  const S128 r = x % static_cast<S128>(m);
  return static_cast<uint64_t>(r < 0 ? r + static_cast<S128>(m) : r);
}

// T modulo M: block X then block Y of m_Y words give T = T_X + m_Y S_X + T_Y.
uint64_t SumOfSums(const WordSums& sums, const WordOptions& words, const Residues& mod) {
  const uint64_t high = mod.Reduce(uint64_t{1} << 32);
  uint64_t s = 0, t = 0;
  for (const auto& [b, m] : sums.blocks) {
    const uint64_t bs = mod.Add(mod.Reduce(b.s), mod.Mul(high, mod.Reduce(b.sHigh)));
    const uint64_t bt = mod.Add(mod.Reduce(b.w), mod.Mul(high, mod.Reduce(b.wHigh)));
    t = mod.Add(mod.Add(t, mod.Mul(mod.Reduce(m), s)), bt);
    s = mod.Add(s, bs);
  }
  if (words.bSigned) {
    // Each word was summed 2^(bits - 1) high, n (n + 1) / 2 times in T.
    const uint64_t bias = mod.Reduce(uint64_t{1} << (8 * words.bytes - 1));
    const auto triangle = static_cast<uint64_t>((U128{sums.n} * (sums.n + 1) / 2) % mod.Modulus());
    t = mod.Sub(t, mod.Mul(bias, triangle));
  }
  return t;
}

// x^-1 modulo m for x coprime to m (m up to 2^32).
uint64_t InverseMod(uint64_t x, uint64_t m) {
  int64_t r0 = static_cast<int64_t>(m), r1 = static_cast<int64_t>(x % m), t0 = 0, t1 = 1;
  while (r1 != 0) {
    const int64_t q = r0 / r1;
    std::tie(r0, r1) = std::make_tuple(r1, r0 - q * r1);
    std::tie(t0, t1) = std::make_tuple(t1, t0 - q * t1);
  }
  return static_cast<uint64_t>(t0 < 0 ? t0 + static_cast<int64_t>(m) : t0);
}

uint64_t Gcd(uint64_t a, uint64_t b) {
  while (b != 0) std::tie(a, b) = std::make_tuple(b, a % b);
  return a;
}

// The x modulo m (up to 2^32) with d x = e for each pair (d, e) below m: x = r + k step, step a
// divisor of m; nothing when there is none. Each congruence narrows x = r + step y to the y with
// (d step) y = e - d r, which is y0 modulo m / g for g = gcd(d step, m) when g divides the right side.
struct Coset {
  uint64_t r, step;
};
std::optional<Coset> SolveCongruences(uint64_t m, const std::vector<std::pair<uint64_t, uint64_t>>& equations) {
  Coset x{0, 1};
  for (const auto& [d, e] : equations) {
    const auto a = static_cast<uint64_t>(U128{d} * x.step % m);
    const uint64_t b = (e + m - static_cast<uint64_t>(U128{d} * x.r % m)) % m;
    const uint64_t g = Gcd(a, m);  // m when a is 0
    if (b % g != 0) return std::nullopt;
    const uint64_t q = m / g;
    const uint64_t y = q == 1 ? 0 : static_cast<uint64_t>(U128{b / g} * InverseMod(a / g, q) % q);
    x.r = x.r + x.step * y;
    x.step *= q;
    x.r %= x.step;
  }
  return x;
}

// The moduli tried for every width: 2^h, 2^h - 1 and the largest primes below 2^8, 2^16, 2^32.
std::vector<uint64_t> UsualModuli(int h) {
  std::vector<uint64_t> moduli;
  const uint64_t full = uint64_t{1} << h;
  if (h >= 2) moduli.push_back(full - 1);
  if (h == 8) moduli.push_back(251);
  if (h == 16) moduli.push_back(65521);
  if (h == 32) moduli.push_back(4294967291u);
  moduli.push_back(full);
  std::sort(moduli.begin(), moduli.end());
  return moduli;
}

// Whether M sees a word's byte order: not when 256 = 1 modulo M, where every word is the sum of
// its bytes.
bool OrderMatters(uint64_t m, int wordBytes) { return wordBytes > 1 && 255 % m != 0; }
// Whether M sees a word's sign: not when 2^(bits) = 0 modulo M.
bool SignMatters(uint64_t m, int wordBytes) {
  return (m & (m - 1)) != 0 || (wordBytes < 8 && m > uint64_t{1} << (8 * wordBytes));
}

// The messages as a checksum of valueBytes bytes sees them, each one string, and their words' sums
// read each way (filled as asked).
struct Group {
  std::vector<SampleView> views;  // empty when a stored value does not fit
  JoinedMessages whole;           // the views' messages
  std::map<std::tuple<int, bool, bool>, std::vector<WordSums>> sums;

  const std::vector<WordSums>& SumsOf(const WordOptions& words) {
    std::vector<WordSums>& out = sums[{words.bytes, words.bInBigEndian, words.bSigned}];
    if (out.empty())
      for (const std::span<const uint8_t> message : whole.messages) out.push_back(SumWords(message, words));
    return out;
  }
};

bool Fits(const FletcherParameters& params, const std::vector<std::span<const uint8_t>>& messages,
          const std::vector<SampleView>& views) {
  const model::Fletcher fletcher(params);
  const auto k = static_cast<size_t>(params.words.bytes);
  for (size_t i = 0; i < views.size(); ++i) {
    const std::span<const uint8_t> m = messages[i];
    model::Fletcher::Sums sums = fletcher.Update(fletcher.Initial(), m.data(), m.size());
    if (const size_t partial = m.size() % k; partial != 0) {
      uint8_t last[8] = {};
      std::memcpy(last, m.data() + m.size() - partial, partial);
      sums = fletcher.Step(sums, last);
    }
    if (fletcher.Value(sums) != views[i].qwValue) return false;
  }
  return true;
}

// The catalogue entry with the reading's words (as the samples store values) that gives every
// sample's value.
const FletcherParameters* CatalogueFit(const FletcherParameters& found, const Group& group) {
  for (const FletcherParameters& known : model::FletcherCatalogue()) {
    if (known.width != found.width || known.Modulus() != found.Modulus() || known.bSwap != found.bSwap ||
        known.words.bytes != found.words.bytes)
      continue;
    FletcherParameters as = known;
    as.words = found.words;
    if (Fits(as, group.whole.messages, group.views)) return &known;
  }
  return nullptr;
}

struct Choice {
  int width;
  WordOptions words;
  bool bSwap;
};

// The parameter set of modulus m that fits every sample, if there is one.
std::optional<FletcherCandidate> FitModulus(uint64_t m, const Choice& choice, const std::vector<WordSums>& sums,
                                            const std::vector<std::pair<uint64_t, uint64_t>>& halves) {
  const Residues mod(m);
  const uint64_t cA = mod.Sub(halves[0].first, Mod(sums[0].s, m));
  for (size_t i = 1; i < sums.size(); ++i)
    if (mod.Sub(halves[i].first, Mod(sums[i].s, m)) != cA) return std::nullopt;
  std::vector<uint64_t> t;
  for (size_t i = 0; i < sums.size(); ++i)
    t.push_back(mod.Sub(halves[i].second, SumOfSums(sums[i], choice.words, mod)));
  std::vector<std::pair<uint64_t, uint64_t>> equations;
  for (size_t i = 1; i < sums.size(); ++i)
    equations.push_back({mod.Sub(mod.Reduce(sums[i].n), mod.Reduce(sums[0].n)), mod.Sub(t[i], t[0])});
  const std::optional<Coset> initA = SolveCongruences(m, equations);
  if (!initA) return std::nullopt;
  FletcherCandidate candidate;
  FletcherParameters& p = candidate.params;
  p.width = choice.width;
  const int h = choice.width / 2;
  p.modulus = m == uint64_t{1} << h ? 0 : m;
  p.initA = (cA % initA->step == initA->r) ? cA : initA->r;
  p.initB = mod.Sub(t[0], mod.Mul(mod.Reduce(sums[0].n), p.initA));
  p.addout = mod.Sub(cA, p.initA) << (choice.bSwap ? h : 0);
  p.bSwap = choice.bSwap;
  p.words = choice.words;
  candidate.qwInitAStep = initA->step == m ? 0 : initA->step;
  return candidate;
}

}  // namespace

FletcherReverseResult ReverseFletcher(std::span<const Sample> samples, const FletcherReverseOptions& options) {
  FletcherReverseResult result;
  if (samples.empty()) {
    result.bAnyFits = true;
    result.nextSample = kSameLength;
    return result;
  }
  const bool stored =
      std::any_of(samples.begin(), samples.end(), [](const Sample& s) { return s.stored != Sample::Stored::kGiven; });
  std::array<Group, 8> groups;  // by value bytes - 1
  for (size_t g = 0; g < groups.size(); ++g) {
    Group& group = groups[g];
    for (const Sample& sample : samples) {
      const std::optional<SampleView> view = ViewSample(sample, static_cast<int>(g) + 1);
      if (!view) break;
      group.views.push_back(*view);
    }
    if (group.views.size() != samples.size()) {
      group.views.clear();
      continue;
    }
    JoinMessages(group.views, group.whole);
  }
  if (samples.size() == 1) {
    // Any choice fits, with any modulus above the halves and any initA: only the catalogue says more.
    result.bAnyFits = true;
    result.nextSample = kSameLength | kNewLength;
    for (const FletcherParameters& known : model::FletcherCatalogue()) {
      const Group& group = groups[static_cast<size_t>(known.Bytes() - 1)];
      if ((options.width != 0 && options.width != known.width) ||
          (options.wordBytes != 0 && options.wordBytes != known.words.bytes) || group.views.empty())
        continue;
      FletcherCandidate candidate{known, 0};
      if (stored) candidate.params.words.bOutBigEndian = samples[0].bBigEndian;
      if (Fits(candidate.params, group.whole.messages, group.views)) result.candidates.push_back(candidate);
    }
    return result;
  }
  bool bInitAOpen = false;
  for (int width = 2; width <= 64; width += 2) {
    if (options.width != 0 && options.width != width) continue;
    Group& group = groups[static_cast<size_t>((width + 7) / 8 - 1)];
    const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    if (group.views.empty() ||
        std::any_of(group.views.begin(), group.views.end(), [&](const SampleView& v) { return v.qwValue > mask; }))
      continue;
    const int h = width / 2;
    const uint64_t halfMask = (uint64_t{1} << h) - 1;
    uint64_t maxHalf = 0;
    for (const SampleView& v : group.views) maxHalf = std::max({maxHalf, v.qwValue & halfMask, v.qwValue >> h});
    for (const int bytes : {1, 2, 4, 8}) {
      if (options.wordBytes != 0 && options.wordBytes != bytes) continue;
      for (const bool bigEndian : {false, true}) {
        if (bigEndian && bytes == 1) continue;
        for (const bool bSigned : {false, true}) {
          const WordOptions words{bytes, bigEndian, stored && samples[0].bBigEndian, bSigned};
          const std::vector<WordSums>& sums = group.SumsOf(words);
          for (const bool swap : {false, true}) {
            const Choice choice{width, words, swap};
            std::vector<std::pair<uint64_t, uint64_t>> halves;  // (A's, B's)
            for (const SampleView& v : group.views) {
              const uint64_t low = v.qwValue & halfMask, high = v.qwValue >> h;
              halves.push_back(swap ? std::make_pair(high, low) : std::make_pair(low, high));
            }
            std::vector<uint64_t> moduli = UsualModuli(h);
            if (samples.size() >= 3) {
              U128 g = 0;
              for (size_t i = 1; i < sums.size(); ++i) {
                const S128 d =
                    (static_cast<S128>(halves[i].first) - sums[i].s) - (static_cast<S128>(halves[0].first) - sums[0].s);
                g = Gcd128(g, static_cast<U128>(d < 0 ? -d : d));
              }
              if (g == 0) {
                result.bModulusFree = true;
              } else if (g > maxHalf) {
                std::vector<uint64_t> found;
                result.bTruncated |= !DivisorsBetween(g, maxHalf, halfMask + 1, options.maxModuli, found);
                moduli.insert(moduli.end(), found.begin(), found.end());
                std::sort(moduli.begin(), moduli.end());
                moduli.erase(std::unique(moduli.begin(), moduli.end()), moduli.end());
              }
            } else {
              result.bModulusFree = true;
            }
            for (const uint64_t m : moduli) {
              if (m <= maxHalf || (bigEndian && !OrderMatters(m, bytes)) || (bSigned && !SignMatters(m, bytes)))
                continue;
              std::optional<FletcherCandidate> candidate = FitModulus(m, choice, sums, halves);
              if (!candidate) continue;
              if (const FletcherParameters* known = CatalogueFit(candidate->params, group)) {
                const WordOptions read = candidate->params.words;
                candidate->params = *known;
                candidate->params.words = read;
                if (!stored) candidate->params.words.bOutBigEndian = known->words.bOutBigEndian;
              }
              bInitAOpen |= candidate->qwInitAStep != 0;
              result.candidates.push_back(std::move(*candidate));
            }
          }
        }
      }
    }
  }
  if (result.bModulusFree || result.bTruncated || result.candidates.size() > 1)
    result.nextSample = kSameLength | kNewLength;
  if (bInitAOpen) result.nextSample |= kNewLength;
  return result;
}

}  // namespace reverse
