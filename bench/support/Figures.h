// What the benchmarks share to take their figures: the median of runs, the
// microseconds an action takes, a comma-separated list of sizes, and the
// options of a benchmark run over catalogues of several sizes.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// --sizes, --runs, --dir and --keep, which every benchmark over catalogues
// of several sizes takes; each gives its own defaults.
struct SizedOptions {
  std::vector<int> sizes;
  int runs = 1;
  std::filesystem::path dir;  // empty: a new folder below the current one
  bool keep = false;          // leave the catalogues behind
};

// Takes argv[*i], and the value after it, when it is one of those options:
// true, with *i on the last argument taken.
inline bool TakeSizedOption(int argc, char** argv, int* i, SizedOptions* options) {
  const std::string argument = argv[*i];
  const bool has_value = *i + 1 < argc;
  if (argument == "--sizes" && has_value) {
    options->sizes = ParseSizes(argv[++*i]);
  } else if (argument == "--runs" && has_value) {
    options->runs = std::max(1, std::atoi(argv[++*i]));
  } else if (argument == "--dir" && has_value) {
    options->dir = argv[++*i];
  } else if (argument == "--keep") {
    options->keep = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace songloft::bench
