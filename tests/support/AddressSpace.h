// Makes allocation failure real in a test process: caps its address space a little above what it uses.
#pragma once

#include <cstdint>

// Limits the process's address space (RLIMIT_AS) to what it maps now plus headroom
// bytes, so that a larger allocation fails. Meant for a forked child: it cannot be undone.
// False when the limit cannot be set.
bool LimitAddressSpace(uint64_t headroom);
