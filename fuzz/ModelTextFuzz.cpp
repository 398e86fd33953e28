// Fuzz target: model strings of every family, a line each as a model file holds them; whatever reads
// without a message is written in both forms and must read back to the same parameters.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/ModelText.h"

namespace {

[[noreturn]] void Fail(const char* family, const std::string& line, const std::string& written) {
  std::fprintf(stderr, "%s: '%s' was written as '%s', which reads back otherwise\n", family, line.c_str(),
               written.c_str());
  std::abort();
}

template <class Params>
Params Unnamed(Params params) {
  params.name.clear();
  return params;
}

// Reads line with parse; when it reads, writes it in each form with format and reads that back,
// which must give what same says is the same.
template <class Params, class Parse, class Format, class Same>
void RoundTrip(const char* family, const std::string& line, Parse parse, Format format, Same same) {
  Params params;
  if (parse(line, params)) return;
  for (const model::ModelForm form : {model::ModelForm::Spanscan, model::ModelForm::Delsum}) {
    const std::string written = format(params, form);
    Params back;
    if (parse(written, back) || !same(params, back, form)) Fail(family, line, written);
  }
}

// Equal but for the name, which only delsum's form writes, and only a name that is no model text.
template <class Params>
bool SameParameters(const Params& a, const Params& b, model::ModelForm form) {
  const bool named =
      form == model::ModelForm::Delsum && !a.name.empty() && a.name.find_first_of("\"=") == std::string::npos;
  return Unnamed(a) == Unnamed(b) && (!named || a.name == b.name);
}

void ReadLine(const std::string& line) {
  (void)model::FamilyOf(line);
  RoundTrip<model::CrcParameters>("crc", line, model::ParseCrcParameters, model::FormatCrcModel,
                                  SameParameters<model::CrcParameters>);
  RoundTrip<model::WideCrcParameters>("wide crc", line, model::ParseWideCrcParameters, model::FormatWideCrcModel,
                                      SameParameters<model::WideCrcParameters>);
  RoundTrip<model::PolyHashParameters>("polyhash", line, model::ParsePolyHashParameters, model::FormatPolyHashModel,
                                       SameParameters<model::PolyHashParameters>);
  RoundTrip<model::ModSumParameters>(
      "modsum", line, model::ParseModSumParameters, model::FormatModSumModel,
      [](const model::ModSumParameters& a, const model::ModSumParameters& b, model::ModelForm) { return a == b; });
  // delsum's form has no initb: it goes into addout's B half, so the two must give the same values.
  RoundTrip<model::FletcherParameters>(
      "fletcher", line, model::ParseFletcherParameters, model::FormatFletcherModel,
      [&](const model::FletcherParameters& a, const model::FletcherParameters& b, model::ModelForm form) {
        if (form == model::ModelForm::Spanscan) return SameParameters(a, b, form);
        const model::Fletcher x(a), y(b);
        const auto* p = reinterpret_cast<const uint8_t*>(line.data());
        return x.Value(x.Update(x.Initial(), p, line.size())) == y.Value(y.Update(y.Initial(), p, line.size())) &&
               x.Value(x.Initial()) == y.Value(y.Initial());
      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // As a model file: one model a line, CR LF or LF, blank lines and "#" lines skipped.
  for (size_t from = 0; from <= text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    ReadLine(line.substr(first));
  }
  return 0;
}
