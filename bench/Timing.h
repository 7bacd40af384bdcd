#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace kadrel::bench {

// The median wall time of runs calls of work, in milliseconds.
template <typename Work>
double medianMs(int runs, Work work) {
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace kadrel::bench
