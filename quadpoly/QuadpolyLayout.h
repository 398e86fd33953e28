// The CRC-32 tool's dialog template and control ids.
#pragma once

#include "DialogTemplate.h"
#include "ToolIds.h"

namespace quadpoly {
enum : int {
  kIdcCalculate = 1004,
  kIdcResult = 1005,
  kIdcStartUp = 1006,
  kIdcStartDown = 1007,
  kIdcEndUp = 1008,
  kIdcEndDown = 1009,
  kIdcLogOnMatch = 1010,
  kIdcTarget = 1011,
  kIdcScanAll = 1012,
  kIdcLog = 1013,
  kIdcClear = 1014,
};
}  // namespace quadpoly

extern const DialogTemplate kQuadpolyTemplate;
