// What the benchmarks share to take their figures: the median of runs, the
// microseconds an action takes, and a comma-separated list of sizes.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace songloft::bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Microseconds the action takes; says so on stderr when it fails.
inline double Time(const std::function<bool()>& action) {
  const auto start = std::chrono::steady_clock::now();
  if (!action()) std::fprintf(stderr, "the step did not complete\n");
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// "1000,10000" as numbers.
inline std::vector<int> ParseSizes(const std::string& list) {
  std::vector<int> sizes;
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = std::min(list.find(',', start), list.size());
    sizes.push_back(std::atoi(list.substr(start, end - start).c_str()));
    start = end + 1;
  }
  return sizes;
}

}  // namespace songloft::bench
