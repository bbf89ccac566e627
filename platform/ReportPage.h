// Page pictures: each finished page of a report as a list of drawing
// operations in page coordinates (thousandths of an inch from the paper's top
// left), the process-wide store that names them, and the page list through
// which a report hands its pages to the preview. Nothing here draws.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ReportDefinition.h"

namespace songloft::platform {

inline constexpr size_t kPageListEntryLength = 80;

enum class DrawKind { Text, Line, Box, Check };

struct DrawOperation {
  DrawKind kind = DrawKind::Text;
  // Text: the box the text stands in; Line: from (x, y) to (x + width,
  // y + height); Box and Check: the rectangle.
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::string text;  // Text and Check, in the Windows character set
  ReportFont font;   // always resolved: a name and a size
  ReportAlignment alignment = ReportAlignment::Left;
  bool clip = false;     // Text: cut at the box instead of running on
  bool checked = false;  // Check
  bool operator==(const DrawOperation&) const = default;
};

struct PagePicture {
  int32_t number = 0;  // 1-based page of its report
  int32_t width = kLetterWidth;
  int32_t height = kLetterHeight;
  std::vector<DrawOperation> operations;

  // The texts of the Text and Check operations, in drawing order.
  std::vector<std::string> Texts() const;

  // The page in a few bytes a drawing operation: each font once, numbers as
  // variable-length integers. Decode takes only what Encode gives, and is
  // false (leaving `page` unspecified) for anything else.
  std::string Encode() const;
  static bool Decode(std::string_view bytes, PagePicture* page);
  bool operator==(const PagePicture&) const = default;
};

using PagePointer = std::shared_ptr<const PagePicture>;

// Names page pictures so that a picture control (the preview's) can show one
// by its name. A listing of a large catalogue has tens of thousands of pages,
// and a person looks at a few: each page is kept encoded in a temporary file
// of the store's own, deleted as it is made, and read back when it is asked
// for, so that the memory held stays a few bytes a page. Where that file
// cannot be made or written, pages are kept encoded in memory instead. Safe
// from any thread.
class PageStore {
 public:
  // The temporary file goes into `folder`; empty: $TMPDIR, else /tmp.
  explicit PageStore(std::string folder = {});
  ~PageStore();
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  static PageStore& Instance();
  // A name unique in the store, shorter than a page list entry.
  std::string Add(const PagePicture& page);
  // Null for a name that is not (or no longer) stored, or whose page cannot
  // be read back.
  PagePointer Find(const std::string& name) const;
  void Remove(const std::string& name);
  size_t Count() const;
  // The encoded bytes of the pages kept in memory, not in the file.
  size_t BytesInMemory() const;

 private:
  struct Place {
    uint64_t offset = 0;
    uint32_t size = 0;
    bool in_memory = false;
  };
  bool OpenFile();
  bool WriteAll(uint64_t offset, const std::string& bytes);

  std::string folder_;
  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, Place> pages_;
  std::unordered_map<uint64_t, std::string> in_memory_;
  size_t bytes_in_memory_ = 0;
  int file_ = -1;
  bool file_failed_ = false;
  uint64_t end_ = 0;
  uint64_t next_ = 1;
};

// Pages in page order as a printer takes them: pages of the store by their
// names, each read back when it is reached, so that printing a long listing
// holds one page at a time; or pages at hand.
class PageSequence {
 public:
  PageSequence() = default;
  PageSequence(std::vector<PagePointer> pages) : pages_(std::move(pages)) {}  // NOLINT
  static PageSequence OfStored(std::vector<std::string> names);

  size_t size() const { return names_.empty() ? pages_.size() : names_.size(); }
  bool empty() const { return size() == 0; }
  // Null outside the sequence or for a page no longer stored.
  PagePointer operator[](size_t index) const;

 private:
  std::vector<PagePointer> pages_;
  std::vector<std::string> names_;
};

// The preview list: one entry per finished page naming its picture, in page
// order. The report appends to it; the procedure frees it.
class PageList {
 public:
  size_t Count() const { return entries_.size(); }
  // The 1-based entry's name, or empty outside the list.
  std::string Entry(size_t page) const;
  PagePointer Page(size_t page) const;
  void Append(const std::string& name);
  void Free() { entries_.clear(); }

 private:
  std::vector<std::string> entries_;
};

}  // namespace songloft::platform
