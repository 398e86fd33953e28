// Span values from prefix states: one pass per word phase records the state at every span end, and each family's
// algebra joins the two states of a span.
#include "model/SpanValues.h"

#include <algorithm>

#include "Power.h"
#include "model/CrcWords.h"

namespace model {

namespace {

// Runs advance(state, p, n) from zero over each word phase of the spans' starts, keeping the state at every span
// end, and gives each span combine(state at a, state after b, words in the span).
template <class State, class Advance, class Combine>
std::vector<Wide> FromStates(std::span<const uint8_t> bytes, std::span<const SpanRef> spans, size_t word, State zero,
                             Advance&& advance, Combine&& combine) {
  std::vector<Wide> values(spans.size());
  std::vector<size_t> ends;
  std::vector<State> states;
  for (size_t phase = 0; phase < word; ++phase) {
    ends.clear();
    for (const SpanRef& span : spans) {
      if (span.first % word != phase) continue;
      ends.push_back(span.first);
      ends.push_back(span.last + 1);
    }
    if (ends.empty()) continue;
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    states.resize(ends.size());
    State state = zero;
    size_t at = phase;
    for (size_t k = 0; k < ends.size(); ++k) {
      state = advance(state, bytes.data() + at, ends[k] - at);
      at = ends[k];
      states[k] = state;
    }
    const auto stateAt = [&](size_t position) {
      return states[static_cast<size_t>(std::lower_bound(ends.begin(), ends.end(), position) - ends.begin())];
    };
    for (size_t i = 0; i < spans.size(); ++i) {
      const SpanRef& span = spans[i];
      if (span.first % word != phase) continue;
      values[i] = combine(stateAt(span.first), stateAt(span.last + 1), (span.last + 1 - span.first) / word);
    }
  }
  return values;
}

// x^(8 * 2^k) mod P for k = 0..63, as reflected registers: a span of L bytes moves a register by the product of
// the powers of L's bits.
template <class Crc, class Register>
struct BytePowers {
  explicit BytePowers(const Crc& crc) : crc(crc) {
    powers[0] = crc.XPow(8);
    for (size_t k = 1; k < 64; ++k) powers[k] = crc.Mul(powers[k - 1], powers[k - 1]);
  }
  Register Move(Register r, uint64_t bytes) const {
    for (size_t k = 0; bytes != 0; ++k, bytes >>= 1) {
      if ((bytes & 1) != 0) r = crc.Mul(r, powers[k]);
    }
    return r;
  }
  const Crc& crc;
  Register powers[64];
};

// A CRC's prefix registers kept in the reflected form, in which a span's register is r(b + 1) + (r(a) + r0) x^(8L).
template <class Crc, class Register>
std::vector<Wide> CrcValues(const Crc& crc, std::span<const uint8_t> bytes, std::span<const SpanRef> spans) {
  const auto& p = crc.Parameters();
  const int w = p.width;
  constexpr int kBits = 8 * sizeof(Register);
  const WordOptions words = p.words;
  const auto reflected = [&](Register pass) {
    return p.refin ? pass : static_cast<Register>(ReflectWide(pass >> (kBits - w), w));
  };
  const auto passForm = [&](Register r) {
    return p.refin ? r : static_cast<Register>(ReflectWide(r, w) << (kBits - w));
  };
  const BytePowers<Crc, Register> powers(crc);
  const Register r0 = crc.ReflectedInitial();
  // The pass runs from the model's own initial register; a span's own start is folded in by the combine.
  return FromStates(
      bytes, spans, static_cast<size_t>(words.bytes), r0,
      [&](Register r, const uint8_t* at, size_t n) {
        return reflected(UpdateCrcWords(crc, words, passForm(r), at, n));
      },
      [&](Register before, Register after, uint64_t wordCount) {
        const Register r = after ^ powers.Move(before ^ r0, wordCount * static_cast<uint64_t>(words.bytes));
        return Wide{crc.Value(passForm(r))};
      });
}

}  // namespace

std::vector<Wide> CrcSpanValues(const ModelCrc& crc, std::span<const uint8_t> bytes, std::span<const SpanRef> spans) {
  return CrcValues<ModelCrc, uint64_t>(crc, bytes, spans);
}

std::vector<Wide> WideCrcSpanValues(const WideCrc& crc, std::span<const uint8_t> bytes,
                                    std::span<const SpanRef> spans) {
  return CrcValues<WideCrc, Wide>(crc, bytes, spans);
}

std::vector<Wide> ModSumSpanValues(const ModSum& sum, std::span<const uint8_t> bytes, std::span<const SpanRef> spans) {
  // In one's complement a difference of sums cannot tell a span of zeros (0) from one whose sum wraps to the
  // other zero (all ones): the count of nonzero elements before each end can.
  struct State {
    uint64_t sum = 0;
    uint64_t nonzero = 0;
  };
  const auto step = static_cast<size_t>(sum.Parameters().elementBytes);
  const bool ones = sum.Parameters().bOnesComplement;
  return FromStates(
      bytes, spans, step, State{},
      [&](State state, const uint8_t* at, size_t n) {
        for (size_t i = 0; i < n; i += step) {
          const uint64_t element = sum.Element(at + i);
          state.sum = sum.Add(state.sum, element);
          state.nonzero += element != 0;
        }
        return state;
      },
      [&](const State& before, const State& after, uint64_t) {
        uint64_t total = sum.Add(after.sum, sum.Negate(before.sum));
        if (ones && after.nonzero == before.nonzero) total = 0;
        return Wide{sum.Value(total)};
      });
}

std::vector<Wide> FletcherSpanValues(const Fletcher& fletcher, std::span<const uint8_t> bytes,
                                     std::span<const SpanRef> spans) {
  const Residues& mod = fletcher.Modulo();
  const Fletcher::Sums init = fletcher.Initial();
  return FromStates(
      bytes, spans, static_cast<size_t>(fletcher.Parameters().words.bytes), Fletcher::Sums{},
      [&](Fletcher::Sums sums, const uint8_t* at, size_t n) { return fletcher.Update(sums, at, n); },
      [&](const Fletcher::Sums& before, const Fletcher::Sums& after, uint64_t words) {
        const uint64_t length = mod.Reduce(words);
        const uint64_t a = mod.Sub(after.a, before.a);
        const uint64_t b = mod.Sub(mod.Sub(after.b, before.b), mod.Mul(length, before.a));
        return Wide{fletcher.Value({mod.Add(init.a, a), mod.Add(mod.Add(init.b, mod.Mul(length, init.a)), b)})};
      });
}

std::vector<Wide> PolyHashSpanValues(const PolyHash& hash, std::span<const uint8_t> bytes,
                                     std::span<const SpanRef> spans) {
  const PolyHashParameters& params = hash.Parameters();
  if (params.form != PolyHashForm::MultiplyAdd) {
    std::vector<Wide> values;
    values.reserve(spans.size());
    for (const SpanRef& span : spans) {
      values.push_back(hash.Value(hash.Update(hash.Initial(), bytes.data() + span.first, span.last + 1 - span.first)));
    }
    return values;
  }
  const uint64_t mask = params.Mask();
  const auto power = [&](uint64_t words) { return Power(params.factor, words) & mask; };
  return FromStates(
      bytes, spans, static_cast<size_t>(params.words.bytes), uint64_t{0},
      [&](uint64_t h, const uint8_t* at, size_t n) { return hash.Update(h, at, n); },
      [&](uint64_t before, uint64_t after, uint64_t words) {
        const uint64_t move = power(words);
        return Wide{hash.Value((hash.Initial() * move + after - before * move) & mask)};
      });
}

}  // namespace model
