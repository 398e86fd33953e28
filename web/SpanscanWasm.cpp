// The page's entry into spanscan: whole command lines, run one at a time over the files the worker has mounted.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Escape.h"
#include "HexFormat.h"
#include "Spanscan.h"
#include "model/CrcCatalogue.h"

// args: the command line after the program name, size bytes of UTF-8 with a NUL after each argument. Runs it as
// the native spanscan runs it and returns its exit status, standard output and error flushed first.
extern "C" EMSCRIPTEN_KEEPALIVE int SpanscanRun(const char* args, size_t size) {
  std::vector<std::string> argv;
  for (std::string_view rest(args, size); !rest.empty();) {
    const size_t end = rest.find('\0');
    argv.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  const ExitStatus status = RunSpanscan(argv);
  std::fflush(stdout);
  std::fflush(stderr);
  return static_cast<int>(status);
}

// The catalogue for the page's model list, as a JSON array of {"name", "width", "poly", "init", "refin",
// "refout", "xorout", "check"} (values as hexadecimal strings), in the catalogue's order. Lives as long as the
// module.
extern "C" EMSCRIPTEN_KEEPALIVE const char* SpanscanCatalogue() {
  static const std::string json = [] {
    std::string text = "[";
    for (const model::CrcParameters& params : model::CrcCatalogue()) {
      const int digits = params.Digits();
      auto hex = [&](std::string_view key, uint64_t value) {
        text += ",\"";
        text += key;
        text += "\":\"";
        AppendHex64(text, value, digits);
        text += '"';
      };
      text += text.size() == 1 ? "{\"name\":" : ",{\"name\":";
      text += QuoteJson(params.name);
      text += ",\"width\":" + std::to_string(params.width);
      hex("poly", params.poly);
      hex("init", params.init);
      text += params.refin ? ",\"refin\":true" : ",\"refin\":false";
      text += params.refout ? ",\"refout\":true" : ",\"refout\":false";
      hex("xorout", params.xorout);
      hex("check", params.check);
      text += '}';
    }
    return text + "]";
  }();
  return json.c_str();
}
