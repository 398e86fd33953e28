// spanscan's entry: the console set up for UTF-8, then the run.
#include "Console.h"
#include "Spanscan.h"

int main(int argc, char** argv) {
  const ConsoleSession console;
  const std::vector<std::string> args = Utf8Arguments(argc, argv);
  return static_cast<int>(RunSpanscan(args));
}
