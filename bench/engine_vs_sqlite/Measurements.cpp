// Figures read from the process and the file system (see Measurements.h).
#include "bench/engine_vs_sqlite/Measurements.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace songloft::bench {
namespace {

// Scans the kernel's status text for the line that starts with the field name and its colon; the
// colon keeps a name from matching a longer one. From "VmRSS:    1234 kB" the digits give 1234, as
// stoll skips the leading blanks and stops at the unit.
std::optional<int64_t> StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      try {
        return std::stoll(line.substr(field.size() + 1));
      } catch (...) {
        return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's runs in order. {3, 1, 2} gives 2, {4, 1, 3, 2}
// gives 2.5, and no values give 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::optional<int64_t> ResidentKib() {
  return StatusKib("VmRSS");
}
std::optional<int64_t> PeakResidentKib() {
  return StatusKib("VmHWM");
}
std::optional<int64_t> AnonymousResidentKib() {
  return StatusKib("RssAnon");
}
std::optional<int64_t> FileResidentKib() {
  return StatusKib("RssFile");
}

// The thread may start at once because stop_ and peak_ are declared before sampler_ and so are
// already set. It alone writes peak_, so a load followed by a store loses nothing.
OwnMemoryPeak::OwnMemoryPeak()
    : sampler_([this] {
        while (!stop_.load()) {
          if (const auto now = AnonymousResidentKib(); now && *now > peak_.load()) {
            peak_.store(*now);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }) {}

OwnMemoryPeak::~OwnMemoryPeak() {
  Stop();
}

// May be called again, also by the destructor: after the join the thread is no longer joinable and
// the stored peak is returned. A peak still at -1 means that no sample was read.
std::optional<int64_t> OwnMemoryPeak::Stop() {
  if (sampler_.joinable()) {
    stop_.store(true);
    sampler_.join();
  }
  const int64_t peak = peak_.load();
  return peak >= 0 ? std::optional<int64_t>(peak) : std::nullopt;
}

bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The flush pushes the write to the kernel now, so a refusal shows in the stream's state below.
  clear.flush();
  return static_cast<bool>(clear);
}

int64_t FileBytes(const std::vector<std::filesystem::path>& files) {
  int64_t total = 0;
  for (const auto& file : files) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (!error) total += static_cast<int64_t>(size);
  }
  return total;
}

}  // namespace songloft::bench
