// How much memory this process can still take: checked before a large allocation, so that a range or a join that
// does not fit is refused with its need instead of being killed by the system part way.
#pragma once

#include <cstdint>

// The least of: the memory the system reports available (Linux MemAvailable; Windows the commit left), the
// address space left under this process's limit (RLIMIT_AS), and its cgroup's memory limit less its usage.
// UINT64_MAX where none of them can be read.
uint64_t AvailableMemory();

// The address space left under this process's limit (RLIMIT_AS; UINT64_MAX where none is set): what reserved but
// untouched memory, such as threads' stacks, takes.
uint64_t AddressSpaceAvailable();

// The address space a thread's stack takes (its default size): a thread that cannot have it is not started, and
// a thousand of them take gigabytes of a capped address space.
uint64_t ThreadStackBytes();
