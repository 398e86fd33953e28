// The published catalogue of named CRC models, each with its check value.
#pragma once

#include <span>
#include <string_view>

#include "model/CrcParameters.h"

namespace model {

// Every model, in the catalogue's order (by width, then name).
std::span<const CrcParameters> CrcCatalogue();

// The model of that name (case ignored), or of a common alias (CRC-32, CRC-32C, CRC-16/CCITT-FALSE ...);
// nothing if there is none.
const CrcParameters* FindCrcModel(std::string_view name);

}  // namespace model
