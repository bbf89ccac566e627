// New reference numbers for imports (see ReferenceNumbering.h).
#include "app/catalogue/ReferenceNumbering.h"

#include <algorithm>

#include "app/catalogue/RecordOperations.h"

namespace songloft::app {

// Sets of taken, reserved and linked numbers, with the highest linkable one taken or reserved, let
// For pick a number without reading a file, so they are filled before it is asked.
void ReferenceNumbering::Take(int32_t number) {
  taken_.insert(number);
  if (CanLinkChildren(number)) highest_ = std::max(highest_, number);
}

void ReferenceNumbering::Reserve(int32_t number) {
  reserved_.insert(number);
  if (CanLinkChildren(number)) highest_ = std::max(highest_, number);
}

void ReferenceNumbering::Linked(int32_t number) {
  linked_.insert(number);
}

int32_t ReferenceNumbering::For(int32_t wanted) const {
  if (wanted != 0 && taken_.count(wanted) == 0 && CanLinkChildren(wanted)) return wanted;
  int32_t above = highest_ + 1;
  while (CanLinkChildren(above) && linked_.count(above) != 0) ++above;
  if (CanLinkChildren(above)) return above;
  // With highest_ at 32767, 32768 fails CanLinkChildren and the gaps are tried from 1 up; 0 means
  // none is left.
  for (int32_t n = 1; n <= kHighestLinkableReference; ++n) {
    if (taken_.count(n) == 0 && reserved_.count(n) == 0 && linked_.count(n) == 0) return n;
  }
  return 0;
}

}  // namespace songloft::app
