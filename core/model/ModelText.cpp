// Model strings of modular sums, Fletcher's sums and polynomial hashes: reading both forms, writing either.
#include "model/ModelText.h"

#include "model/ModelKeys.h"

namespace model {

namespace {

// Spelled out as characters so that sizeof gives the 9 bytes of the check text; a string literal
// would add its terminating zero to the sum.
const uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// A decimal width from the list (or range) a family takes.
std::optional<int> ReadWidth(const std::string& value, int low, int high) {
  // Digits alone, and at most three of them, keep std::stoi from throwing: the value is 999 at
  // most. Signs and blanks are refused, while leading zeros pass, so "008" reads as 8.
  if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int width = std::stoi(value);
  if (width < low || width > high) return std::nullopt;
  return width;
}

// What every family's reading shares: the words, the family word, the word keys, check= and
// name=; key(k, v) reads the family's own keys, false for an unknown one.
template <class Key>
std::optional<std::string> ReadModel(std::string_view text, std::string_view family, const std::string& known,
                                     WordOptions& words, bool& delsum, std::optional<Wide>& check, std::string* name,
                                     const Key& key) {
  // The result is the error's text, or nullopt on success. The outputs are filled as the words are
  // read, so after an error they may be half set.
  keys::ModelWords parts;
  if (auto error = keys::ReadModelWords(text, parts)) return error;
  if (auto error = keys::CheckFamily(parts, family, delsum)) return error;
  bool inGiven = false, outGiven = false;
  for (const auto& [k, v] : parts.pairs) {
    std::optional<std::string> error;
    // The value is just kept here, as it can be tested only when all parameters are known; the
    // callers do that with CheckHolds. A later check= replaces an earlier one.
    if (k == "check") {
      check.emplace();
      error = keys::ReadHex(k, v, *check);
    } else if (k == "name") {
      if (name != nullptr) *name = v;
    } else if (!keys::ReadWordKey(k, v, words, inGiven, outGiven, error) && !key(k, v, error)) {
      return "unknown parameter '" + k + "' (" + known + ", check, name, wordsize, in_endian, out_endian, signedness)";
    }
    if (error) return error;
  }
  // The byte orders are settled after the loop, since the keys may come in any sequence. An order
  // not given is big-endian in the delsum form and little-endian in the other.
  if (!inGiven) words.bInBigEndian = delsum;
  // One-byte words have no order, so the flag gets one fixed value. This comes before the output
  // default, which is left alone because the stored value can be wider than a word.
  if (words.bytes == 1) words.bInBigEndian = false;
  if (!outGiven) words.bOutBigEndian = delsum;
  return std::nullopt;
}

// No check given passes. The comparison is made in Wide, so a check of more than 64 bits cannot
// match by its low bits.
std::optional<std::string> CheckHolds(const std::optional<Wide>& check, uint64_t value) {
  if (!check || *check == value) return std::nullopt;
  return "check=" + keys::Hex(*check, 0, ModelForm::Delsum) + " does not hold: the parameters give " +
         keys::Hex(value, 0, ModelForm::Delsum) + " for \"123456789\"";
}

// A hexadecimal parameter of at most 64 bits.
std::optional<std::string> ReadNumber(const std::string& key, const std::string& value, uint64_t& out) {
  // Read into the wider type first, so that a number too long is refused instead of cut to its low
  // 64 bits; out is written on success alone.
  Wide v;
  if (auto error = keys::ReadHex(key, value, v)) return error;
  if ((v >> 64) != 0) return key + " '" + value + "' has more than 64 bits";
  out = static_cast<uint64_t>(v);
  return std::nullopt;
}

const char* Bool(bool b) { return b ? "true" : "false"; }

}  // namespace

std::optional<ModelFamily> FamilyOf(std::string_view text) {
  keys::ModelWords words;
  // ReadModelWords returns an error's text, so a value here means the text could not be read. Text
  // without a family word also yields nullopt.
  if (keys::ReadModelWords(text, words) || !words.family) return std::nullopt;
  if (*words.family == "crc") return ModelFamily::Crc;
  if (*words.family == "modsum") return ModelFamily::ModSum;
  if (*words.family == "fletcher") return ModelFamily::Fletcher;
  if (*words.family == "polyhash") return ModelFamily::PolyHash;
  return std::nullopt;
}

std::optional<std::string> ParseModSumParameters(std::string_view text, ModSumParameters& params) {
  // Starts from the defaults, whatever the caller passed in. After an error params can hold some
  // of the values read, so they are for use only when nullopt comes back.
  params = ModSumParameters{};
  std::optional<int> width;
  uint64_t modulus = 0;
  WordOptions words;
  bool delsum = false;
  std::optional<Wide> check;
  auto key = [&](const std::string& k, const std::string& v, std::optional<std::string>& error) {
    if (k == "width") {
      // ReadWidth checks the range and the line below the list: 24 passes the first and is refused
      // by the second.
      width = ReadWidth(v, 8, 64);
      if (!width || (*width != 8 && *width != 16 && *width != 32 && *width != 64))
        error = "width '" + v + "' is not 8, 16, 32 or 64";
    } else if (k == "modulus" || k == "module") {
      error = ReadNumber(k, v, modulus);
    } else if (k == "init") {
      error = ReadNumber(k, v, params.init);
    } else if (k == "negated") {
      error = keys::ReadBool(k, v, params.bNegate);
    } else {
      return false;
    }
    return true;
  };
  // The null pointer stands for the name: name= is accepted for a modular sum and dropped.
  if (auto error = ReadModel(text, "modsum", "width, modulus, init, negated", words, delsum, check, nullptr, key))
    return error;
  if (!width) return "a modular sum needs width=";
  params.accumulatorBits = *width;
  // 2^width needs the wider type, as a shift by 64 does not fit in uint64_t.
  const Wide range = Wide{1} << *width;
  // The full range is held as modulus 0. With width 8, a modulus of 256 becomes 0, 255 stays, and
  // 257 is refused below.
  if (modulus == range) modulus = 0;
  if (modulus == 1 || (modulus != 0 && modulus >= range))
    return "the modulus must be 0 (2^" + std::to_string(*width) + ") or from 2 to 2^" + std::to_string(*width);
  params.modulus = modulus;
  // Modulus 0 stands for the whole range here. With width 8 and modulus 255 the largest init is
  // 254; a larger one is refused, not reduced as Fletcher's is.
  if (params.init >= (modulus != 0 ? Wide{modulus} : range)) return "init is not below the modulus";
  params.elementBytes = words.bytes;
  params.bBigEndian = words.bInBigEndian;
  params.bSigned = words.bSigned;
  // The stored order is set just when it differs from the words' order, and left empty otherwise.
  // One-byte words in the delsum form, with no order given, have input little-endian and output
  // big-endian, so it becomes true.
  if (words.bOutBigEndian != words.bInBigEndian) params.storedBigEndian = words.bOutBigEndian;
  const ModSum sum(params);
  return CheckHolds(check, sum.Value(sum.Sum(kCheck, sizeof kCheck)));
}

std::optional<std::string> ParseFletcherParameters(std::string_view text, FletcherParameters& params) {
  params = FletcherParameters{};
  // The whole text serves as the name until a name= replaces it.
  params.name = text;
  bool width = false;
  bool delsum = false;
  std::optional<Wide> check;
  auto key = [&](const std::string& k, const std::string& v, std::optional<std::string>& error) {
    if (k == "width") {
      const std::optional<int> w = ReadWidth(v, 2, 64);
      // The width is split into two equal halves, so an odd one is refused; 24 gives two sums of
      // 12 bits.
      if (!w || *w % 2 != 0) {
        error = "width '" + v + "' is no even number from 2 to 64";
      } else {
        params.width = *w;
        width = true;
      }
    } else if (k == "modulus" || k == "module") {
      error = ReadNumber(k, v, params.modulus);
    } else if (k == "init" || k == "initb" || k == "addout") {
      // The choice yields the field itself, not a copy, so ReadNumber writes straight into params.
      error = ReadNumber(k, v, k == "init" ? params.initA : k == "initb" ? params.initB : params.addout);
    } else if (k == "swap") {
      error = keys::ReadBool(k, v, params.bSwap);
    } else {
      return false;
    }
    return true;
  };
  if (auto error = ReadModel(text, "fletcher", "width, modulus, init, initb, addout, swap", params.words, delsum, check,
                             &params.name, key))
    return error;
  if (!width) return "a Fletcher sum needs width=";
  // Modulus 2^(width/2) is modulus 0; values taken mod the modulus, as delsum takes them.
  const int h = params.HalfBits();
  // h is at most 32, so this shift cannot overflow. With width 32, a modulus of 65536 becomes 0.
  if (params.modulus == uint64_t{1} << h) params.modulus = 0;
  if (params.modulus == 1 || params.modulus > uint64_t{1} << h)
    return "the modulus must be 0 (2^" + std::to_string(h) + ") or from 2 to 2^" + std::to_string(h);
  // Tested before the halves are reduced below, where the masks would drop the excess bits
  // unnoticed.
  if ((params.addout & ~params.Mask()) != 0) return "addout has more bits than width=" + std::to_string(params.width);
  // The divisor comes from Modulus(), not from the field, which can be 0 at this point.
  const uint64_t m = params.Modulus();
  const uint64_t halfMask = (uint64_t{1} << h) - 1;
  params.initA %= m;
  params.initB %= m;
  // Each half is reduced by itself and put back in its place. With width 16 and modulus 255,
  // addout 0xff01 has halves 255 and 1, which become 0 and 1, so it is held as 0x0001.
  params.addout = ((params.addout >> h) & halfMask) % m << h | (params.addout & halfMask) % m;
  // Must pass before the Fletcher is built from the parameters.
  if (auto error = CheckFletcherParameters(params)) return error;
  const Fletcher fletcher(params);
  // The computed value is stored whether or not a check was given, and the given one is then
  // compared with it.
  params.check = fletcher.Value(fletcher.Update(fletcher.Initial(), kCheck, sizeof kCheck));
  return CheckHolds(check, params.check);
}

std::optional<std::string> ParsePolyHashParameters(std::string_view text, PolyHashParameters& params) {
  params = PolyHashParameters{};
  params.name = text;
  // These two record that the key was present, which the fields alone cannot tell: factor=0 counts
  // as given and is left to CheckPolyHashParameters to judge.
  bool width = false, factor = false;
  bool delsum = false;
  std::optional<Wide> check;
  auto key = [&](const std::string& k, const std::string& v, std::optional<std::string>& error) {
    if (k == "width") {
      const std::optional<int> w = ReadWidth(v, 8, 64);
      if (!w) {
        error = "width '" + v + "' is no number from 8 to 64";
      } else {
        params.width = *w;
        width = true;
      }
    } else if (k == "factor" || k == "init" || k == "addout") {
      // One call serves three keys, the choice naming the field to write. The flag below is or-ed
      // so that a later init or addout does not clear it.
      error = ReadNumber(k, v, k == "factor" ? params.factor : k == "init" ? params.init : params.addout);
      factor = factor || k == "factor";
    } else if (k == "mix") {
      if (v == "multiply-add") {
        params.form = PolyHashForm::MultiplyAdd;
      } else if (v == "multiply-xor") {
        params.form = PolyHashForm::MultiplyXor;
      } else if (v == "xor-multiply") {
        params.form = PolyHashForm::XorMultiply;
      } else {
        error = "mix '" + v + "' is not multiply-add, multiply-xor or xor-multiply";
      }
    } else {
      return false;
    }
    return true;
  };
  if (auto error = ReadModel(text, "polyhash", "width, factor, init, addout, mix", params.words, delsum, check,
                             &params.name, key))
    return error;
  if (!width || !factor) return "a polynomial hash needs at least width= and factor=";
  // This reader tests just the width's range and the numbers' 64 bits; the other rules are applied
  // here, before the hash is built.
  if (auto error = CheckPolyHashParameters(params)) return error;
  const PolyHash hash(params);
  params.check = hash.Value(hash.Update(hash.Initial(), kCheck, sizeof kCheck));
  return CheckHolds(check, params.check);
}

std::string FormatModSumModel(const ModSumParameters& params, ModelForm form) {
  // Four bits to a hexadecimal digit: a 32-bit sum is written with 8.
  const int digits = params.accumulatorBits / 4;
  const bool delsum = form == ModelForm::Delsum;
  const ModSum sum(params);
  // Undoes the reader's step: an empty stored order means the words' own order.
  WordOptions words{params.elementBytes, params.bBigEndian, params.storedBigEndian.value_or(params.bBigEndian),
                    params.bSigned};
  return std::string(delsum ? "modsum width=" : "width=") + std::to_string(params.accumulatorBits) +
         " modulus=" + keys::Hex(params.modulus, digits, form) + " init=" + keys::Hex(params.init, digits, form) +
         " negated=" + Bool(params.bNegate) +
         " check=" + keys::Hex(sum.Value(sum.Sum(kCheck, sizeof kCheck)), digits, form) +
         keys::WordText(words, delsum, delsum, true);
}

std::string FormatFletcherModel(const FletcherParameters& params, ModelForm form) {
  const int digits = params.Digits();
  // Rounded up, for halves that are no multiple of four bits: 5 bits take 2 digits.
  const int halfDigits = (params.HalfBits() + 3) / 4;
  const bool delsum = form == ModelForm::Delsum;
  std::string text = std::string(delsum ? "fletcher width=" : "width=") + std::to_string(params.width) +
                     " modulus=" + keys::Hex(params.modulus, halfDigits, form) +
                     " init=" + keys::Hex(params.initA, halfDigits, form);
  uint64_t addout = params.addout;
  if (delsum) {
    // No initb: B's initial value is added to B at the end as addout's B half is.
    const Residues mod(params.Modulus());
    // B's half is the high one, or the low one when the halves are swapped. With width 16, modulus
    // 255, initB 1 and addout 0, the text gets addout 0x0100, or 0x0001 with swap.
    const int h = params.HalfBits();
    const uint64_t halfMask = (uint64_t{1} << h) - 1;
    const int b = params.bSwap ? 0 : h;
    // Added modulo the modulus, so no carry reaches the other half: 254 and 1 give 0 for modulus
    // 255.
    const uint64_t half = mod.Add((addout >> b) & halfMask, params.initB);
    // B's old half is cleared before the new one is put in; A's half stays as it was.
    addout = (addout & ~(halfMask << b)) | half << b;
  } else {
    // The other form has a key for B's initial value, so addout is written unchanged there.
    text += " initb=" + keys::Hex(params.initB, halfDigits, form);
  }
  // Computed with the original initB and addout, not the folded one. Both describe the same sum,
  // so this check holds for either text.
  const Fletcher fletcher(params);
  const uint64_t check = fletcher.Value(fletcher.Update(fletcher.Initial(), kCheck, sizeof kCheck));
  text += " addout=" + keys::Hex(addout, digits, form) + " swap=" + Bool(params.bSwap) +
          " check=" + keys::Hex(check, digits, form) + keys::WordText(params.words, delsum, delsum, true);
  return text + keys::NameText(params.name, form);
}

std::string FormatPolyHashModel(const PolyHashParameters& params, ModelForm form) {
  const int digits = params.Digits();
  const bool delsum = form == ModelForm::Delsum;
  std::string text = std::string(delsum ? "polyhash width=" : "width=") + std::to_string(params.width) +
                     " factor=" + keys::Hex(params.factor, digits, form) +
                     " init=" + keys::Hex(params.init, digits, form) +
                     " addout=" + keys::Hex(params.addout, digits, form);
  // Multiply-add is written without mix=, so the text reads back correctly only while that is the
  // default form of PolyHashParameters.
  if (params.form == PolyHashForm::MultiplyXor) text += " mix=multiply-xor";
  if (params.form == PolyHashForm::XorMultiply) text += " mix=xor-multiply";
  const PolyHash hash(params);
  // Worked out afresh instead of taken from params.check, so parameters changed since they were
  // read still get a check that holds.
  const uint64_t check = hash.Value(hash.Update(hash.Initial(), kCheck, sizeof kCheck));
  text += " check=" + keys::Hex(check, digits, form) + keys::WordText(params.words, delsum, delsum, true);
  return text + keys::NameText(params.name, form);
}

}  // namespace model
