// SpilledPages: changed leaves of a long transaction that the cache had to
// let go of before the commit, kept as their images (encoded at offset 0)
// in a scratch file of their own beside the page file, so that a
// transaction needs no more memory than the cache's budget. The page file
// itself is not written before the commit: a program that stops leaves it
// as it was, and other programs read its committed pages meanwhile. The
// scratch file has no name (or, where the file system makes no such file,
// is deleted as soon as it is made), so that nothing of it outlives the
// process; its places are reused by images of their size.
#pragma once

#include "storage/pager/Layer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/FileSystem.h"

namespace songloft::storage {

class SpilledPages {
 public:
  SpilledPages() = default;
  ~SpilledPages();
  SpilledPages(const SpilledPages&) = delete;
  SpilledPages& operator=(const SpilledPages&) = delete;

  // Keeps the image of page `number` (not kept yet) and its first key,
  // making the scratch file beside `page_file` on first use. False when the
  // file cannot be made or written; then nothing is kept, and no page is
  // from then on until Clear.
  bool Put(const std::string& page_file, int64_t number, uint64_t change_order,
           std::string_view first_key, std::string_view image);
  bool Has(int64_t number) const { return places_.contains(number); }
  size_t Count() const { return places_.size(); }
  bool Empty() const { return places_.empty(); }
  // The size of the image kept for `number` (REQUIRES: Has(number)).
  size_t SizeOf(int64_t number) const { return places_.at(number).size; }
  uint64_t ChangeOrderOf(int64_t number) const { return places_.at(number).change_order; }
  // The first key of the page kept for `number`, by which placement finds
  // its parent without reading the image (REQUIRES: Has(number)).
  const std::string& FirstKeyOf(int64_t number) const { return places_.at(number).first_key; }
  // Files the image kept for `from` under `to` (REQUIRES: Has(from), not
  // Has(to)): placement moves a spilled page without taking it back.
  void Renumber(int64_t from, int64_t to);
  // The number of the page kept with `change_order`, if one is.
  bool FindChangeOrder(uint64_t change_order, int64_t* number) const;
  // The change orders kept, ascending.
  std::vector<uint64_t> ChangeOrders() const;
  // The image kept for `number` into *image: 0 or the read's error.
  // REQUIRES: Has(number).
  int Read(int64_t number, std::string* image) const;
  // Lets go of the image kept for `number` (REQUIRES: Has(number)).
  void Forget(int64_t number);
  // The numbers kept, in ascending order.
  std::vector<int64_t> Numbers() const;
  // Forgets every image and closes the scratch file.
  void Clear();

 private:
  struct Place {
    uint64_t offset = 0;
    uint32_t size = 0;
    uint64_t change_order = 0;
    std::string first_key;
  };
  bool MakeFile(const std::string& page_file);

  std::unique_ptr<os::File> file_;
  std::string undeleted_;  // the scratch file's path while it could not be deleted
  bool failed_ = false;
  uint64_t end_ = 0;
  std::unordered_map<int64_t, Place> places_;
  std::map<uint64_t, int64_t> by_change_order_;
  std::unordered_map<uint32_t, std::vector<uint64_t>> free_;  // by size
};

}  // namespace songloft::storage
