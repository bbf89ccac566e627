// The scratch file of a transaction's spilled pages (see SpilledPages.h).
#include "storage/pager/SpilledPages.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "os/Errors.h"

namespace songloft::storage {

namespace {

std::atomic<uint64_t> scratch_files{0};

}  // namespace

SpilledPages::~SpilledPages() {
  Clear();
}

bool SpilledPages::MakeFile(const std::string& page_file) {
  os::FileSystem& files = os::CurrentFileSystem();
  end_ = 0;
  const std::string directory = std::filesystem::path(page_file).parent_path().string();
  if (files.OpenUnnamed(directory.empty() ? "." : directory, &file_) == 0) return true;
  // Else a file named by process and count, so that no two transactions
  // share one, deleted at once: only a stop in between leaves it.
  const std::string path = page_file + ".spill-" + std::to_string(getpid()) + "-" +
                           std::to_string(scratch_files.fetch_add(1));
  if (files.Open(path, os::OpenMode(true, true), &file_) != 0) {
    file_.reset();
    return false;
  }
  if (files.Delete(path) != 0) undeleted_ = path;
  return true;
}

bool SpilledPages::Put(const std::string& page_file, int64_t number, uint64_t change_order,
                       std::string_view first_key, std::string_view image) {
  if (failed_) return false;
  if (file_ == nullptr && !MakeFile(page_file)) {
    failed_ = true;
    return false;
  }
  const auto size = static_cast<uint32_t>(image.size());
  std::vector<uint64_t>& free = free_[size];
  const bool reused = !free.empty();
  const uint64_t offset = reused ? free.back() : end_;
  if (file_->Write(offset, image.data(), image.size()) != 0) {
    failed_ = true;
    return false;
  }
  if (reused) {
    free.pop_back();
  } else {
    end_ += size;
  }
  places_[number] = {offset, size, change_order, std::string(first_key)};
  by_change_order_[change_order] = number;
  return true;
}

int SpilledPages::Read(int64_t number, std::string* image) const {
  const Place& place = places_.at(number);
  image->resize(place.size);
  size_t got = 0;
  const int error = file_->Read(place.offset, image->data(), place.size, &got);
  if (error != 0) return error;
  return got == place.size ? 0 : os::kReadFault;
}

void SpilledPages::Forget(int64_t number) {
  const auto found = places_.find(number);
  free_[found->second.size].push_back(found->second.offset);
  by_change_order_.erase(found->second.change_order);
  places_.erase(found);
}

void SpilledPages::Renumber(int64_t from, int64_t to) {
  auto node = places_.extract(from);
  node.key() = to;
  by_change_order_[node.mapped().change_order] = to;
  places_.insert(std::move(node));
}

std::vector<int64_t> SpilledPages::Numbers() const {
  std::vector<int64_t> numbers;
  numbers.reserve(places_.size());
  for (const auto& [number, place] : places_) numbers.push_back(number);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

bool SpilledPages::FindChangeOrder(uint64_t change_order, int64_t* number) const {
  const auto found = by_change_order_.find(change_order);
  if (found == by_change_order_.end()) return false;
  *number = found->second;
  return true;
}

std::vector<uint64_t> SpilledPages::ChangeOrders() const {
  std::vector<uint64_t> orders;
  orders.reserve(by_change_order_.size());
  for (const auto& [order, number] : by_change_order_) orders.push_back(order);
  return orders;
}

void SpilledPages::Clear() {
  places_.clear();
  by_change_order_.clear();
  free_.clear();
  file_.reset();
  if (!undeleted_.empty()) {
    os::CurrentFileSystem().Delete(undeleted_);
    undeleted_.clear();
  }
  failed_ = false;
  end_ = 0;
}

}  // namespace songloft::storage
