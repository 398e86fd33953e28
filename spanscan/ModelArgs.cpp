// Reads --model texts of every family into models, and lists each family's catalogue.
#include "ModelArgs.h"

#include "ModelFile.h"
#include "model/CrcCatalogue.h"
#include "model/WideCrc.h"

namespace {

// The words stand in the order of ModelFamily's values, because FamilyWord indexes by them. A
// family added or moved there needs the same change here, or messages would name the wrong family
// or read past the array.
constexpr const char* kFamilyWords[] = {"crc", "modsum", "fletcher", "polyhash"};

std::string FamilyWord(model::ModelFamily family) { return kFamilyWords[static_cast<int>(family)]; }

// The catalogue entries of a family, as models.
std::vector<ChosenModel> Catalogue(model::ModelFamily family) {
  std::vector<ChosenModel> models;
  // CRCs come from two tables, those held as CrcParameters first and the wide ones after them, so
  // both --model all and the listing keep that order.
  switch (family) {
    case model::ModelFamily::Crc:
      for (const model::CrcParameters& p : model::CrcCatalogue()) models.push_back({p});
      for (const model::WideCrcParameters& p : model::WideCrcCatalogue()) models.push_back({p});
      break;
    case model::ModelFamily::Fletcher:
      for (const model::FletcherParameters& p : model::FletcherCatalogue()) models.push_back({p});
      break;
    case model::ModelFamily::PolyHash:
      for (const model::PolyHashParameters& p : model::PolyHashCatalogue()) models.push_back({p});
      break;
    // A modular sum has no catalogue, so the list stays empty: ParseModels turns that into an
    // error for "all", and CatalogueText returns an empty text.
    case model::ModelFamily::ModSum: break;
  }
  return models;
}

// The entry of a family's catalogue of that name, case ignored.
std::optional<ChosenModel> Named(model::ModelFamily family, std::string_view name) {
  switch (family) {
    case model::ModelFamily::Crc:
      // The wide table is asked only when this one has no such name, so an entry here wins over a
      // wide one. Either is copied into the result.
      if (const model::CrcParameters* p = model::FindCrcModel(name)) return ChosenModel{*p};
      if (const model::WideCrcParameters* p = model::FindWideCrcModel(name)) return ChosenModel{*p};
      break;
    case model::ModelFamily::Fletcher:
      if (const model::FletcherParameters* p = model::FindFletcherModel(name)) return ChosenModel{*p};
      break;
    case model::ModelFamily::PolyHash:
      if (const model::PolyHashParameters* p = model::FindPolyHashModel(name)) return ChosenModel{*p};
      break;
    case model::ModelFamily::ModSum: break;
  }
  return std::nullopt;
}

// Parameters in either form, as the family reads them.
std::optional<std::string> Parse(model::ModelFamily family, const std::string& text, ChosenModel& chosen) {
  // The family's parameters as parse reads them into params, chosen if they are sound.
  auto read = [&](auto params, auto parse) -> std::optional<std::string> {
    // params is a fresh value that parse fills in. On an error chosen is left as it was, so a
    // half-read model never reaches it.
    if (auto error = parse(text, params)) return error;
    chosen.params = params;
    return std::nullopt;
  };
  switch (family) {
    case model::ModelFamily::Crc: {
      // The width decides which type holds the CRC, and it is known only after parsing, so the
      // wide reader goes first. With width=82 its result is kept; with width=32 it is dropped and
      // the same text is read again as CrcParameters. A text must therefore pass the wide reader
      // whatever its width.
      model::WideCrcParameters wide;
      if (auto error = model::ParseWideCrcParameters(text, wide)) return error;
      if (wide.width > 64) {
        chosen.params = wide;
        return std::nullopt;
      }
      return read(model::CrcParameters{}, model::ParseCrcParameters);
    }
    case model::ModelFamily::ModSum: return read(model::ModSumParameters{}, model::ParseModSumParameters);
    case model::ModelFamily::Fletcher: return read(model::FletcherParameters{}, model::ParseFletcherParameters);
    case model::ModelFamily::PolyHash: return read(model::PolyHashParameters{}, model::ParsePolyHashParameters);
  }
  return std::nullopt;
}

}  // namespace

std::string ChosenModel::Name() const {
  return std::visit(
      [](const auto& p) -> std::string {
        if constexpr (requires { p.name; }) return p.name;
        return "modsum";  // a modular sum's parameters name none
      },
      params);
}

int ChosenModel::Bits() const {
  // A modular sum keeps its size in accumulatorBits, so it is handled before the generic visit
  // looks for a width member.
  if (const auto* sum = std::get_if<model::ModSumParameters>(&params)) return sum->accumulatorBits;
  return std::visit(
      [](const auto& p) -> int {
        if constexpr (requires { p.width; }) return p.width;
        return 0;
      },
      params);
}

model::WordOptions ChosenModel::Words() const {
  if (const auto* sum = std::get_if<model::ModSumParameters>(&params)) {
    // An unset storedBigEndian means the sum is stored in the order its elements are read: with
    // bBigEndian true and nothing set, the output order is big-endian too.
    return {sum->elementBytes, sum->bBigEndian, sum->storedBigEndian.value_or(sum->bBigEndian), sum->bSigned};
  }
  return std::visit(
      [](const auto& p) -> model::WordOptions {
        if constexpr (requires { p.words; }) return p.words;
        return {};
      },
      params);
}

bool ChosenModel::Searchable() const {
  // Bit 0 of poly is the coefficient of x^0. For example 0x1021 ends in a 1 bit and can be
  // searched, while 0x8004 cannot.
  if (const auto* crc = std::get_if<model::CrcParameters>(&params)) return (crc->poly & 1) != 0;
  if (const auto* wide = std::get_if<model::WideCrcParameters>(&params)) return (wide->poly & 1) != 0;
  return true;
}

void ApplyWords(const WordChoice& choice, ChosenModel& chosen) {
  auto apply = [&](model::WordOptions& words) {
    // Each option is tested for being given, not for its value, so an explicit false still
    // replaces a model's true.
    if (choice.bytes) words.bytes = *choice.bytes;
    if (choice.bInBigEndian) words.bInBigEndian = *choice.bInBigEndian;
    if (choice.bOutBigEndian) words.bOutBigEndian = *choice.bOutBigEndian;
    if (choice.bSigned) words.bSigned = *choice.bSigned;
  };
  if (auto* sum = std::get_if<model::ModSumParameters>(&chosen.params)) {
    // The sum has no words member, so its fields are gathered into WordOptions, changed there and
    // written back.
    model::WordOptions words = chosen.Words();
    apply(words);
    sum->elementBytes = words.bytes;
    sum->bBigEndian = words.bInBigEndian;
    sum->bSigned = words.bSigned;
    // Written back only when asked for. With --in-endian big alone, an unset stored order stays
    // unset and goes on following the input order; copying words.bOutBigEndian here would pin it
    // to the order from before the change.
    if (choice.bOutBigEndian) sum->storedBigEndian = words.bOutBigEndian;
    return;
  }
  std::visit(
      [&](auto& p) {
        // Models without a words member pass through unchanged, and no error tells the caller that
        // the choice had no effect.
        if constexpr (requires { p.words; }) apply(p.words);
      },
      chosen.params);
}

std::optional<std::string> ParseModels(model::ModelFamily family, const std::vector<std::string>& texts,
                                       std::vector<ChosenModel>& models, bool& bUnreadable) {
  // Models are appended as the texts are read, so after an error the vector may already hold those
  // of earlier texts. The order of the tests below matters: a text is taken by the first form it
  // fits.
  for (const std::string& text : texts) {
    if (text.empty()) return "--model: an empty name";
    if (text.starts_with("@")) {
      std::vector<std::string> lines;
      const ModelFileResult read = ReadModelFile(text.substr(1), lines);
      // The flag is only ever raised here, so the caller has to start it at false. It is set
      // before the error returns, which lets the caller tell an unreadable file from a bad text.
      if (read.bUnreadable) bUnreadable = true;
      if (!read.strError.empty()) return "--model: " + read.strError;
      for (const std::string& line : lines) {
        // Refusing "@" inside a file keeps the recursion below to one level; a file that named
        // itself would otherwise never end.
        if (line == "all" || line.starts_with("@")) return "--model: a model file names models, not '" + line + "'";
      }
      if (auto error = ParseModels(family, lines, models, bUnreadable)) return error;
    } else if (text == "all") {
      const std::vector<ChosenModel> all = Catalogue(family);
      if (all.empty()) return "--model: " + FamilyWord(family) + " has no catalogue: give its parameters";
      models.insert(models.end(), all.begin(), all.end());
    } else if (const std::optional<model::ModelFamily> named = model::FamilyOf(text); named && *named != family) {
      // Tested before the parameters and the names, so a text of another family is answered with
      // the command that takes it, not with a parse error or an unknown name.
      return "--model: '" + text + "' is a " + FamilyWord(*named) + " model: spanscan " + FamilyWord(*named) +
             " takes it";
    } else if (text.find('=') != std::string::npos) {
      // An equals sign marks parameters, so such a text is never looked up in the catalogue.
      ChosenModel chosen;
      if (auto error = Parse(family, text, chosen)) return "--model: " + *error;
      models.push_back(chosen);
    } else if (std::optional<ChosenModel> chosen = Named(family, text)) {
      models.push_back(*chosen);
    } else {
      return "--model: no " + FamilyWord(family) + " model is named '" + text + "' (see --list-models)";
    }
  }
  return std::nullopt;
}

std::string CatalogueText(model::ModelFamily family) {
  std::string text;
  for (const ChosenModel& chosen : Catalogue(family)) {
    std::visit(
        [&](const auto& p) {
          using P = std::decay_t<decltype(p)>;
          // P is a single type in each instantiation, so one return survives and gives the lambda
          // its type. A new alternative in the variant needs its own line here, or format returns
          // nothing and the concatenations below do not compile.
          auto format = [&](model::ModelForm form) {
            if constexpr (std::is_same_v<P, model::CrcParameters>) return model::FormatCrcModel(p, form);
            if constexpr (std::is_same_v<P, model::WideCrcParameters>) return model::FormatWideCrcModel(p, form);
            if constexpr (std::is_same_v<P, model::FletcherParameters>) return model::FormatFletcherModel(p, form);
            if constexpr (std::is_same_v<P, model::PolyHashParameters>) return model::FormatPolyHashModel(p, form);
            if constexpr (std::is_same_v<P, model::ModSumParameters>) return model::FormatModSumModel(p, form);
          };
          text += chosen.Name() + " " + format(model::ModelForm::Spanscan) + "\n";
          text += "  " + format(model::ModelForm::Delsum) + "\n";
          // Aliases are looked up for CrcParameters alone; entries of other types, wide CRCs among
          // them, get just their two lines.
          if constexpr (std::is_same_v<P, model::CrcParameters>) {
            const std::span<const std::string_view> aliases = model::CrcAliases(p.name);
            if (!aliases.empty()) {
              text += "  alias";
              for (const std::string_view alias : aliases) {
                text += ' ';
                text += alias;
              }
              text += "\n";
            }
          }
        },
        chosen.params);
  }
  return text;
}
