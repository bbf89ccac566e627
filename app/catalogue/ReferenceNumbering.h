// New reference numbers for recordings added in bulk (the imports): a
// recording keeps its own number unless it is taken, or lies where no
// performer or track can link to it; then it gets one above every linkable
// number in use and every number brought along (or, when that is past
// 32767, the lowest free one), so that children can be added to it later;
// a new number is never one that stored children link to.
#pragma once

#include <cstdint>
#include <set>

namespace songloft::app {

class ReferenceNumbering {
 public:
  // A number a stored recording holds.
  void Take(int32_t number);
  // A number a recording still to come brings, kept from the others.
  void Reserve(int32_t number);
  // A number a stored performer or track links to: a recording given it
  // would adopt children left behind by one removed, so no new number is it.
  void Linked(int32_t number);
  // The number a recording that brings `wanted` is stored under (0: none);
  // the caller takes it.
  int32_t For(int32_t wanted) const;

 private:
  std::set<int32_t> taken_;
  std::set<int32_t> reserved_;
  std::set<int32_t> linked_;
  int32_t highest_ = 0;  // of the numbers children can link to
};

}  // namespace songloft::app
