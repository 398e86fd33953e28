// Fletcher's sums: the checks of their parameters, the plain pass a block at a time, and the catalogue.
#include "model/Fletcher.h"

#include <algorithm>
#include <cctype>

#include "cpu/Dispatch.h"
#include "model/FletcherKernels.h"

namespace model {

namespace fletcher {

// Computes Fletcher sums by cutting the input into blocks whose sums fit exactly in 64 bits, then
// reducing by the modulus once a block. Update gets each block's sums from the kernel held in
// blockSums and folds them into a running pair; Value packs that pair into the checksum and SumsOf
// takes it apart again. Parameters should pass CheckFletcherParameters first, because the
// constructor and the later arithmetic rely on its ranges without testing them.
BlockSums BlockSumsPortable(const uint8_t* p, size_t words, int wordBytes, bool bigEndian, bool flipSign) {
  BlockSums sums;
  switch (wordBytes) {
    case 1: AddWords<1>(sums, p, words, bigEndian, flipSign); break;
    case 2: AddWords<2>(sums, p, words, bigEndian, flipSign); break;
    case 4: AddWords<4>(sums, p, words, bigEndian, flipSign); break;
    default: AddWords<8>(sums, p, words, bigEndian, flipSign); break;
  }
  return sums;
}

}  // namespace fletcher

namespace {

constexpr cpu::Variant<fletcher::BlockFn> kBlockSums[] = {
#if defined(__x86_64__)
    {cpu::kAvx2, fletcher::BlockSumsAvx2},
#endif
    {0, fletcher::BlockSumsPortable},
};

cpu::Dispatched<fletcher::BlockFn> blockSums{cpu::ChooseVariant<kBlockSums>};

// 2^bits mod the modulus, for bits up to 64.
uint64_t PowerOfTwo(const Residues& mod, int bits) {
  if (bits < 64) return mod.Reduce(uint64_t{1} << bits);
  // Shifting a 64-bit one by 64 is undefined, so 2^64 is built as (2^64 - 1) + 1, reduced before
  // the add so that it cannot wrap to 0. For modulus 65535, 2^64 - 1 reduces to 0 and the result
  // is 1.
  return mod.Add(mod.Reduce(~uint64_t{0}), 1);
}

// m (m + 1) / 2 mod the modulus.
uint64_t Triangle(const Residues& mod, uint64_t m) {
  // The even factor is halved before reducing, since a residue cannot simply be divided by 2. m =
  // 5 gives 3 * 5 = 15, m = 4 gives 2 * 5 = 10.
  const uint64_t half = m % 2 == 0 ? m / 2 : (m + 1) / 2;
  const uint64_t other = m % 2 == 0 ? m + 1 : m;
  return mod.Mul(mod.Reduce(half), mod.Reduce(other));
}

const FletcherParameters kModels[] = {
    {"Fletcher-16", 16, 0xff, 0, 0, 0, false, {1, false, false, false}, 0x1ede},
    {"Fletcher-32", 32, 0xffff, 0, 0, 0, false, {2, false, false, false}, 0x0a00d4d0},
    {"Fletcher-64", 64, 0xffffffff, 0, 0, 0, false, {4, false, false, false}, 0xa09d9a976c6a6866},
    {"Adler-32", 32, 65521, 1, 0, 0, false, {1, false, true, false}, 0x091e01de},
};

bool SameName(std::string_view a, std::string_view b) {
  // Names of different length compare unequal; the casts matter because toupper is undefined for
  // negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<std::string> CheckFletcherParameters(const FletcherParameters& params) {
  // Comes first because the shifts by HalfBits below depend on a valid width.
  if (params.width < 2 || params.width > 64 || params.width % 2 != 0)
    return "width " + std::to_string(params.width) + " is no even number from 2 to 64";
  const uint64_t halfRange = uint64_t{1} << params.HalfBits();
  if (params.modulus == 1 || params.modulus > halfRange)
    return "the modulus must be 0 (2^" + std::to_string(params.HalfBits()) + ") or from 2 to 2^" +
           std::to_string(params.HalfBits());
  const uint64_t m = params.Modulus();
  if (params.initA >= m || params.initB >= m) return "an initial value is not below the modulus";
  const uint64_t halfMask = halfRange - 1;
  // Value and SumsOf pass each half of addout to Add and Sub unreduced, so both must already be
  // below the modulus.
  if ((params.addout & ~params.Mask()) != 0 || (params.addout & halfMask) >= m ||
      ((params.addout >> params.HalfBits()) & halfMask) >= m)
    return "addout has a half that is not below the modulus";
  const int b = params.words.bytes;
  if (b != 1 && b != 2 && b != 4 && b != 8) return "a word has 1, 2, 4 or 8 bytes";
  return std::nullopt;
}

Fletcher::Fletcher(const FletcherParameters& params)
    : m_params(params),
      m_mod(params.Modulus()),
      m_qwSignBit(uint64_t{1} << (8 * params.words.bytes - 1)),
      m_qwWordRange(PowerOfTwo(m_mod, 8 * params.words.bytes)),
      m_qwHighFactor(PowerOfTwo(m_mod, 32)),
      m_qwBias(PowerOfTwo(m_mod, 8 * params.words.bytes - 1)) {}

Fletcher::Sums Fletcher::Update(Sums sums, const uint8_t* p, size_t n) const {
  const int wordBytes = m_params.words.bytes;
  const bool flip = m_params.words.bSigned;
  const fletcher::BlockFn block = blockSums.Get();
  // Bytes past the last whole word are left out of the sums.
  for (size_t words = n / static_cast<size_t>(wordBytes); words != 0;) {
    const size_t m = std::min(words, fletcher::MaxBlockWords(wordBytes));
    const fletcher::BlockSums bs = block(p, m, wordBytes, m_params.words.bInBigEndian, flip);
    uint64_t s = m_mod.Reduce(bs.s);
    uint64_t w = m_mod.Reduce(bs.w);
    // The high halves were summed apart and weigh 2^32, so they are scaled before joining the low
    // ones.
    if (wordBytes == 8) {
      s = m_mod.Add(s, m_mod.Mul(m_qwHighFactor, m_mod.Reduce(bs.sHigh)));
      w = m_mod.Add(w, m_mod.Mul(m_qwHighFactor, m_mod.Reduce(bs.wHigh)));
    }
    if (flip) {
      // Each word was summed 2^(k-1) high: m of them in S, m (m + 1) / 2 in W.
      s = m_mod.Sub(s, m_mod.Mul(m_qwBias, m_mod.Reduce(m)));
      w = m_mod.Sub(w, m_mod.Mul(m_qwBias, Triangle(m_mod, m)));
    }
    // b must be updated before a, as it needs the a from before the block. With a = 3, b = 4 and a
    // block of the single word 3, s = w = 3, so b = 4 + 1 * 3 + 3 = 10 and then a = 6.
    sums.b = m_mod.Add(m_mod.Add(sums.b, m_mod.Mul(m_mod.Reduce(m), sums.a)), w);
    sums.a = m_mod.Add(sums.a, s);
    p += m * static_cast<size_t>(wordBytes);
    words -= m;
  }
  return sums;
}

uint64_t Fletcher::Value(Sums sums) const {
  const int h = m_params.HalfBits();
  const uint64_t halfMask = (uint64_t{1} << h) - 1;
  const uint64_t low = m_mod.Add(m_params.bSwap ? sums.b : sums.a, m_params.addout & halfMask);
  const uint64_t high = m_mod.Add(m_params.bSwap ? sums.a : sums.b, (m_params.addout >> h) & halfMask);
  return (high << h) | low;
}

std::optional<Fletcher::Sums> Fletcher::SumsOf(uint64_t value) const {
  const int h = m_params.HalfBits();
  const uint64_t halfMask = (uint64_t{1} << h) - 1;
  if ((value & ~m_params.Mask()) != 0) return std::nullopt;
  const uint64_t low = value & halfMask;
  const uint64_t high = (value >> h) & halfMask;
  // Value only yields halves below the modulus, so a larger one has no sums: with modulus 255,
  // 0x00ff is refused.
  if (low >= m_mod.Modulus() || high >= m_mod.Modulus()) return std::nullopt;
  const uint64_t first = m_mod.Sub(low, m_params.addout & halfMask);
  const uint64_t second = m_mod.Sub(high, (m_params.addout >> h) & halfMask);
  // Undoes the swap made in Value, so reduced sums come back unchanged from a round trip.
  return m_params.bSwap ? Sums{second, first} : Sums{first, second};
}

std::span<const FletcherParameters> FletcherCatalogue() { return kModels; }

// The result points into the static table, so the caller must not free it; an unknown name gives
// null.
const FletcherParameters* FindFletcherModel(std::string_view name) {
  for (const FletcherParameters& params : kModels) {
    if (SameName(name, params.name)) return &params;
  }
  return nullptr;
}

}  // namespace model
