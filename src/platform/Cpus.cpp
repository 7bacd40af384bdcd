/*
 * Counts the CPUs in the calling thread's affinity mask, or the hardware's when that call fails.
 */
#include "platform/Cpus.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace kadrel {

int availableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace kadrel
