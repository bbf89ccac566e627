// Cursor state; the searches that place and use cursors are PhysicalFile's.
#include "storage/pager/Cursor.h"

#include "storage/format/CachedPage.h"

namespace songloft::storage {

bool Cursor::Attached() const {
  std::shared_ptr<CachedPage> page = page_.lock();
  return placed_ && page != nullptr && page->in_cache && page->shape == page_shape_;
}

void Cursor::Place(std::string_view key) {
  placed_ = true;
  key_.assign(key);
  page_.reset();
  range_.known = false;
  after_known_ = false;
}

void Cursor::Clear() {
  placed_ = false;
  key_.clear();
  page_.reset();
  range_.known = false;
  after_known_ = false;
}

}  // namespace songloft::storage
