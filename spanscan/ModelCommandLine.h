// The command lines of spanscan's crc and modsum: any CRC model, or a modular sum.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Offsets.h"
#include "model/CrcParameters.h"
#include "model/ModSum.h"

// Where each span's target is read when it is stored in the file.
struct StoredTarget {
  enum class Place { After, At } place = Place::After;
  uint64_t qwOffset = 0;  // At: the file offset
  bool bBigEndian = false;
};

struct ModelRequest {
  enum class Kind { Run, List, Help, Version, Usage } kind = Kind::Usage;
  std::string strMessage;                    // Usage: what is wrong
  bool bModSum = false;                      // modsum, else crc
  std::vector<model::CrcParameters> models;  // crc: in the order given, none narrower than --min-width
  model::ModSumParameters sum;               // modsum
  std::optional<uint64_t> target;
  std::optional<StoredTarget> stored;
  bool bScanAll = false;  // every span, not only those from START (implied by --stored)
  bool bCountOnly = false;
  unsigned nThreads = 0;  // threads that work: one model's join, or models at a time; 0: one per core
  std::string strFile;
  std::optional<OffsetText> start;
  std::optional<OffsetText> end;
};

bool IsModelCommand(std::string_view name);
// args as ParseCommandLine takes them, args[0] "crc" or "modsum".
ModelRequest ParseModelCommandLine(std::span<const std::string> args);
