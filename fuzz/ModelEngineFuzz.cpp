// Fuzz target: every checksum model's plain pass and span search against the references written
// from the definitions: CRCs of any width to 128, either reflection, over words; modular sums;
// Fletcher's sums; polynomial hashes. Fixed targets and values stored after the span, small join
// shapes on several threads, a stop at any start, and every CPU variant.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cpu/CpuFeatures.h"
#include "model/CrcBitwise.h"
#include "model/CrcWordSpanFinder.h"
#include "model/CrcWords.h"
#include "model/FletcherReference.h"
#include "model/FletcherSpanFinder.h"
#include "model/ModSumReference.h"
#include "model/ModSumSpanFinder.h"
#include "model/ModelSpanFinder.h"
#include "model/PolyHashReference.h"
#include "model/PolyHashSpanFinder.h"
#include "model/WideCrc.h"

namespace {

using model::Wide;
using Spans = std::vector<std::pair<size_t, size_t>>;

// The reference is quadratic in spans and linear in a span: 48 bytes keep a run at hundreds of
// inputs a second. A plain pass takes the whole input.
constexpr size_t kMaxSpanRange = 48;

[[noreturn]] void Fail(const char* what, size_t at = 0) {
  std::fprintf(stderr, "%s (%zu)\n", what, at);
  std::abort();
}

// How a search is run and what it looks for.
struct Search {
  bool bStored = false;
  bool bBigEndian = false;
  bool bFromSpan = false;  // the fixed target is the value of the span at first
  Wide fixed = 0;
  size_t first = 0;  // the span whose value is stored after it or taken as the target, as fuzzed
  size_t length = 1;
  size_t stopAt = SIZE_MAX;  // the start after which the search is told to end
  span::JoinShape shape;
  unsigned threads = 1;
};

// The spans the reference finds: value(a, b) the checksum of a..b (whole words of step bytes),
// against the fixed target or the valueBytes stored after b; none past the stop.
template <class Value>
Spans Expected(const std::vector<uint8_t>& bytes, const Search& search, size_t step, int valueBytes, Value value) {
  Spans spans;
  const size_t n = bytes.size();
  const size_t ends = !search.bStored ? n : n > size_t(valueBytes) ? n - valueBytes : 0;
  for (size_t a = 0; a < ends && a <= search.stopAt; ++a) {
    for (size_t b = a + step - 1; b < ends; b += step) {
      const Wide wanted =
          search.bStored ? model::LoadRegister<Wide>(&bytes[b + 1], valueBytes, search.bBigEndian) : search.fixed;
      if (value(a, b) == wanted) spans.push_back({a, b});
    }
  }
  return spans;
}

template <class Finder>
Spans Found(Finder&& finder, const Search& search) {
  Spans spans;
  finder.Run([&](size_t a, size_t b) { spans.push_back({a, b}); }, [&](size_t a) { return a == search.stopAt; });
  return spans;
}

void Compare(const Spans& found, const Spans& expected, const char* family) {
  if (found == expected) return;
  std::fprintf(stderr, "%s: %zu spans found, %zu expected\n", family, found.size(), expected.size());
  for (size_t i = 0; i < found.size() || i < expected.size(); ++i) {
    if (i >= found.size() || i >= expected.size() || found[i] != expected[i]) Fail("first difference at", i);
  }
  Fail("differ");
}

// Writes value's valueBytes at end, when they fit there.
void StoreAfter(std::vector<uint8_t>& bytes, size_t end, Wide value, int valueBytes, bool big) {
  if (end + valueBytes > bytes.size()) return;
  for (int i = 0; i < valueBytes; ++i)
    bytes[end + i] = static_cast<uint8_t>(value >> (8 * (big ? valueBytes - 1 - i : i)));
}

// The rest of the input as the range (the reference's size at most for a search), and the span at
// search.first placed inside it with whole words of step bytes; false when there is no such span.
bool TakeRange(FuzzedDataProvider& in, bool spans, size_t step, Search& search, std::vector<uint8_t>& bytes) {
  bytes = in.ConsumeRemainingBytes<uint8_t>();
  if (bytes.empty()) return false;
  if (spans && bytes.size() > kMaxSpanRange) bytes.resize(kMaxSpanRange);
  search.first %= bytes.size();
  search.length = std::min(search.length, bytes.size() - search.first);
  search.length -= search.length % step;
  return !spans || search.length != 0;
}

// The target: the span's value (stored after it too, when it fits), or the fuzzed one in the
// width (mask).
void PlaceTarget(std::vector<uint8_t>& bytes, Search& search, Wide value, Wide mask, int valueBytes) {
  if (search.bStored) StoreAfter(bytes, search.first + search.length, value, valueBytes, search.bBigEndian);
  search.fixed = search.bFromSpan ? value : search.fixed & mask;
}

model::WordOptions ReadWords(FuzzedDataProvider& in) {
  model::WordOptions words;
  words.bytes = 1 << in.ConsumeIntegralInRange(0, 3);
  words.bInBigEndian = in.ConsumeBool();
  words.bOutBigEndian = in.ConsumeBool();
  words.bSigned = in.ConsumeBool();
  return words;
}

template <class Value>
Value ReadValue(FuzzedDataProvider& in, Value mask) {
  Wide v = in.ConsumeIntegral<uint64_t>();
  if constexpr (sizeof(Value) > 8) v = v << 64 | in.ConsumeIntegral<uint64_t>();
  return static_cast<Value>(v) & mask;
}

// A CRC of width 1 to 64 through ModelCrc, or to 128 through WideCrc.
template <class Crc, class Params>
void FuzzCrc(FuzzedDataProvider& in, bool spans, Search& search) {
  using Value = decltype(Params{}.poly);
  Params params;
  params.width = in.ConsumeIntegralInRange<int>(sizeof(Value) == 8 ? 1 : 65, 8 * sizeof(Value));
  params.poly = ReadValue<Value>(in, params.Mask());
  params.init = ReadValue<Value>(in, params.Mask());
  params.xorout = ReadValue<Value>(in, params.Mask());
  params.refin = in.ConsumeBool();
  params.refout = in.ConsumeBool();
  const model::WordOptions words = ReadWords(in);
  if (spans) params.poly |= 1;  // the span search's condition
  std::vector<uint8_t> bytes;
  if (!TakeRange(in, spans, words.bytes, search, bytes)) return;
  const Crc crc(params);
  const auto reference = [&](size_t a, size_t b) {
    return Wide{BitwiseCrcWords(params, words.bytes, words.bInBigEndian, &bytes[a], b - a + 1)};
  };
  if (!spans) {
    const size_t split = search.first - search.first % words.bytes;
    const auto reg = model::UpdateCrcWords(crc, words, crc.Initial(), bytes.data(), split);
    const auto value = crc.Value(model::UpdateCrcWords(crc, words, reg, &bytes[split], bytes.size() - split));
    if (Wide{value} != reference(0, bytes.size() - 1)) Fail("CRC plain pass, width", params.width);
    return;
  }
  PlaceTarget(bytes, search, reference(search.first, search.first + search.length - 1), params.Mask(), params.Bytes());
  const Spans expected = Expected(bytes, search, words.bytes, params.Bytes(), reference);
  const model::CrcWordTarget<Value> target{search.bStored, search.bBigEndian, static_cast<Value>(search.fixed)};
  Compare(Found(model::CrcWordSpanFinder<Crc>(crc, words, bytes, target, search.shape, search.threads), search),
          expected, "CRC over words");
  if constexpr (sizeof(Value) == 8) {
    if (words.bytes == 1) {
      const model::SpanTarget bytesTarget{search.bStored, search.bBigEndian, static_cast<uint64_t>(search.fixed)};
      Compare(Found(model::ModelSpanFinder(crc, bytes, bytesTarget, search.shape, search.threads), search), expected,
              "CRC");
    }
  }
}

void FuzzModSum(FuzzedDataProvider& in, bool spans, Search& search) {
  model::ModSumParameters params;
  params.accumulatorBits = 8 << in.ConsumeIntegralInRange(0, 3);
  params.elementBytes = 1 << in.ConsumeIntegralInRange(0, 3);
  params.bBigEndian = in.ConsumeBool();
  const uint64_t mask = params.accumulatorBits == 64 ? ~uint64_t{0} : (uint64_t{1} << params.accumulatorBits) - 1;
  const uint64_t modulus = in.ConsumeIntegral<uint64_t>() & mask;
  params.modulus = modulus < 2 ? 0 : modulus;
  params.bNegate = in.ConsumeBool();
  params.init = in.ConsumeIntegral<uint64_t>() & mask;
  if (params.modulus != 0) params.init %= params.modulus;
  params.bSigned = in.ConsumeBool();
  if (in.ConsumeBool()) params.storedBigEndian = !params.bBigEndian;
  std::vector<uint8_t> bytes;
  if (!TakeRange(in, spans, params.elementBytes, search, bytes)) return;
  const model::ModSum sum(params);
  const auto reference = [&](size_t a, size_t b) { return Wide{ReferenceChecksum(params, &bytes[a], b - a + 1)}; };
  if (!spans) {
    if (sum.Value(sum.Sum(bytes.data(), bytes.size())) != reference(0, bytes.size() - 1)) Fail("modsum plain pass");
    return;
  }
  // A modular sum's stored values are in its own order.
  search.bBigEndian = params.storedBigEndian.value_or(params.bBigEndian);
  PlaceTarget(bytes, search, reference(search.first, search.first + search.length - 1), mask, sum.ValueBytes());
  const std::optional<uint64_t> target =
      search.bStored ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(search.fixed));
  Compare(Found(model::ModSumSpanFinder(sum, bytes, target, search.shape, search.threads), search),
          Expected(bytes, search, params.elementBytes, sum.ValueBytes(), reference), "modsum");
}

void FuzzFletcher(FuzzedDataProvider& in, bool spans, Search& search) {
  model::FletcherParameters params;
  params.width = 2 * in.ConsumeIntegralInRange(1, 32);
  const uint64_t modulus = in.ConsumeIntegralInRange<uint64_t>(0, uint64_t{1} << params.HalfBits());
  params.modulus = modulus == 1 ? 0 : modulus;
  const uint64_t m = params.Modulus();
  params.initA = in.ConsumeIntegral<uint64_t>() % m;
  params.initB = in.ConsumeIntegral<uint64_t>() % m;
  params.addout = (in.ConsumeIntegral<uint64_t>() % m) << params.HalfBits() | in.ConsumeIntegral<uint64_t>() % m;
  params.bSwap = in.ConsumeBool();
  params.words = ReadWords(in);
  std::vector<uint8_t> bytes;
  if (!TakeRange(in, spans, params.words.bytes, search, bytes)) return;
  const model::Fletcher fletcher(params);
  const auto reference = [&](size_t a, size_t b) { return Wide{ReferenceFletcher(params, &bytes[a], b - a + 1)}; };
  if (!spans) {
    const size_t split = search.first - search.first % params.words.bytes;
    const model::Fletcher::Sums sums = fletcher.Update(fletcher.Initial(), bytes.data(), split);
    if (fletcher.Value(fletcher.Update(sums, &bytes[split], bytes.size() - split)) != reference(0, bytes.size() - 1))
      Fail("Fletcher plain pass, width", params.width);
    return;
  }
  PlaceTarget(bytes, search, reference(search.first, search.first + search.length - 1), params.Mask(),
              fletcher.ValueBytes());
  const model::SpanTarget target{search.bStored, search.bBigEndian, static_cast<uint64_t>(search.fixed)};
  Compare(Found(model::FletcherSpanFinder(fletcher, bytes, target, search.shape, search.threads), search),
          Expected(bytes, search, params.words.bytes, fletcher.ValueBytes(), reference), "Fletcher");
}

void FuzzPolyHash(FuzzedDataProvider& in, bool spans, Search& search) {
  model::PolyHashParameters params;
  params.width = in.ConsumeIntegralInRange(8, 64);
  params.form = static_cast<model::PolyHashForm>(in.ConsumeIntegralInRange(0, 2));
  params.factor = in.ConsumeIntegral<uint64_t>() & params.Mask();
  // An even factor, with few trailing zeros or many, as often as an odd one.
  // Shifted in two steps: a 64-bit hash may shift all 64 bits out, and one shift by 64 is undefined.
  if (in.ConsumeBool())
    params.factor = (params.factor << (in.ConsumeIntegralInRange(1, params.width) - 1) << 1) & params.Mask();
  params.init = in.ConsumeIntegral<uint64_t>() & params.Mask();
  params.addout = in.ConsumeIntegral<uint64_t>() & params.Mask();
  params.words = ReadWords(in);
  std::vector<uint8_t> bytes;
  if (!TakeRange(in, spans, params.words.bytes, search, bytes)) return;
  const model::PolyHash hash(params);
  const auto reference = [&](size_t a, size_t b) { return Wide{ReferencePolyHash(params, &bytes[a], b - a + 1)}; };
  if (!spans) {
    const size_t split = search.first - search.first % params.words.bytes;
    if (hash.Value(hash.Update(hash.Update(hash.Initial(), bytes.data(), split), &bytes[split],
                               bytes.size() - split)) != reference(0, bytes.size() - 1))
      Fail("polyhash plain pass, width", params.width);
    return;
  }
  PlaceTarget(bytes, search, reference(search.first, search.first + search.length - 1), params.Mask(),
              hash.ValueBytes());
  const model::SpanTarget target{search.bStored, search.bBigEndian, static_cast<uint64_t>(search.fixed)};
  const Spans expected = Expected(bytes, search, params.words.bytes, hash.ValueBytes(), reference);
  switch (hash.Search()) {
    case model::PolyHashSearch::Keys:
      Compare(Found(model::PolyHashSpanFinder(hash, bytes, target, search.shape, search.threads), search), expected,
              "polyhash keys");
      break;
    case model::PolyHashSearch::Window:
      Compare(Found(model::PolyHashWindowSearch(hash, bytes, target), search), expected, "polyhash window");
      break;
    case model::PolyHashSearch::Quadratic:
      Compare(Found(model::PolyHashQuadraticSearch(hash, bytes, target), search), expected, "polyhash quadratic");
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int family = in.ConsumeIntegralInRange(0, 4);  // CRC, wide CRC, modsum, Fletcher, polyhash
  const bool spans = in.ConsumeBool();
  Search search;
  // As given, a real span's value, or the value stored after each span.
  const int targetKind = in.ConsumeIntegralInRange(0, 2);
  search.bFromSpan = targetKind == 1;
  search.bStored = targetKind == 2;
  search.bBigEndian = in.ConsumeBool();
  search.fixed = Wide{in.ConsumeIntegral<uint64_t>()} << 64 | in.ConsumeIntegral<uint64_t>();
  search.first = in.ConsumeIntegralInRange<size_t>(0, kMaxSpanRange);
  search.length = in.ConsumeIntegralInRange<size_t>(1, kMaxSpanRange);
  search.stopAt = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(0, kMaxSpanRange) : SIZE_MAX;
  if (in.ConsumeBool()) {
    search.shape.partitionEntries = in.ConsumeIntegralInRange<size_t>(1, 16);
    search.shape.blockStarts = in.ConsumeIntegralInRange<size_t>(1, 16);
    search.shape.keyChunk = in.ConsumeIntegralInRange<size_t>(1, 16);
  }
  search.threads = in.ConsumeIntegralInRange(1u, 3u);
  // Every kernel variant, the portable one included, runs on this one machine.
  cpu::DisableCpuFeatures(in.ConsumeIntegralInRange<uint32_t>(0, cpu::kPclmul | cpu::kAvx2 | cpu::kVpclmul));
  switch (family) {
    case 0: FuzzCrc<model::ModelCrc, model::CrcParameters>(in, spans, search); break;
    case 1: FuzzCrc<model::WideCrc, model::WideCrcParameters>(in, spans, search); break;
    case 2: FuzzModSum(in, spans, search); break;
    case 3: FuzzFletcher(in, spans, search); break;
    default: FuzzPolyHash(in, spans, search); break;
  }
  cpu::DisableCpuFeatures(0);
  return 0;
}
