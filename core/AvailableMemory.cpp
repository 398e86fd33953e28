// The memory this process can still take, from the system's, the address-space limit's and the cgroup's figures.
#include "AvailableMemory.h"

#include <algorithm>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten/heap.h>
#include <malloc.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)

// The number after key in a "key: value kB" file such as /proc/meminfo, in bytes.
uint64_t KibibytesAfter(const char* path, const std::string& key) {
  std::ifstream file(path);
  for (std::string word; file >> word;) {
    if (word == key) {
      uint64_t kib = 0;
      if (file >> kib) return kib << 10;
      break;
    }
  }
  return UINT64_MAX;
}

// A cgroup file's number ("max" or no file: none).
uint64_t CgroupNumber(const std::string& path) {
  std::ifstream file(path);
  std::string text;
  if (!(file >> text) || text == "max") return UINT64_MAX;
  try {
    return std::stoull(text);
  } catch (const std::exception&) {
    return UINT64_MAX;
  }
}

// What the cgroup v2 of this process still allows: its memory.max less its memory.current.
uint64_t CgroupLeft() {
  std::ifstream self("/proc/self/cgroup");
  for (std::string line; std::getline(self, line);) {
    if (!line.starts_with("0::")) continue;
    const std::string dir = "/sys/fs/cgroup" + line.substr(3);
    const uint64_t limit = CgroupNumber(dir + "/memory.max");
    if (limit == UINT64_MAX) return UINT64_MAX;
    const uint64_t used = CgroupNumber(dir + "/memory.current");
    return used == UINT64_MAX || used >= limit ? 0 : limit - used;
  }
  return UINT64_MAX;
}

// The address space left under RLIMIT_AS.
uint64_t AddressSpaceLeft() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  if (!(statm >> pages)) return UINT64_MAX;
  const uint64_t mapped = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return mapped >= limit.rlim_cur ? 0 : limit.rlim_cur - mapped;
}

#endif

}  // namespace

uint64_t AddressSpaceAvailable() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailVirtual : UINT64_MAX;
#elif defined(__EMSCRIPTEN__)
  return AvailableMemory();   // the heap is all the address space there is
#else
  return AddressSpaceLeft();
#endif
}

uint64_t ThreadStackBytes() {
#ifdef _WIN32
  return uint64_t{1} << 20;  // the reserve of a thread the C++ library starts
#elif defined(__EMSCRIPTEN__)
  return uint64_t{64} << 10;  // the page runs one thread; its stack is emscripten's default
#else
  // glibc gives a thread the soft stack limit, or 2 MiB where it is unlimited.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return uint64_t{2} << 20;
  return limit.rlim_cur;
#endif
}

uint64_t AvailableMemory() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return UINT64_MAX;
  return std::min<uint64_t>(status.ullAvailPageFile, status.ullAvailVirtual);
#elif defined(__EMSCRIPTEN__)
  // WebAssembly's memory grows up to its maximum (4 GiB for the page) and never shrinks: what it may still grow
  // by, and what the allocator holds free.
  const struct mallinfo info = mallinfo();
  return uint64_t{emscripten_get_heap_max()} - emscripten_get_heap_size() + static_cast<uint64_t>(info.fordblks);
#else
  return std::min({KibibytesAfter("/proc/meminfo", "MemAvailable:"), AddressSpaceLeft(), CgroupLeft()});
#endif
}
