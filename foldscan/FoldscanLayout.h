// The sum tool's dialog template and control ids.
#pragma once

#include "DialogTemplate.h"
#include "ToolIds.h"

namespace foldscan {
enum : int {
  kIdcTarget = 1005,
  kIdcInitial = 1006,
  kIdcAdd = 1010,
  kIdcLogOnMatch = 1011,
  kIdcScanAll = 1012,
  kIdcSubtract = 1013,
  kIdcXor = 1014,
  kIdcLog = 1016,
  kIdcClear = 1017,
};
}  // namespace foldscan

extern const DialogTemplate kFoldscanTemplate;
