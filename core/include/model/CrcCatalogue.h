// The published catalogue of named CRC models, each with its check value.
#pragma once

#include <span>
#include <string_view>

#include "model/CrcParameters.h"

namespace model {

// Every model, in the catalogue's order (by width, then name).
std::span<const CrcParameters> CrcCatalogue();

// The model of that name or of one of its aliases (CRC-32, PKZIP, KERMIT, XMODEM, MODBUS ...), case
// ignored; nothing if there is none.
const CrcParameters* FindCrcModel(std::string_view name);

// The catalogue's aliases of the model named name (as the catalogue spells it), in its order;
// none for a model without aliases or a name not in the catalogue.
std::span<const std::string_view> CrcAliases(std::string_view name);

}  // namespace model
