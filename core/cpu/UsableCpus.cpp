// How many CPUs this process may run on: its affinity mask, and the cgroup's CPU quota.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "BruteForce.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace {

#if defined(__linux__)
// The CPUs of a quota of quota microseconds a period of period, rounded up.
std::optional<unsigned> QuotaCpus(double quota, double period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  return static_cast<unsigned>(std::max(1.0, std::ceil(quota / period)));
}

// cgroup v2: "max 100000" or "150000 100000" in cpu.max.
std::optional<unsigned> CgroupV2Cpus(const std::string& dir) {
  std::ifstream file(dir + "/cpu.max");
  std::string quota;
  double period = 0;
  if (!(file >> quota >> period) || quota == "max") return std::nullopt;
  return QuotaCpus(std::stod(quota), period);
}

// cgroup v1: cpu.cfs_quota_us (-1 for none) and cpu.cfs_period_us.
std::optional<unsigned> CgroupV1Cpus(const std::string& dir) {
  std::ifstream quotaFile(dir + "/cpu.cfs_quota_us"), periodFile(dir + "/cpu.cfs_period_us");
  double quota = 0, period = 0;
  if (!(quotaFile >> quota) || !(periodFile >> period)) return std::nullopt;
  return QuotaCpus(quota, period);
}

// The smallest quota on the way from the process's cgroup up to the root, under the usual
// mount points: a parent's quota limits its children too.
std::optional<unsigned> CgroupCpus() {
  std::ifstream cgroups("/proc/self/cgroup");
  std::optional<unsigned> cpus;
  auto take = [&](std::optional<unsigned> found) {
    if (found) cpus = cpus ? std::min(*cpus, *found) : *found;
  };
  for (std::string line; std::getline(cgroups, line);) {
    // hierarchy-id:controllers:path; v2 has the id 0 and no controllers.
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    const bool v2 = controllers.empty();
    std::istringstream names(controllers);
    bool cpu = false;
    for (std::string name; std::getline(names, name, ',');) cpu = cpu || name == "cpu";
    if (!v2 && !cpu) continue;
    const std::string root = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/cpu";
    for (;;) {
      take(v2 ? CgroupV2Cpus(root + path) : CgroupV1Cpus(root + path));
      if (path.empty() || path == "/") break;
      path = path.substr(0, path.rfind('/'));
    }
  }
  return cpus;
}
#endif

}  // namespace

unsigned UsableCpuCount() {
  unsigned cpus = 0;
#if defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    cpus = static_cast<unsigned>(__builtin_popcountll(static_cast<unsigned long long>(process)));
  }
#elif defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
  if (const std::optional<unsigned> quota = CgroupCpus()) cpus = cpus == 0 ? *quota : std::min(cpus, *quota);
#endif
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  return std::max(cpus, 1u);
}
