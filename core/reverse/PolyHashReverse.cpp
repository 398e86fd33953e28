// A polynomial hash's parameters from messages and their checksums.
//
// Bit by bit from the low end. Modulo 2^j every form's hash depends only on f, init, addout and
// the words modulo 2^j (a sum's, a product's and an XOR's low bits see no higher ones), so the
// factors that fit the samples modulo 2^(j+1) are among the lifts f and f + 2^j of those that fit
// modulo 2^j: each level keeps every lift that still fits (Hensel's lifting, every root kept).
// One run from bit 0 serves every width, since a given value of width W is its hash modulo 2^W:
// what is still open at level W is the width's answer.
//
// h * f + d. The hash of n words is init f^n + P(f) + addout with P(f) = sum d_i f^(n-1-i),
// affine in init and addout for a given f. A lift fits modulo 2^j when init (F_i - F_1) =
// Q_i - Q_1 has a solution, F_i = f^(n_i) and Q_i = V_i - P_i(f): the F_i - F_1 of least 2-adic
// order v gives init modulo 2^(j - v), and the others must agree with it. So only f is searched;
// init and addout come out of the solve. P at the lifts: for f = f0 + 2^k b Taylor's expansion
// (its coefficients P^(m)(f0) / m! are integers) gives P(f) = P(f0) + 2^k b P'(f0) modulo 2^(2k),
// so one pass over the words for P and P' at f0 serves levels k to 2k: passes at bits 1, 2, 4 ... 32.
//
// FNV-1, (h f) ^ d, and FNV-1a, (h ^ d) f, with f odd. XOR has no such algebra: f and init are both
// searched, each lift hashed over the samples, and addout cancels in the differences V_i - V_1.
// Some of init's bits still act as in h * f + d: adding 2^(j-1) flips the top bit, which XOR and
// addition treat alike, so every hash gains 2^(j-1) f^n = 2^(j-1) modulo 2^j; and a change 2^s t
// with s at or past the words' bits meets only the words' zeros there (unsigned) or their ones
// (a negative signed word, which turns it into -2^s t), so every hash gains 2^s t f^n, negated
// once for each negative word. Where those weights are alike for all samples modulo 2^(j - s), it
// is a change of addout alone: those top bits of init (at most j - 8 * bytes of them, and the
// top one always) are held 0 at level j and decided where they stop being free. A level then
// decides f's bit j and at most one bit of init.
//
// How many stay open. With as many conditions a level as bits it decides (three samples: two
// differences, against f's bit and init's) the open factors branch and die as a critical branching
// process: a handful a level, and a few false ones may fit at the end, which a further sample
// removes (each halves a false lift's chance a level). Wider widths than the values' fit just as
// well. With fewer conditions than bits (two samples of different lengths for h * f + d, two
// samples for FNV) every factor fits: the choice is reported free instead of searched. Degenerate
// messages (all zeros) can still leave bits unconstrained, and a choice whose open factors pass
// maxOpen is given up.
//
// The work: each form and way of reading words a task, the samples shortest first so that a false
// lift is dropped on the cheapest message. h * f + d costs about six passes per open factor;
// FNV up to three lifts a level per open factor, hashed side by side.
#include "reverse/PolyHashReverse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <optional>
#include <tuple>
#include <type_traits>

#include "BruteForce.h"
#include "ByteOrder.h"
#include "RunTasks.h"

namespace reverse {
namespace {

using model::PolyHashForm;
using model::PolyHashParameters;
using model::WordOptions;

uint64_t MaskOf(int bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; }
uint64_t ShiftLeft(uint64_t x, int bits) { return bits >= 64 ? 0 : x << bits; }

uint64_t Power(uint64_t f, uint64_t n) {
  uint64_t r = 1;
  for (; n != 0; n >>= 1, f *= f)
    if (n & 1) r *= f;
  return r;
}

// x with a x = b modulo 2^j, known modulo 2^(j - v) for v the 2-adic order of a (j where a is 0
// modulo 2^j); the x below 2^(j - v) is given.
struct Solution {
  uint64_t x;
  int v;
};
std::optional<Solution> SolvePowerOfTwo(uint64_t a, uint64_t b, int j) {
  const uint64_t mask = MaskOf(j);
  a &= mask;
  b &= mask;
  const int v = a == 0 ? j : std::countr_zero(a);
  if ((b & MaskOf(v)) != 0) return std::nullopt;
  if (v == j) return Solution{0, j};
  return Solution{((b >> v) * model::InverseOdd(a >> v)) & MaskOf(j - v), v};
}

// What a change k of init does to a sample's hash: k s f^n, with s = 1 but for FNV over signed
// words (-1 to the number of negative words, as this file's opening says).
uint64_t Weight(uint64_t f, uint64_t n, bool negate) { return negate ? 0 - Power(f, n) : Power(f, n); }

// The least 2-adic order of the weights' differences from the first sample's modulo 2^j (j when
// they are all 0 there): the bits of init whose change every sample's hash takes alike.
int DifferenceOrder(uint64_t f, const std::vector<uint64_t>& lengths, const std::vector<bool>& negate, int j) {
  const uint64_t first = Weight(f, lengths[0], negate[0]);
  int v = j;
  for (size_t i = 1; i < lengths.size(); ++i) {
    const uint64_t d = (Weight(f, lengths[i], negate[i]) - first) & MaskOf(j);
    if (d != 0) v = std::min(v, std::countr_zero(d));
  }
  return v;
}

// FNV's free bits of init at level j given that order: the top one always, and those past the
// words' bits.
int FnvFreeBits(int order, int j, const WordOptions& words) {
  return std::max(1, std::min(order, j - 8 * words.bytes));
}

// The bits of init that no message of any length tells apart: those where k (f - 1) = 0 (every
// length's weight the same), FNV's within its rule; over signed words, whose weights take either
// sign, FNV's top bit alone.
int InherentBits(PolyHashForm form, uint64_t f, int w, const WordOptions& words) {
  if ((f & 1) == 0) return 0;
  if (form != PolyHashForm::MultiplyAdd && words.bSigned) return 1;
  const uint64_t fm1 = (f - 1) & MaskOf(w);
  const int order = fm1 == 0 ? w : std::min(w, std::countr_zero(fm1));
  return form == PolyHashForm::MultiplyAdd ? order : FnvFreeBits(order, w, words);
}

// A candidate of width w with f, and an init whose bits from settled on are free (held 0) and the
// addout it takes: changing init by 2^settled t changes addout by -2^settled t w1 (w1 the first
// sample's weight), which gives addout 0 where some t does.
PolyHashCandidate MakeCandidate(PolyHashForm form, int w, uint64_t f, uint64_t init, uint64_t addout, uint64_t f1,
                                int settled, const WordOptions& words) {
  const uint64_t mask = MaskOf(w);
  if (const std::optional<Solution> t = SolvePowerOfTwo(ShiftLeft(f1, settled), addout, w)) {
    const uint64_t delta = ShiftLeft(t->x, settled);
    init += delta;
    addout -= delta * f1;
  }
  PolyHashCandidate out;
  PolyHashParameters& p = out.params;
  p.width = w;
  p.form = form;
  p.factor = f & mask;
  p.init = init & mask;
  p.addout = addout & mask;
  p.words = words;
  out.nFreeInitBits = w - settled;
  out.nInherent = InherentBits(form, p.factor, w, words);
  return out;
}

// What a run must fit: each sample's value, words and word count, shortest first, and for FNV
// over signed words whether it has an odd number of negative words.
template <typename T>
struct Target {
  std::vector<uint64_t> values;
  std::vector<std::span<const T>> words;
  std::vector<uint64_t> lengths;
  std::vector<bool> negate;
};

template <typename T, bool kSigned>
inline uint64_t Extend(T w) {
  if constexpr (kSigned)
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<std::make_signed_t<T>>(w)));
  else
    return w;
}

// What a run found: a candidate for each width and open factor, and whether it gave up.
struct RunResult {
  std::vector<PolyHashCandidate> candidates;
  bool bTruncated = false;
};

// h * f + d: an open factor, known modulo 2^j, with P and P' at f0 for each sample, which serve
// the f = f0 modulo 2^k0 up to level 2 k0.
struct AddOpen {
  uint64_t f = 0, f0 = 0;
  int k0 = 0;
  std::vector<uint64_t> p, dp;
};

template <typename T, bool kSigned>
class AddLifter {
 public:
  AddLifter(const Target<T>& target, WordOptions words, size_t maxOpen)
      : m_target(target), m_words(words), m_nMaxOpen(maxOpen) {}

  // Level 1 from nothing: f = 0 and f = 1, each its own base.
  std::vector<AddOpen> Start() {
    std::vector<AddOpen> open;
    for (const uint64_t f : {0, 1}) {
      AddOpen c;
      c.f = f;
      Rebase(c, 1);
      if (Fit(c, f, 1)) open.push_back(std::move(c));
    }
    return open;
  }

  // open from level j to level to, a candidate for each open factor at each level from
  // firstWidth on; false when given up.
  bool Lift(std::vector<AddOpen>& open, int j, int to, int firstWidth, RunResult& out) {
    for (; j < to && !open.empty(); ++j) {
      std::vector<AddOpen> next;
      for (AddOpen& c : open) {
        if (j + 1 > 2 * c.k0) Rebase(c, j);
        for (const uint64_t bit : {uint64_t{0}, uint64_t{1} << j}) {
          if (!Fit(c, c.f | bit, j + 1)) continue;
          next.push_back(c);
          next.back().f = c.f | bit;
        }
      }
      if (next.size() > m_nMaxOpen) return false;
      open = std::move(next);
      if (j + 1 >= firstWidth) {
        for (const AddOpen& c : open) {
          Fit(c, c.f, j + 1);
          const uint64_t addout = m_q[0] - m_init.x * m_f[0];
          out.candidates.push_back(MakeCandidate(PolyHashForm::MultiplyAdd, j + 1, c.f, m_init.x, addout, m_f[0],
                                                 j + 1 - m_init.v, m_words));
        }
      }
    }
    return true;
  }

 private:
  void Rebase(AddOpen& c, int k) {
    c.f0 = c.f;
    c.k0 = k;
    c.p.clear();
    c.dp.clear();
    for (const std::span<const T> words : m_target.words) {
      uint64_t p = 0, dp = 0;
      for (const T w : words) {
        dp = dp * c.f0 + p;
        p = p * c.f0 + Extend<T, kSigned>(w);
      }
      c.p.push_back(p);
      c.dp.push_back(dp);
    }
  }

  // Whether init and addout fit every sample modulo 2^j with f, which c's base serves; m_f and
  // m_q then hold F_i and Q_i, m_init init's solution.
  bool Fit(const AddOpen& c, uint64_t f, int j) {
    const uint64_t mask = MaskOf(j);
    const size_t n = m_target.words.size();
    m_f.resize(n);
    m_q.resize(n);
    size_t least = 0;
    int order = j + 1;
    for (size_t i = 0; i < n; ++i) {
      m_f[i] = Power(f, m_target.lengths[i]) & mask;
      m_q[i] = (m_target.values[i] - (c.p[i] + (f - c.f0) * c.dp[i])) & mask;
      const uint64_t d = (m_f[i] - m_f[0]) & mask;
      const int v = d == 0 ? j : std::countr_zero(d);
      if (i > 0 && v < order) {
        order = v;
        least = i;
      }
    }
    if (n == 1) {
      m_init = {0, j};
      return true;
    }
    const std::optional<Solution> init = SolvePowerOfTwo(m_f[least] - m_f[0], m_q[least] - m_q[0], j);
    if (!init) return false;
    for (size_t i = 1; i < n; ++i)
      if ((((m_f[i] - m_f[0]) * init->x) - (m_q[i] - m_q[0])) & mask) return false;
    m_init = *init;
    return true;
  }

  const Target<T>& m_target;
  WordOptions m_words;
  size_t m_nMaxOpen;
  std::vector<uint64_t> m_f, m_q;  // scratch: F_i and Q_i
  Solution m_init{0, 0};
};

// FNV: an open factor and init, f known modulo 2^j and init's bits below settled (those from
// settled on held 0), with each sample's hash under them.
struct XorOpen {
  uint64_t f = 0, init = 0;
  int settled = 0;
  std::vector<uint64_t> h;
};

template <typename T, bool kSigned, PolyHashForm kForm, int kLanes>
void HashLanes(std::span<const T> words, const uint64_t* f, const uint64_t* init, uint64_t* h) {
  uint64_t x[kLanes];
  for (int l = 0; l < kLanes; ++l) x[l] = init[l];
  for (const T w : words) {
    const uint64_t d = Extend<T, kSigned>(w);
    for (int l = 0; l < kLanes; ++l) x[l] = kForm == PolyHashForm::MultiplyXor ? (x[l] * f[l]) ^ d : (x[l] ^ d) * f[l];
  }
  for (int l = 0; l < kLanes; ++l) h[l] = x[l];
}

template <typename T, bool kSigned, PolyHashForm kForm>
class XorLifter {
 public:
  XorLifter(const Target<T>& target, WordOptions words, size_t maxOpen)
      : m_target(target), m_words(words), m_nMaxOpen(maxOpen) {}

  // Level 1: f odd, init's bit 0 free.
  std::vector<XorOpen> Start() {
    std::vector<XorOpen> open;
    XorOpen c;
    c.f = 1;
    Refresh(c);
    if (Fits(c.h, 1)) open.push_back(std::move(c));
    return open;
  }

  // open from level j to level to, a candidate for each open factor and init at each level from
  // firstWidth on; false when given up.
  bool Lift(std::vector<XorOpen>& open, int j, int to, int firstWidth, RunResult& out) {
    const size_t n = m_target.words.size();
    m_hashes.resize(n);
    for (; j < to && !open.empty(); ++j) {
      std::vector<XorOpen> next;
      const uint64_t mask = MaskOf(j + 1);
      for (const XorOpen& c : open) {
        // The lifts: f's bit j, and init's bit settled where it stops being free. The one with
        // both 0 is c itself; the others are hashed side by side, sample by sample, while they fit.
        uint64_t f[3], init[3], h[3];
        int settled[3];
        int lanes = 0;
        for (const uint64_t bit : {uint64_t{0}, uint64_t{1} << j}) {
          const uint64_t lf = c.f | bit;
          const int order = DifferenceOrder(lf, m_target.lengths, m_target.negate, j + 1);
          const int s = j + 1 - FnvFreeBits(order, j + 1, m_words);
          for (const uint64_t initBit : {uint64_t{0}, uint64_t{1} << c.settled}) {
            if (initBit != 0 && s == c.settled) continue;
            if (bit == 0 && initBit == 0) {
              if (Fits(c.h, j + 1)) next.push_back({c.f, c.init, s, c.h});
              continue;
            }
            f[lanes] = lf;
            init[lanes] = c.init | initBit;
            settled[lanes] = s;
            ++lanes;
          }
        }
        for (size_t i = 0; i < n && lanes > 0; ++i) {
          Hash(m_target.words[i], lanes, f, init, h);
          int kept = 0;
          for (int l = 0; l < lanes; ++l) {
            if (i > 0 && (((h[l] - m_hashes[0][l]) - (m_target.values[i] - m_target.values[0])) & mask) != 0) continue;
            for (size_t k = 0; k < i; ++k) m_hashes[k][kept] = m_hashes[k][l];
            m_hashes[i][kept] = h[l];
            f[kept] = f[l];
            init[kept] = init[l];
            settled[kept] = settled[l];
            ++kept;
          }
          lanes = kept;
        }
        for (int l = 0; l < lanes; ++l) {
          XorOpen lift{f[l], init[l], settled[l], std::vector<uint64_t>(n)};
          for (size_t i = 0; i < n; ++i) lift.h[i] = m_hashes[i][l];
          next.push_back(std::move(lift));
        }
      }
      if (next.size() > m_nMaxOpen) return false;
      open = std::move(next);
      if (j + 1 >= firstWidth) {
        for (const XorOpen& c : open) {
          out.candidates.push_back(MakeCandidate(kForm, j + 1, c.f, c.init, m_target.values[0] - c.h[0],
                                                 Weight(c.f, m_target.lengths[0], m_target.negate[0]), c.settled,
                                                 m_words));
        }
      }
    }
    return true;
  }

 private:
  void Hash(std::span<const T> words, int lanes, const uint64_t* f, const uint64_t* init, uint64_t* h) const {
    switch (lanes) {
      case 1: HashLanes<T, kSigned, kForm, 1>(words, f, init, h); break;
      case 2: HashLanes<T, kSigned, kForm, 2>(words, f, init, h); break;
      default: HashLanes<T, kSigned, kForm, 3>(words, f, init, h); break;
    }
  }

  bool Fits(const std::vector<uint64_t>& h, int j) const {
    const uint64_t mask = MaskOf(j);
    for (size_t i = 1; i < h.size(); ++i)
      if ((((h[i] - h[0]) - (m_target.values[i] - m_target.values[0])) & mask) != 0) return false;
    return true;
  }

  // Each sample's hash under c's f and init.
  void Refresh(XorOpen& c) const {
    c.h.resize(m_target.words.size());
    for (size_t i = 0; i < m_target.words.size(); ++i)
      HashLanes<T, kSigned, kForm, 1>(m_target.words[i], &c.f, &c.init, &c.h[i]);
  }

  const Target<T>& m_target;
  WordOptions m_words;
  size_t m_nMaxOpen;
  std::vector<std::array<uint64_t, 3>> m_hashes;  // scratch: each sample's hashes of the lifts still fitting
};

// One form over one way of reading words.
struct Task {
  PolyHashForm form;
  WordOptions words;
  const std::vector<std::span<const uint8_t>>* messages;
  const std::vector<uint64_t>* values;
  int firstWidth, lastWidth;  // the widths to give candidates for
};

template <typename T>
Target<T> WordsOfMessages(const Task& task, std::vector<std::vector<T>>& store) {
  Target<T> target;
  const size_t n = task.messages->size();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return (*task.messages)[a].size() < (*task.messages)[b].size(); });
  store.resize(n);
  for (const size_t i : order) {
    const std::span<const uint8_t> m = (*task.messages)[i];
    target.values.push_back((*task.values)[i]);
    target.lengths.push_back((m.size() + sizeof(T) - 1) / sizeof(T));
    target.negate.push_back(false);
    if constexpr (sizeof(T) == 1) {
      target.words.push_back(m);
    } else {
      // A last partial word is read with zeros to its end, as spanscan's --pad reads it.
      std::vector<T>& words = store[i];
      words.resize((m.size() + sizeof(T) - 1) / sizeof(T));
      for (size_t k = 0; k < words.size(); ++k) {
        uint8_t word[sizeof(T)] = {};
        std::memcpy(word, m.data() + k * sizeof(T), std::min(sizeof(T), m.size() - k * sizeof(T)));
        words[k] = static_cast<T>(LoadWord(word, sizeof(T), task.words.bInBigEndian));
      }
      target.words.push_back(words);
    }
    if (task.form != PolyHashForm::MultiplyAdd && task.words.bSigned) {
      using Signed = std::make_signed_t<T>;
      bool odd = false;
      for (const T w : target.words.back()) odd ^= static_cast<Signed>(w) < 0;
      target.negate.back() = odd;
    }
  }
  return target;
}

template <typename T, bool kSigned>
using Fnv1Lifter = XorLifter<T, kSigned, PolyHashForm::MultiplyXor>;
template <typename T, bool kSigned>
using Fnv1aLifter = XorLifter<T, kSigned, PolyHashForm::XorMultiply>;

// The task's run. A signed one gives widths past 8 * bytes only (below them it is the unsigned one).
template <typename T, template <typename, bool> class Lifter>
RunResult RunWords(const Task& task, size_t maxOpen) {
  std::vector<std::vector<T>> store;
  const Target<T> target = WordsOfMessages<T>(task, store);
  RunResult out;
  const auto run = [&](auto& lifter, int firstWidth) {
    auto open = lifter.Start();
    out.bTruncated = !lifter.Lift(open, 1, task.lastWidth, firstWidth, out);
  };
  if (task.words.bSigned) {
    Lifter<T, true> lifter(target, task.words, maxOpen);
    run(lifter, std::max(task.firstWidth, 8 * static_cast<int>(sizeof(T)) + 1));
  } else {
    Lifter<T, false> lifter(target, task.words, maxOpen);
    run(lifter, task.firstWidth);
  }
  return out;
}

template <template <typename, bool> class Lifter>
RunResult RunLifter(const Task& task, size_t maxOpen) {
  switch (task.words.bytes) {
    case 1: return RunWords<uint8_t, Lifter>(task, maxOpen);
    case 2: return RunWords<uint16_t, Lifter>(task, maxOpen);
    case 4: return RunWords<uint32_t, Lifter>(task, maxOpen);
    default: return RunWords<uint64_t, Lifter>(task, maxOpen);
  }
}

RunResult RunTask(const Task& task, size_t maxOpen) {
  switch (task.form) {
    case PolyHashForm::MultiplyAdd: return RunLifter<AddLifter>(task, maxOpen);
    case PolyHashForm::MultiplyXor: return RunLifter<Fnv1Lifter>(task, maxOpen);
    default: return RunLifter<Fnv1aLifter>(task, maxOpen);
  }
}

// The messages as a hash of valueBytes bytes sees them, each one string, and their values.
struct Group {
  std::vector<SampleView> views;
  JoinedMessages whole;  // the views' messages
  std::vector<uint64_t> values;
  int firstWidth = 0, lastWidth = 0;  // the widths it serves (none when first > last)
};

bool Fits(const PolyHashParameters& params, const Group& group) {
  const model::PolyHash hash(params);
  const auto k = static_cast<size_t>(params.words.bytes);
  for (size_t i = 0; i < group.whole.messages.size(); ++i) {
    const std::span<const uint8_t> m = group.whole.messages[i];
    uint64_t h = hash.Update(hash.Initial(), m.data(), m.size());
    if (const size_t partial = m.size() % k; partial != 0) {
      uint8_t last[8] = {};
      std::memcpy(last, m.data() + m.size() - partial, partial);
      h = hash.Step(h, last);
    }
    if (hash.Value(h) != group.values[i]) return false;
  }
  return true;
}

std::vector<uint64_t> WordCounts(const Group& group, int wordBytes) {
  std::vector<uint64_t> counts;
  const auto k = static_cast<size_t>(wordBytes);
  for (const std::span<const uint8_t> m : group.whole.messages) counts.push_back((m.size() + k - 1) / k);
  return counts;
}

// Whether the samples leave the factor of that form over words of that size free: fewer
// conditions a level than the bits it decides.
bool FactorFree(PolyHashForm form, const std::vector<uint64_t>& counts) {
  if (form != PolyHashForm::MultiplyAdd) return counts.size() < 3;
  std::vector<uint64_t> distinct = counts;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  return counts.size() < 2 + (distinct.size() > 1 ? 1 : 0);
}

bool SameWords(const WordOptions& a, const WordOptions& b) {
  return a.bytes == b.bytes && a.bInBigEndian == b.bInBigEndian && a.bSigned == b.bSigned;
}

}  // namespace

PolyHashReverseResult ReversePolyHash(std::span<const Sample> samples, const PolyHashReverseOptions& options) {
  PolyHashReverseResult result;
  if (samples.empty()) {
    result.bFactorFree = true;
    result.nextSample = kSameLength;
    return result;
  }
  const bool stored =
      std::any_of(samples.begin(), samples.end(), [](const Sample& s) { return s.stored != Sample::Stored::kGiven; });
  const bool outBig = stored && samples[0].bBigEndian;
  // Given values: one group for every width. Stored: each size of value has its own messages.
  std::array<Group, 8> groups;
  const size_t nGroups = stored ? 8 : 1;
  for (size_t g = 0; g < nGroups; ++g) {
    Group& group = groups[g];
    const int bytes = static_cast<int>(g) + 1;
    group.firstWidth = stored ? std::max(8, 8 * bytes - 7) : 8;
    group.lastWidth = stored ? 8 * bytes : 64;
    if (options.width != 0) {
      group.firstWidth = std::max(group.firstWidth, options.width);
      group.lastWidth = std::min(group.lastWidth, options.width);
    }
    for (const Sample& sample : samples) {
      const std::optional<SampleView> view = ViewSample(sample, bytes);
      if (!view) break;
      group.views.push_back(*view);
      group.values.push_back(view->qwValue);
      group.firstWidth = std::max(group.firstWidth, static_cast<int>(std::bit_width(view->qwValue)));
    }
    // Every wider width fits as well as the values' own: each further bit of three samples gives
    // two conditions for f's bit and init's. So without a width, a given value's is taken to end
    // at the next whole byte.
    if (!stored && options.width == 0) group.lastWidth = (group.firstWidth + 7) / 8 * 8;
    if (group.views.size() != samples.size()) {
      group.firstWidth = 1;
      group.lastWidth = 0;
      continue;
    }
    JoinMessages(group.views, group.whole);
  }
  std::vector<Task> tasks;
  std::vector<size_t> taskGroup;
  for (size_t g = 0; g < nGroups; ++g) {
    const Group& group = groups[g];
    if (group.firstWidth > group.lastWidth) continue;
    for (const PolyHashForm form : {PolyHashForm::MultiplyAdd, PolyHashForm::MultiplyXor, PolyHashForm::XorMultiply}) {
      for (const int bytes : {1, 2, 4, 8}) {
        if (options.wordBytes != 0 && options.wordBytes != bytes) continue;
        if (FactorFree(form, WordCounts(group, bytes))) {
          result.bFactorFree = true;
          continue;
        }
        for (const bool big : {false, true}) {
          for (const bool bSigned : {false, true}) {
            // Sign extension reaches only the bits past a word's.
            if ((big && bytes == 1) || (bSigned && group.lastWidth <= 8 * bytes)) continue;
            tasks.push_back({form,
                             {bytes, big, outBig, bSigned},
                             &group.whole.messages,
                             &group.values,
                             group.firstWidth,
                             group.lastWidth});
            taskGroup.push_back(g);
          }
        }
      }
    }
  }
  std::vector<RunResult> runs(tasks.size());
  RunTasks(tasks.size(), options.threads != 0 ? options.threads : UsableCpuCount(),
           [&](size_t i) { runs[i] = RunTask(tasks[i], options.maxOpen); });
  std::vector<std::pair<PolyHashCandidate, size_t>> found;  // with its group
  for (size_t t = 0; t < runs.size(); ++t) {
    result.bTruncated |= runs[t].bTruncated;
    for (PolyHashCandidate& c : runs[t].candidates) found.push_back({std::move(c), taskGroup[t]});
  }
  // A catalogue entry that fits names its candidate, or is listed where the factor was free.
  for (const PolyHashParameters& known : model::PolyHashCatalogue()) {
    if ((options.width != 0 && options.width != known.width) ||
        (options.wordBytes != 0 && options.wordBytes != known.words.bytes))
      continue;
    const size_t g = stored ? static_cast<size_t>(known.Bytes() - 1) : 0;
    const Group& group = groups[g];
    if (known.width < group.firstWidth || known.width > group.lastWidth) continue;
    bool named = false;
    for (auto& [c, cg] : found) {
      PolyHashParameters& p = c.params;
      // h * f + d names the factor whose init and addout take in the entry's; FNV's inits are
      // candidates of their own.
      if (cg != g || p.width != known.width || p.form != known.form || p.factor != known.factor ||
          !SameWords(p.words, known.words) ||
          (known.form != PolyHashForm::MultiplyAdd && (p.init != known.init || p.addout != known.addout)))
        continue;
      PolyHashParameters as = known;
      as.words = p.words;
      if (!stored) as.words.bOutBigEndian = known.words.bOutBigEndian;
      if (!Fits(as, group)) continue;
      p = as;
      named = true;
    }
    if (named) continue;
    PolyHashParameters as = known;
    as.words.bOutBigEndian = stored ? outBig : known.words.bOutBigEndian;
    if (!Fits(as, group)) continue;
    const std::vector<uint64_t> counts = WordCounts(group, known.words.bytes);
    const int order = DifferenceOrder(known.factor, counts, std::vector<bool>(counts.size()), known.width);
    const int free = known.form == PolyHashForm::MultiplyAdd ? order : FnvFreeBits(order, known.width, known.words);
    found.push_back({{as, free, InherentBits(known.form, known.factor, known.width, known.words)}, g});
  }
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
    const PolyHashParameters& a = x.first.params;
    const PolyHashParameters& b = y.first.params;
    return std::tie(a.width, a.form, a.words.bytes, a.words.bInBigEndian, a.words.bSigned, a.factor, a.init) <
           std::tie(b.width, b.form, b.words.bytes, b.words.bInBigEndian, b.words.bSigned, b.factor, b.init);
  });
  for (auto& [c, g] : found) result.candidates.push_back(std::move(c));
  if (result.bFactorFree || result.bTruncated || result.candidates.size() > 1)
    result.nextSample = kSameLength | kNewLength;
  for (const PolyHashCandidate& c : result.candidates)
    if (c.nFreeInitBits > c.nInherent) result.nextSample |= kNewLength;
  return result;
}

}  // namespace reverse
