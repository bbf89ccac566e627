// Catalogue files made the way the program makes them, for the tool tests.
#pragma once

#include <cstdint>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "driver/FileControlBlock.h"

namespace songloft::tools::testing {

// Creates one catalogue file in the current directory through its
// declaration and the PAGEFILE dispatcher, and closes it.
void CreateLikeTheProgram(const app::FileDeclaration& declaration);

// One catalogue file held open by this process as the program holds it
// (read and write, shared with everyone), for as long as it lives.
class OpenLikeTheProgram {
 public:
  explicit OpenLikeTheProgram(const app::FileDeclaration& declaration);
  ~OpenLikeTheProgram();

  // Begins a transaction and adds a record in it, which holds the file
  // until the transaction ends, as a program's change in its frame does.
  void BeginAChange();
  void EndTheChange();
  OpenLikeTheProgram(const OpenLikeTheProgram&) = delete;
  OpenLikeTheProgram& operator=(const OpenLikeTheProgram&) = delete;

 private:
  std::vector<uint8_t> record_;
  driver::FileControlBlock block_;
};

}  // namespace songloft::tools::testing
