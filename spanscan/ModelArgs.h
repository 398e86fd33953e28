// The models a --model option names, for every family: catalogue names, parameters in either form, @FILE, all.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/CrcParameters.h"
#include "model/Fletcher.h"
#include "model/ModSum.h"
#include "model/ModelText.h"
#include "model/PolyHash.h"
#include "model/Words.h"

// One model of a family, as the engine table makes its engine from it.
struct ChosenModel {
  std::variant<model::CrcParameters, model::WideCrcParameters, model::ModSumParameters, model::FletcherParameters,
               model::PolyHashParameters>
      params;

  std::string Name() const;
  int Bits() const;                  // a value's bits
  model::WordOptions Words() const;  // how it reads the input
  // Whether its spans can be searched at all (a CRC whose polynomial has x^0 can; the others always).
  bool Searchable() const;
};

// The models of texts, in order, for a command of family: catalogue names (case ignored, every alias),
// parameters in spanscan's form or delsum's (the family word first; another family's word is an error), @FILE
// (such texts one a line; bUnreadable when it cannot be read), all (the family's catalogue). A message otherwise.
std::optional<std::string> ParseModels(model::ModelFamily family, const std::vector<std::string>& texts,
                                       std::vector<ChosenModel>& models, bool& bUnreadable);

// What --word, --in-endian, --out-endian and --signed ask: the given ones replace a model's own.
struct WordChoice {
  std::optional<int> bytes;
  std::optional<bool> bInBigEndian, bOutBigEndian, bSigned;
};
void ApplyWords(const WordChoice& choice, ChosenModel& chosen);

// The catalogue of a family, each entry in both forms (spanscan's, then delsum's) with its aliases.
std::string CatalogueText(model::ModelFamily family);
