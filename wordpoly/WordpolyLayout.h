// The CRC-16 tool's dialog template and control ids.
#pragma once

#include "DialogTemplate.h"
#include "ToolIds.h"

namespace wordpoly {
enum : int {
  kIdcPolynomial = 1004,
  kIdcInitial = 1005,
  kIdcCalculate = 1006,
  kIdcResult = 1007,
  kIdcTarget = 1008,
  kIdcLogOnMatch = 1009,
  kIdcScanAll = 1010,
  kIdcLog = 1011,
  kIdcClear = 1012,
};
}  // namespace wordpoly

extern const DialogTemplate kWordpolyTemplate;
