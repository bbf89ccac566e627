// The process's memory as Linux counts it, for benchmarks that print it:
// fields of /proc/self/status and a reset of the peak, so that a peak can
// be taken over one step of a run.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace songloft::bench {

// A field of /proc/self/status in KiB, -1 when it is not there: VmRSS the
// whole resident set, VmHWM its peak, RssAnon the memory of the process's
// own (without the pages of files it maps).
inline long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

// Lets VmHWM start again from the present resident set.
inline bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

inline double Mib(long kib) {
  return kib < 0 ? -1.0 : static_cast<double>(kib) / 1024;
}

}  // namespace songloft::bench
