// Figures the benchmark reads from the process and the file system: the
// median of timed runs, resident memory, file sizes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace songloft::bench {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);
double Median(std::vector<double> values);

// Resident set now and its high-water mark, in KiB (from /proc/self/status);
// nullopt when the kernel does not say.
std::optional<int64_t> ResidentKib();
std::optional<int64_t> PeakResidentKib();
// The resident set's parts now: memory of the process's own, and pages of
// mapped files (the kernel's page cache, given back whenever it needs them).
std::optional<int64_t> AnonymousResidentKib();
std::optional<int64_t> FileResidentKib();
// Restarts the high-water mark at the current resident size; false when the
// kernel does not allow it.
bool ResetPeakResident();

// The high-water mark of AnonymousResidentKib while it lives, sampled every
// few milliseconds on a thread of its own (the kernel keeps none of its own).
class OwnMemoryPeak {
 public:
  OwnMemoryPeak();
  ~OwnMemoryPeak();
  OwnMemoryPeak(const OwnMemoryPeak&) = delete;
  OwnMemoryPeak& operator=(const OwnMemoryPeak&) = delete;
  // Stops sampling; the peak seen, or nullopt when the kernel does not say.
  std::optional<int64_t> Stop();

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> peak_{-1};
  std::thread sampler_;
};

// Sum of the sizes of the files that exist.
int64_t FileBytes(const std::vector<std::filesystem::path>& files);

}  // namespace songloft::bench
