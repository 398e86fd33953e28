// The address-space cap for allocation-failure tests.
#include "AddressSpace.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

bool LimitAddressSpace(uint64_t headroom) {
  // The first field of statm is the mapped size in pages. Measured, not guessed:
  // under AddressSanitizer the shadow memory alone maps terabytes.
  uint64_t pages = 0;
  if (!(std::ifstream("/proc/self/statm") >> pages)) return false;
  const rlim_t limit = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + headroom;
  const rlimit cap{limit, limit};
  return setrlimit(RLIMIT_AS, &cap) == 0;
}
