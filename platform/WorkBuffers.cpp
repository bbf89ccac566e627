// Work variables of forms (see WorkBuffers.h).
#include "platform/WorkBuffers.h"

#include <algorithm>
#include <cmath>

#include "values/TypeCodes.h"

namespace songloft::platform {

// Lends out descriptors that point straight at a form's work variables, so a value written through
// one is seen at once by Within, Store and the accessors. The object must therefore outlive every
// use of its descriptor.
values::ValueDescriptor WorkNumber::Descriptor() {
  values::ValueDescriptor descriptor;
  descriptor.type = values::kTypeReal;
  descriptor.size = values::kRealWidth;
  descriptor.address = &value_;
  return descriptor;
}

bool WorkNumber::Within(int64_t low, int64_t high) const {
  // Infinities and NaN are refused first; 2.5 then fails because truncating gives 2.
  if (!std::isfinite(value_) || std::trunc(value_) != value_) return false;
  return value_ >= static_cast<double>(low) && value_ <= static_cast<double>(high);
}

WorkText::WorkText(std::size_t size) : text_(size, ' ') {}

values::ValueDescriptor WorkText::Descriptor() {
  values::ValueDescriptor descriptor;
  descriptor.type = values::kTypeString;
  descriptor.size = static_cast<uint32_t>(text_.size());
  descriptor.address = text_.data();
  return descriptor;
}

void WorkText::Load(const std::string& text) {
  const std::size_t size = text_.size();
  text_.assign(text, 0, std::min(text.size(), size));
  // Keeps the length the descriptor reported: in a buffer of 5, "ab" gains three blanks.
  text_.resize(size, ' ');
}

void WorkText::Store(std::string& memo) const {
  const std::size_t size = memo.empty() ? text_.size() : memo.size();
  memo.assign(text_, 0, std::min(text_.size(), size));
  memo.resize(size, ' ');
}

}  // namespace songloft::platform
