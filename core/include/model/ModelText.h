// Model strings of the sum and hash families in spanscan's form and delsum's, read and written;
// the CRCs' are in CrcParameters.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/CrcParameters.h"
#include "model/Fletcher.h"
#include "model/ModSum.h"
#include "model/PolyHash.h"

namespace model {

enum class ModelFamily { Crc, ModSum, Fletcher, PolyHash };

// The family a model text names by its first word (delsum's form: "crc", "modsum", "fletcher",
// "polyhash"); nothing when it starts with a parameter or an unknown word.
std::optional<ModelFamily> FamilyOf(std::string_view text);

// As ParseCrcParameters, key=value words in any order, the family word first in delsum's form,
// hexadecimal with or without 0x, check= verified against "123456789", name="..." (naming the
// model where the parameters have a name), and the word keys wordsize=8|16|32|64,
// in_endian=little|big, out_endian=little|big (a stored value's order) and
// signedness=signed|unsigned or signed=true|false. Words not given are little-endian in
// spanscan's form and big-endian in delsum's, both ways.
//
// modsum: width=8|16|32|64 (mandatory), modulus= (or module=; 0 or 2^width: 2^width), init=,
// negated=true|false.
std::optional<std::string> ParseModSumParameters(std::string_view text, ModSumParameters& params);
// fletcher: width= (mandatory, even, 2 to 64), modulus= (or module=; 0: 2^(width/2)), init= (the
// plain sum's), initb= (the sum of sums'; spanscan's own), addout= (packed), swap=true|false.
// Initial values and addout's halves are taken mod the modulus, as delsum does.
std::optional<std::string> ParseFletcherParameters(std::string_view text, FletcherParameters& params);
// polyhash: width= (mandatory, 8 to 64), factor= (mandatory), init=, addout=, and spanscan's own
// mix=multiply-add|multiply-xor|xor-multiply (h * f + d, the default; FNV-1; FNV-1a).
std::optional<std::string> ParsePolyHashParameters(std::string_view text, PolyHashParameters& params);

// params in that form (CrcParameters.h's ModelForm), check= (worked out) included, name="..." in delsum's form
// where there is a name. A Fletcher sum's initb is folded into addout's B half in delsum's form,
// which has no initb; a FNV hash keeps mix=, which delsum does not read.
std::string FormatModSumModel(const ModSumParameters& params, ModelForm form);
std::string FormatFletcherModel(const FletcherParameters& params, ModelForm form);
std::string FormatPolyHashModel(const PolyHashParameters& params, ModelForm form);

}  // namespace model
