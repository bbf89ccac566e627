// Work variables that a form binds its controls to in place of the record
// fields they edit. A number entry bound straight to a narrow field would
// have what the person typed cut to the field's width before any check saw
// it (65537 in a 16-bit field is 1); bound to a wide work variable, the
// form checks the whole value and stores it only once it passes. A memo is
// edited through a buffer of its declared size, which the form copies from
// the memo before showing it and back before writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "values/Value.h"

namespace songloft::platform {

// A number as the person entered it, wide enough for any integer a control
// gives (a real holds every integer up to 2^53 exactly).
class WorkNumber {
 public:
  values::ValueDescriptor Descriptor();
  double Value() const { return value_; }
  void Set(double value) { value_ = value; }
  // Whether it is a whole number from low to high.
  bool Within(int64_t low, int64_t high) const;

 private:
  double value_ = 0;
};

// Text as the person typed it, in a blank-padded buffer of a fixed size: a
// memo's text (the buffer of the memo's declared size), or an entry the
// form reads through its picture only once it checks it.
class WorkText {
 public:
  explicit WorkText(std::size_t size);
  values::ValueDescriptor Descriptor();
  // text, cut or padded to the buffer's size.
  void Load(const std::string& text);
  // The buffer into memo, which keeps its own size (cut or blank-padded;
  // an empty memo takes the buffer's).
  void Store(std::string& memo) const;
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace songloft::platform
