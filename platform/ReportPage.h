// Page pictures: each finished page of a report as a list of drawing
// operations in page coordinates (thousandths of an inch from the paper's top
// left), the process-wide store that names them, and the page list through
// which a report hands its pages to the preview. Nothing here draws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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
};

using PagePointer = std::shared_ptr<const PagePicture>;

// Names page pictures so that a picture control (the preview's) can show one
// by its name. Safe from any thread.
class PageStore {
 public:
  static PageStore& Instance();
  // A name unique in the process, shorter than a page list entry.
  std::string Add(PagePointer page);
  // Null for a name that is not (or no longer) stored.
  PagePointer Find(const std::string& name) const;
  void Remove(const std::string& name);
  size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, PagePointer> pages_;
  uint64_t next_ = 1;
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
